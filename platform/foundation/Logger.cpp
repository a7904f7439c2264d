#include "platform/foundation/Logger.h"

#include <QCoreApplication>
#include <QStringList>

#include <cerrno>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

bool holding = false;
QStringList heldLines;

QString processName() {
    if (QCoreApplication::instance() != nullptr && !QCoreApplication::applicationName().isEmpty()) {
        return QCoreApplication::applicationName();
    }
    return QString::fromLocal8Bit(program_invocation_short_name);
}

void writeAll(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= written;
    }
}

} // namespace

QString Logger::formatLine(const QDateTime& when, const QString& message) {
    return QStringLiteral("%1 %2[%3:%4] %5")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), processName())
        .arg(static_cast<long long>(::getpid()))
        .arg(static_cast<long long>(::syscall(SYS_gettid)))
        .arg(message);
}

void Logger::log(const QString& message) {
    const QString line = formatLine(QDateTime::currentDateTime(), message);
    std::lock_guard lock(logMutex());
    if (holding) {
        heldLines.append(line);
        return;
    }
    // One write per line keeps lines of different threads from interleaving.
    writeAll((line + QLatin1Char('\n')).toUtf8());
}

void Logger::holdLines() {
    std::lock_guard lock(logMutex());
    holding = true;
}

void Logger::releaseHeldLines() {
    std::lock_guard lock(logMutex());
    holding = false;
    for (const QString& line : std::as_const(heldLines)) {
        writeAll((line + QLatin1Char('\n')).toUtf8());
    }
    heldLines.clear();
}
