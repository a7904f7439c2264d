/*
 * Writes a job-stream copy into an unnamed temporary file in the target folder, or into an
 * exclusively created named file where the file system has no unnamed files. create opens the
 * folder, the file and a fully buffered stdio stream; write only appends through that stream.
 * close flushes, links an unnamed file under the first free name and closes, while discard or the
 * destructor closes without naming and removes a named file. The folder descriptor stays open for
 * the object's whole life, so naming and removal both resolve inside the same directory.
 */
#include "filter/CopyFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Enough for many jobs in one second; the loop must end even on a folder full of names.
constexpr int kMaxNameTries = 10000;

// The file's owner reads and writes, the reader reads, nobody else anything: the access list
// in the kernel's own form (little-endian entries sorted by tag), so no library is needed.
bool letReaderIn(int fd, uid_t reader, std::string* why) {
    // Matches the layout of the kernel's entry: 2 + 2 + 4 = 8 bytes each, written field by field
    // below, so padding never enters the value.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    const Entry entries[] = {
        {ACL_USER_OBJ, 6, static_cast<std::uint32_t>(ACL_UNDEFINED_ID)},
        {ACL_USER, 4, static_cast<std::uint32_t>(reader)},
        {ACL_GROUP_OBJ, 0, static_cast<std::uint32_t>(ACL_UNDEFINED_ID)},
        {ACL_MASK, 4, static_cast<std::uint32_t>(ACL_UNDEFINED_ID)},
        {ACL_OTHER, 0, static_cast<std::uint32_t>(ACL_UNDEFINED_ID)},
    };
    // 44 bytes: a 4-byte version header followed by five 8-byte entries.
    unsigned char value[4 + std::size(entries) * 8];
    std::size_t at = 0;
    // Writes the low byte first, whatever the host order: 0x0102 with bytes = 2 gives 02 01.
    const auto put = [&](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value[at++] = static_cast<unsigned char>((number >> (8 * i)) & 0xFF);
        }
    };
    put(POSIX_ACL_XATTR_VERSION, 4);
    for (const Entry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    // On failure only the reason is passed back; the file itself stays at mode 0600.
    if (::fsetxattr(fd, "system.posix_acl_access", value, at, 0) != 0) {
        if (why != nullptr) {
            *why = std::strerror(errno);
        }
        return false;
    }
    return true;
}

// For baseName "Job": attempt 0 gives "Job.ps", 1 gives "Job - 1.ps", 2 gives "Job - 2.ps".
std::string nameFor(const std::string& baseName, int attempt) {
    return attempt == 0 ? baseName + ".ps" : baseName + " - " + std::to_string(attempt) + ".ps";
}

} // namespace

std::unique_ptr<CopyFile> CopyFile::create(const std::filesystem::path& folder,
                                           const std::string& baseName, std::optional<uid_t> reader,
                                           std::string* readerUnlet) {
    if (folder.empty() || baseName.empty()) {
        return nullptr;
    }
    // O_NOFOLLOW refuses a folder given as a symbolic link.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        return nullptr;
    }
    std::string name = nameFor(baseName, 0);
    bool named = false;
    int fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // These errors mean the file system has no unnamed files; any other error, such as a
    // permission error, ends without a named file.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        named = true;
        // O_EXCL claims a name only if it does not exist yet; the loop ends at the first success,
        // at the first error other than EEXIST, or after kMaxNameTries.
        for (int attempt = 0; attempt < kMaxNameTries && fd < 0; ++attempt) {
            name = nameFor(baseName, attempt);
            fd = ::openat(folderFd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) {
                break;
            }
        }
    }
    if (fd < 0) {
        ::close(folderFd);
        return nullptr;
    }
    // A reader who is already the effective user gets no extra entry. A failed entry does not stop
    // the copy; readerUnlet then holds the reason.
    if (reader && *reader != ::geteuid()) {
        letReaderIn(fd, *reader, readerUnlet);
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        // Only a named file leaves something to remove; an unnamed one disappears with its
        // descriptor.
        if (named) {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
        ::close(folderFd);
        return nullptr;
    }
    std::unique_ptr<CopyFile> copy(new CopyFile(file, folderFd, folder, baseName, named));
    // For an unnamed file this is the intended name "<baseName>.ps"; publish may still choose a
    // numbered one.
    copy->path_ = folder / name;
    return copy;
}

CopyFile::CopyFile(std::FILE* file, int folderFd, std::filesystem::path folder,
                   std::string baseName, bool named)
    : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)), file_(file),
      folderFd_(folderFd), folder_(std::move(folder)), baseName_(std::move(baseName)),
      named_(named) {
    // setvbuf must come before any I/O on the stream; it sets full buffering in the 128 KiB buffer
    // owned by this object.
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

CopyFile::~CopyFile() {
    // A copy never closed on purpose is one of a job that did not end.
    discard();
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

void CopyFile::write(std::string_view data) {
    // After close or discard, writes are dropped silently.
    if (file_ == nullptr || data.empty()) {
        return;
    }
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
        failed_ = true;
    }
}

bool CopyFile::publish() {
    // The file is reached through its descriptor's entry in /proc/self: naming it from its
    // descriptor directly needs a privilege the filter's user lacks. Without /proc (a print
    // system in a confined tree), a filter that has the privilege still names it directly.
    const int fd = ::fileno(file_);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool throughProc = true;
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        const std::string name = nameFor(baseName_, attempt);
        const int linked = throughProc ? ::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(),
                                                  AT_SYMLINK_FOLLOW)
                                       : ::linkat(fd, "", folderFd_, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            path_ = folder_ / name;
            return true;
        }
        if (errno == ENOENT && throughProc) {
            throughProc = false;
            // Retries the same name the direct way, because ENOENT here means /proc/self is
            // absent, not that the name is free.
            --attempt;
            continue;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool CopyFile::close() {
    if (file_ == nullptr) {
        // A second close repeats the result of the first.
        return !failed_;
    }
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
        failed_ = true;
    }
    // A named file already has its name; an unnamed one is linked only if nothing has failed, so a
    // bad copy never gets a name.
    if (!failed_ && !named_ && !publish()) {
        failed_ = true;
    }
    if (std::fclose(file_) != 0) {
        failed_ = true;
    }
    file_ = nullptr;
    // A failed unnamed copy needs no removal: once fclose drops its only descriptor, it vanishes.
    if (failed_ && named_) {
        ::unlinkat(folderFd_, path_.filename().c_str(), 0);
    }
    return !failed_;
}

void CopyFile::discard() {
    if (file_ == nullptr) {
        return;
    }
    // The result of fclose does not matter here, because the copy is being dropped anyway.
    std::fclose(file_);
    file_ = nullptr;
    if (named_) {
        ::unlinkat(folderFd_, path_.filename().c_str(), 0);
    }
}
