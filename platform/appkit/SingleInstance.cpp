/*
 * Decides whether this process is the user's one running client. claim() first takes an exclusive,
 * non-blocking flock on the lock file in the runtime folder, then checks whether some client
 * answers on the local socket; only when neither test finds another client does it keep the lock
 * descriptor, write its process id into the file and start listening. A refused start connects to
 * the socket and sends its own process id as one line, and the running client's server turns that
 * line into secondStartTurnedAway. The lock stays held for as long as the lock descriptor stays
 * open.
 */
#include "platform/appkit/SingleInstance.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds both the connect wait and the write wait, so a hung client delays a refused start by
// about two seconds at most.
constexpr int kSocketTimeoutMs = 1000;

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close();
    }
    // Closing the descriptor releases the flock, which lets the next start claim.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

QString SingleInstance::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative, empty or missing XDG_RUNTIME_DIR is ignored, so the lock and socket never land
    // relative to the working directory.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        return QDir::cleanPath(runtime);
    }
    return Folders::configHome() + QStringLiteral("/quor-duzidudi");
}

QString SingleInstance::lockFilePath() const {
    return runtimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const {
    return runtimeFolder() + QLatin1Char('/') + name_ + QStringLiteral(".socket");
}

// True only when a connection is made within the timeout; the process-id line is sent as a
// courtesy, and whether it is written does not change the answer.
bool SingleInstance::otherClientAnswers() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kSocketTimeoutMs)) {
        return false;
    }
    socket.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    socket.waitForBytesWritten(kSocketTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::claim() {
    if (claimed_) {
        return true;
    }
    const QString folder = runtimeFolder();
    if (!QFileInfo::exists(folder)) {
        // A newly created folder gets owner-only permissions (0700); a folder that already exists
        // keeps its mode.
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC stops child processes
    // from inheriting the descriptor and with it the lock.
    const int fd = ::open(QFile::encodeName(lockFilePath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Without a lock file the socket alone decides.
        Logger::log(QStringLiteral("SingleInstance: cannot open %1: %2")
                        .arg(lockFilePath(), QString::fromLocal8Bit(strerror(errno))));
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another process holds the lock, so this start is refused after telling
        // the holder, whether or not the holder answers.
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            otherClientAnswers();
            return false;
        }
        // The file system offers no locks; the socket alone decides.
        Logger::log(QStringLiteral("SingleInstance: cannot lock %1: %2")
                        .arg(lockFilePath(), QString::fromLocal8Bit(strerror(errno))));
    }
    // Reached with the lock held or with no usable lock; a client answering on the socket still
    // wins, which covers file systems without flock.
    if (otherClientAnswers()) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    lockFd_ = fd;
    claimed_ = true;
    if (fd >= 0) {
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        // Truncating first stops a shorter process id from leaving digits of a longer, older one
        // behind; write errors are ignored because the lock decides, not the file's content.
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const auto written = ::pwrite(fd, pid.constData(), pid.size(), 0);
        }
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever socket file is left there belongs to a client that has ended: the lock is ours.
    QLocalServer::removeServer(socketPath());
    if (!server_->listen(socketPath())) {
        Logger::log(QStringLiteral("SingleInstance: cannot listen on %1: %2")
                        .arg(socketPath(), server_->errorString()));
        return;
    }
    // Several connections can queue before this slot runs, so every pending one is taken.
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line may arrive in pieces; readyRead fires again when more data comes.
                if (!socket->canReadLine()) {
                    return;
                }
                // The read is bounded, and text that is not a number gives 0.
                const qint64 pid = socket->readLine(32).trimmed().toLongLong();
                Logger::log(
                    QStringLiteral("SingleInstance: a second client start was turned away (%1)")
                        .arg(pid));
                emit secondStartTurnedAway(pid);
            });
        }
    });
}

// Once a claim has succeeded, later calls return 1 at once because claim() checks claimed_ first.
int SingleInstance::runningInstances() {
    return claim() ? 1 : 2;
}
