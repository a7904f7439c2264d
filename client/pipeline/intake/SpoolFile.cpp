/*
 * Opens one spooled job read-only and reads it by offset. Every method checks fd_ and treats -1 as
 * closed. Moves leave the source at -1, so only one object ever closes the descriptor.
 */
#include "client/pipeline/intake/SpoolFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SpoolFile::SpoolFile(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    if (native.isEmpty()) {
        error_ = QStringLiteral("empty path");
        return;
    }
    // O_NONBLOCK keeps the open from hanging on a FIFO; the type check below refuses it.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat info {};
    // fstat runs on the open descriptor, so the regular-file check applies to the file actually
    // opened, not to whatever the path names later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = QStringLiteral("not a regular file");
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SpoolFile::~SpoolFile() {
    close();
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept : fd_(other.fd_), error_(other.error_) {
    other.fd_ = -1;
}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

void SpoolFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t SpoolFile::size() const {
    struct stat info {};
    // A closed handle and a failed fstat both give 0, the same as an empty file.
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_size);
}

// pread leaves the file position alone, so windows can be read in any order from a const handle.
// Short reads are repeated and EINTR is retried. For example, offset 5000 and length 5000 on a
// 7000-byte file returns 2000.
std::int64_t SpoolFile::readAt(std::int64_t offset, char* buffer, std::size_t length) const {
    if (fd_ < 0 || offset < 0) {
        return -1;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd_, buffer + done, length - done,
                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

void SpoolFile::adviseSequential() const {
    if (fd_ >= 0) {
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}
