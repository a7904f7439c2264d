#include "client/app/ViewNavigation.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Writes the kept lines to the temporary file; it is readable by the user alone, like the log.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return file.write(bytes) == bytes.size();
}

// Whether standard error writes to the file at `path` (the program attached it to its log).
bool standardErrorWrites(const QString& path) {
    struct stat log {};
    struct stat err {};
    return ::stat(QFile::encodeName(path).constData(), &log) == 0 &&
           ::fstat(STDERR_FILENO, &err) == 0 && log.st_dev == err.st_dev &&
           log.st_ino == err.st_ino;
}

// Standard error follows the log to its new file: left on the replaced one, every later line
// would go to a file no longer in the folder.
bool reattachStandardError(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    std::fflush(stderr);
    return std::freopen(name.constData(), "a+", stderr) != nullptr;
}

} // namespace

void ViewNavigation::clearLogFiles() {
    Logger::log(QStringLiteral("ViewNavigation:: clearLogFiles: starts"));
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    const QDateTime startOfToday = today.startOfDay();

    const QString logPath = Folders::clientLogFile();
    const QFileInfo info(logPath);
    QDateTime created = now;
    QDateTime modified = now;
    if (info.exists()) {
        modified = info.lastModified();
        // Not every file system records a birth time; the last write is the next best age.
        created = info.birthTime().isValid() ? info.birthTime() : modified;
    }

    const qint64 createdDays = created.date().daysTo(today);
    const qint64 modifiedDays = modified.secsTo(startOfToday) / 86400;
    Logger::log(QStringLiteral("%1").arg(modifiedDays));

    const bool attached = standardErrorWrites(logPath);
    if (createdDays >= 4) {
        if (modifiedDays >= 4) {
            QFile::remove(logPath);
        } else {
            QStringList dayTexts;
            for (int back = 0; back < 4; ++back) {
                dayTexts.append(now.addDays(-back).toString(kDayFormat));
            }
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly)) {
                const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
                log.close();
                qsizetype first = -1;
                for (qsizetype i = 0; i < lines.size() && first < 0; ++i) {
                    for (const QString& day : std::as_const(dayTexts)) {
                        if (lines[i].contains(day)) {
                            first = i;
                            break;
                        }
                    }
                }
                const QString trimmedPath = Folders::clientFolder() + QStringLiteral("/Quor1.log");
                if (first >= 0) {
                    writePrivateFile(trimmedPath,
                                     lines.mid(first).join(QLatin1Char('\n')).toUtf8());
                }
                // With no line of the last four days there is nothing to move in, and the old
                // log is gone.
                QFile::remove(logPath);
                QFile::rename(trimmedPath, logPath);
            }
        }
        if (attached) {
            reattachStandardError(logPath);
        }
    }
    Logger::log(QStringLiteral("ViewNavigation:: clearLogFiles: ends"));
}
