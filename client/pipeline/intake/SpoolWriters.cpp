#include "client/pipeline/intake/SpoolWriters.h"

#include "platform/foundation/Logger.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

SpoolWriters::~SpoolWriters() {
    close();
}

void SpoolWriters::close() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    watch_ = -1;
    open_.clear();
}

void SpoolWriters::update(const QString& folder) {
    if (folder != folder_) {
        close();
        folder_ = folder;
    }
    if (fd_ < 0) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            return;
        }
    }
    if (watch_ < 0) {
        watch_ =
            ::inotify_add_watch(fd_, QFile::encodeName(folder_).constData(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch_ < 0) {
            // No folder yet: looked for again at the next poll.
            return;
        }
    }
    alignas(inotify_event) std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
        if (length <= 0) {
            if (length < 0 && errno != EAGAIN && errno != EINTR) {
                Logger::log(QStringLiteral("SpoolWriters:: the watch of %1 ended: %2")
                                .arg(folder_, QString::fromLocal8Bit(std::strerror(errno))));
                close();
            }
            return;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Events were lost: nothing is known to be open any more.
                open_.clear();
                continue;
            }
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                // The folder went: it is watched anew once it is back.
                ::inotify_rm_watch(fd_, watch_);
                watch_ = -1;
                open_.clear();
                continue;
            }
            if (event->len == 0) {
                continue;
            }
            const QString name = QFile::decodeName(event->name);
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0) {
                open_.remove(name);
            } else if ((event->mask & IN_CLOSE_WRITE) != 0) {
                open_.remove(name);
            } else if ((event->mask & (IN_CREATE | IN_MODIFY)) != 0) {
                // A file is created by the writer that opens it: held from its first byte on,
                // even before it wrote one.
                open_.insert(name, true);
            }
        }
    }
}
