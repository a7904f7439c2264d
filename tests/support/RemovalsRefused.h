#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// A folder whose entries cannot be removed (nor added) while this lives: the moment between a
// job's delete and its files' removal held open for as long as a test needs, as a slow disk or
// a kill would leave it. Made with the folder's mode, or, for the superuser whom modes do not
// stop, with the file system's immutable flag. `active()` says whether the folder refuses.
class RemovalsRefused {
public:
    explicit RemovalsRefused(const QString& folder) : folder_(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            active_ = ::chmod(folder_.constData(), S_IRUSR | S_IXUSR) == 0;
            return;
        }
        fd_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            active_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~RemovalsRefused() { lift(); }
    RemovalsRefused(const RemovalsRefused&) = delete;
    RemovalsRefused& operator=(const RemovalsRefused&) = delete;

    bool active() const { return active_; }

    void lift() {
        if (active_) {
            if (fd_ >= 0) {
                int flags = 0;
                if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
                }
            } else {
                ::chmod(folder_.constData(), S_IRWXU);
            }
            active_ = false;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    QByteArray folder_;
    int fd_ = -1;
    bool active_ = false;
};
