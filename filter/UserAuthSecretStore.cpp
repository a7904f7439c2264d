#include "filter/UserAuthSecretStore.h"

#include "filter/ValueChecks.h"
#include "platform/foundation/SystemFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A password longer than this is not a password.
constexpr std::size_t kMaxSecret = 4096;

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

std::string UserAuthSecretStore::fileName(std::string_view user) {
    return "UAPassword-" + std::string(user);
}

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

bool UserAuthSecretStore::store(std::string_view user, std::string_view password,
                                std::string& error) const {
    if (!ValueChecks::isKeywordUserName(user) || user.empty()) {
        error = "user name not usable as a file name";
        return false;
    }
    if (password.size() > kMaxSecret) {
        // It could be stored but never read back: a later job would go without it.
        error = "password longer than " + std::to_string(kMaxSecret) + " bytes";
        return false;
    }
    Fd folder(openFolder(true, error));
    if (folder.get() < 0) {
        return false;
    }
    // Written under a private temporary name and renamed, so a reader never sees half a file.
    const std::string finalName = fileName(user);
    const std::string temporaryName = finalName + ".new-" + std::to_string(::getpid());
    ::unlinkat(folder.get(), temporaryName.c_str(), 0);
    Fd file(::openat(folder.get(), temporaryName.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
        error = temporaryName + ": " + std::strerror(errno);
        return false;
    }
    const bool written = writeAll(file.get(), password) && ::fsync(file.get()) == 0;
    const int closed = ::close(file.release());
    if (!written || closed != 0 ||
        ::renameat(folder.get(), temporaryName.c_str(), folder.get(), finalName.c_str()) != 0) {
        error = finalName + ": " + std::strerror(errno);
        ::unlinkat(folder.get(), temporaryName.c_str(), 0);
        return false;
    }
    return true;
}

std::optional<std::string> UserAuthSecretStore::load(std::string_view user) const {
    if (!ValueChecks::isKeywordUserName(user) || user.empty()) {
        return std::nullopt;
    }
    std::string error;
    Fd folder(openFolder(false, error));
    if (folder.get() < 0) {
        return std::nullopt;
    }
    Fd file(::openat(folder.get(), fileName(user).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || static_cast<std::size_t>(info.st_size) > kMaxSecret) {
        return std::nullopt;
    }
    std::string secret(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < secret.size()) {
        const ssize_t n = ::read(file.get(), secret.data() + got, secret.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return secret;
}
