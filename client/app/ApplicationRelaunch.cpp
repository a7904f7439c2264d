/*
 * Restarts the client in two halves. The running copy starts its own program again, detached, with
 * its arguments and with two environment variables holding the delay and its own process id. The
 * new copy, before it claims its lock, calls waitForPreviousCopy. That reads and clears both
 * variables, sleeps the delay and then polls the lock file until nobody holds it or the timeout
 * passes. A Starter put in the guarded slot by setStarter replaces the real start for every later
 * call.
 */
#include "client/app/ApplicationRelaunch.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Built on first use; while it holds an empty Starter, startNewCopy falls back to startDetached.
Guarded<ApplicationRelaunch::Starter>& starterSlot() {
    static Guarded<ApplicationRelaunch::Starter> slot;
    return slot;
}

bool startDetached(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment) {
    // All three standard streams go to the null device, so the detached child keeps no pipe back
    // to this process.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    // The new copy attaches its own log; this one's standard error is this copy's log.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // pid is filled only when the start succeeded; on failure the reason comes from errorString
    // and the caller gets false.
    if (!process.startDetached(&pid)) {
        Logger::log(QStringLiteral("ApplicationRelaunch:: the new copy did not start: %1")
                        .arg(process.errorString()));
        return false;
    }
    Logger::log(QStringLiteral("ApplicationRelaunch:: new copy started, process %1").arg(pid));
    return true;
}

// True when nobody holds the lock: a lock taken and let go at once on a descriptor of our own.
bool lockIsFree(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // A lock file that cannot be opened, for instance one not yet made, counts as free: there is
    // nothing to wait for.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    // LOCK_NB makes a held lock fail at once instead of blocking. When the lock is free it is let
    // go at once, so this probe never stands in the way of the caller's own claim.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return free;
}

} // namespace

void ApplicationRelaunch::setStarter(Starter starter) {
    starterSlot().set(std::move(starter));
}

bool ApplicationRelaunch::startNewCopy(double delaySeconds) {
    ScopedTrace trace("ApplicationRelaunch", "startNewCopy");
    const QString program = QCoreApplication::applicationFilePath();
    // mid(1) drops the program path, leaving only the user's arguments.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Negative delays become 0, and the delay is written with six decimals, e.g. 1.5 becomes
    // "1.500000". The trace below logs the unclamped value.
    environment.insert(QString::fromLatin1(kDelayVariable),
                       QString::number(std::max(0.0, delaySeconds), 'f', 6));
    environment.insert(QString::fromLatin1(kPreviousVariable),
                       QString::number(QCoreApplication::applicationPid()));
    trace.log(QStringLiteral("%1 after %2 s").arg(program).arg(delaySeconds, 0, 'f', 6));
    const Starter starter = starterSlot().get();
    return starter ? starter(program, arguments, environment)
                   : startDetached(program, arguments, environment);
}

void ApplicationRelaunch::waitForPreviousCopy(const QString& lockFilePath, int timeoutMs) {
    const QByteArray delayText = qgetenv(kDelayVariable);
    const QByteArray previous = qgetenv(kPreviousVariable);
    // Both variables are removed first, so programs this copy starts later do not inherit stale
    // values.
    qunsetenv(kDelayVariable);
    qunsetenv(kPreviousVariable);
    if (delayText.isNull() && previous.isNull()) {
        return;
    }
    ScopedTrace trace("ApplicationRelaunch", "waitForPreviousCopy");
    bool ok = false;
    // A delay that does not parse skips the sleep but still waits for the lock. For example, "2.5"
    // sleeps 2500 ms and "600" sleeps 60000 ms.
    const double delay = delayText.toDouble(&ok);
    if (ok && delay > 0) {
        // At most a minute, whatever the variable says.
        QThread::msleep(static_cast<unsigned long>(std::min(delay, 60.0) * 1000));
    }
    // The deadline starts after the sleep, so the whole wait can reach the delay plus timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!lockIsFree(lockFilePath)) {
        if (deadline.hasExpired()) {
            trace.log(QStringLiteral("process %1 still holds the lock")
                          .arg(QString::fromLatin1(previous)));
            // On timeout it only logs and returns, so the caller's own lock claim may then fail.
            return;
        }
        QThread::msleep(50);
    }
    trace.log(QStringLiteral("process %1 has ended").arg(QString::fromLatin1(previous)));
}
