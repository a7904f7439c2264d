#include "filter/CopyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for many jobs in one second; the loop must end even on a folder full of names.
constexpr int kMaxNameTries = 10000;

} // namespace

std::unique_ptr<CopyFile> CopyFile::create(const std::filesystem::path& folder,
                                           const std::string& baseName) {
    if (folder.empty() || baseName.empty()) {
        return nullptr;
    }
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        return nullptr;
    }
    int fd = -1;
    std::string name;
    for (int attempt = 0; attempt < kMaxNameTries && fd < 0; ++attempt) {
        name = attempt == 0 ? baseName + ".ps" : baseName + " - " + std::to_string(attempt) + ".ps";
        fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    ::close(folderFd);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<CopyFile>(new CopyFile(file, folder / name));
}

CopyFile::CopyFile(std::FILE* file, std::filesystem::path path)
    : buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)), file_(file),
      path_(std::move(path)) {
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
}

CopyFile::~CopyFile() {
    close();
}

void CopyFile::write(std::string_view data) {
    if (file_ == nullptr || data.empty()) {
        return;
    }
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) {
        failed_ = true;
    }
}

bool CopyFile::close() {
    if (file_ == nullptr) {
        return !failed_;
    }
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
        failed_ = true;
    }
    if (::fchmod(::fileno(file_), 0644) != 0) {
        failed_ = true;
    }
    if (std::fclose(file_) != 0) {
        failed_ = true;
    }
    file_ = nullptr;
    return !failed_;
}
