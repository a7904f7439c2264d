/*
 * Keeps each printer account for one queue and user as a small file of its own. On the way in,
 * store checks the names and fields and turns the account into lines, and writeFile writes them
 * under a temporary name and renames that into place. On the way out, readFile refuses any file
 * that is not a regular file, owned by this user, with no group or other permission bits and
 * within the size limit, and parse splits it back into fields. Both paths go through openFolder,
 * which checks the folder before any file in it is touched and hands back a raw descriptor that
 * the caller wraps in Fd. loadLegacyPassword reads a per-user file with a differently formed name
 * through the same readFile checks.
 */
#include "filter/UserAuthSecretStore.h"

#include "filter/ValueChecks.h"
#include "platform/foundation/SystemFolders.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The account fields ahead of the password: scrambled names of at most a few hundred bytes.
constexpr std::size_t kMaxFields = 4096;

constexpr std::string_view kAccountPrefix = "UAAccount-";

// A name that can stand in a file name: no '/', no control byte.
bool isFileNamePart(std::string_view name) {
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/') {
            return false;
        }
    }
    return true;
}

// "UAAccount-<user>@<queue>": a queue name holds no '@' (the print system ends a queue name at
// one), so each pair of names has a file of its own even when the user's holds one. User names
// are not PPD keywords here: a directory user such as "SCHOOL\s.tanaka" or a long one keeps its
// account too.
std::optional<std::string> accountFileName(std::string_view queue, std::string_view user) {
    // Worked case: queue "office" and user "ann@corp" give "UAAccount-ann@corp@office". The queue
    // may hold no '@', so only the last '@' can end the user part, and no other pair of names
    // gives the same file name.
    if (user.empty() || !isFileNamePart(user) || queue.empty() || queue.size() > 127 + 33 ||
        !isFileNamePart(queue) || queue.find('@') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string name = std::string(kAccountPrefix) + std::string(user) + "@" + std::string(queue);
    // Room for the temporary name the file is written under.
    if (name.size() + 32 > NAME_MAX) {
        return std::nullopt;
    }
    return name;
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// One field a line, an empty line for a missing type, then the password to the end.
std::string serialize(const StoredAccount& account) {
    // Worked case: user "ab", id "cd", flag "1", no type and password "p\nq" give
    // "ab\ncd\n1\n\np\nq". The password comes last and runs to the end of the text, so it may
    // itself hold line breaks.
    return account.userName + "\n" + account.scrambledAccountId + "\n" + account.useFlag + "\n" +
           account.authType.value_or("") + "\n" + account.password;
}

// Takes exactly four lines, and everything after the fourth newline is the password. A text with
// fewer than four newlines gives nothing. An empty type line leaves authType unset, so an empty
// type and a missing one read back the same.
std::optional<StoredAccount> parse(std::string_view text) {
    StoredAccount account;
    std::string type;
    for (std::string* field :
         {&account.userName, &account.scrambledAccountId, &account.useFlag, &type}) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        *field = std::string(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (!type.empty()) {
        account.authType = type;
    }
    account.password = std::string(text);
    return account;
}

// Owns one descriptor and closes it on scope exit. release hands the descriptor over and leaves -1
// so that the destructor does nothing.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Loops because write may take only part of the data, and retries a write interrupted by a signal.
// Any other error gives false, with errno left as write set it.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

UserAuthSecretStore::UserAuthSecretStore(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

UserAuthSecretStore::UserAuthSecretStore()
    : UserAuthSecretStore(SystemFolders::filterPrivateFolder()) {}

// Parent folders are made with default modes, and their errors are ignored because the mkdir or
// open below reports the real fault. O_NOFOLLOW refuses a symlink as the last component. The owner
// check means a folder made by another user is never used. Group or other bits are removed rather
// than refused. The caller owns the returned descriptor.
int UserAuthSecretStore::openFolder(bool create, std::string& error) const {
    if (create) {
        std::error_code ignored;
        std::filesystem::create_directories(folder_.parent_path(), ignored);
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder_.string() + ": " + std::strerror(errno);
            return -1;
        }
    }
    Fd fd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        error = folder_.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid()) {
        error = folder_.string() + ": not owned by the filter's user";
        return -1;
    }
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        error = folder_.string() + ": cannot be made private";
        return -1;
    }
    return fd.release();
}

bool UserAuthSecretStore::store(std::string_view queue, std::string_view user,
                                const StoredAccount& account, std::string& error) const {
    const std::optional<std::string> name = accountFileName(queue, user);
    if (!name) {
        error = "the queue and user names cannot name a file (too long, or holding '/' or "
                "control characters)";
        return false;
    }
    // load gives nothing for a password over kMaxPassword, so a longer one is refused here instead
    // of being written and then lost.
    if (account.password.size() > kMaxPassword) {
        // It could be stored but never read back: a later job would go without it.
        error = "password longer than " + std::to_string(kMaxPassword) + " bytes";
        return false;
    }
    const std::string content = serialize(account);
    // parse splits at '\n', so a line break in any of the first four fields would shift every
    // later field; '\r' is refused as well. content minus the password is the four fields plus
    // their four newlines, which is the part kMaxFields bounds.
    if (holdsLineBreak(account.userName) || holdsLineBreak(account.scrambledAccountId) ||
        holdsLineBreak(account.useFlag) || holdsLineBreak(account.authType.value_or("")) ||
        content.size() - account.password.size() > kMaxFields) {
        error = "account fields that cannot be read back";
        return false;
    }
    return writeFile(*name, content, error);
}

std::optional<StoredAccount> UserAuthSecretStore::load(std::string_view queue,
                                                       std::string_view user) const {
    const std::optional<std::string> name = accountFileName(queue, user);
    if (!name) {
        return std::nullopt;
    }
    // The limit is the sum of both caps, so every file store accepted can be read back.
    const std::optional<std::string> content = readFile(*name, kMaxFields + kMaxPassword);
    if (!content) {
        return std::nullopt;
    }
    std::optional<StoredAccount> account = parse(*content);
    // The size limit alone lets a short field part leave more room for the password. With 100
    // bytes of fields, a password of up to 8092 bytes passes readFile, so the password's own cap
    // is checked again here.
    if (account && account->password.size() > kMaxPassword) {
        return std::nullopt;
    }
    return account;
}

std::optional<std::string> UserAuthSecretStore::loadLegacyPassword(std::string_view user) const {
    // Here the user name must also be a keyword-style name, a stricter rule than accountFileName
    // applies, and the empty name is refused explicitly.
    if (user.empty() || !ValueChecks::isKeywordUserName(user)) {
        return std::nullopt;
    }
    return readFile("UAPassword-" + std::string(user), kMaxPassword);
}

// The pid keeps two filters writing at once from sharing a temporary name. The unlinkat first
// removes any leftover file under that name, so the O_EXCL create succeeds. fsync runs before
// rename, so the new name never points at unwritten data. On any failure the temporary file is
// removed and the old file is kept.
bool UserAuthSecretStore::writeFile(const std::string& name, std::string_view content,
                                    std::string& error) const {
    Fd folder(openFolder(true, error));
    if (folder.get() < 0) {
        return false;
    }
    // Written under a private temporary name and renamed, so a reader never sees half a file.
    const std::string temporaryName = name + ".new-" + std::to_string(::getpid());
    ::unlinkat(folder.get(), temporaryName.c_str(), 0);
    Fd file(::openat(folder.get(), temporaryName.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        error = temporaryName + ": " + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(file.get(), content) && ::fsync(file.get()) == 0;
    // close is checked because it can report a write error that the earlier writes did not.
    const int closed = ::close(file.release());
    if (!written || closed != 0 ||
        ::renameat(folder.get(), temporaryName.c_str(), folder.get(), name.c_str()) != 0) {
        error = name + ": " + std::strerror(errno);
        ::unlinkat(folder.get(), temporaryName.c_str(), 0);
        return false;
    }
    return true;
}

std::optional<std::string> UserAuthSecretStore::readFile(const std::string& name,
                                                         std::size_t limit) const {
    std::string error;
    // Opened without creating: a missing folder means no account, and nothing is made on a read.
    Fd folder(openFolder(false, error));
    if (folder.get() < 0) {
        return std::nullopt;
    }
    Fd file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    // Reads exactly st_size bytes. A read that ends early, for example because the file shrank,
    // gives nothing rather than a shortened account.
    while (got < content.size()) {
        const ssize_t n = ::read(file.get(), content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return content;
}
