/*
 * Builds each log line from the realtime clock, the process id and the thread id, and passes it
 * through the thread's quiet section. The resulting lines go to standard error under one mutex, or
 * stay in memory while holding is on. holdLines() and releaseHeldLines() share that mutex with
 * log(), so held lines come out in the order they were logged and before any line logged after the
 * release.
 */
#include "platform/foundation/Logger.h"

#include "platform/foundation/LogQuietSection.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

// Both are read and changed only under logMutex().
bool holding = false;
QStringList heldLines;

// Falls back to the short invocation name before QCoreApplication exists or while it has no
// application name.
QString processName() {
    if (QCoreApplication::instance() != nullptr && !QCoreApplication::applicationName().isEmpty()) {
        return QCoreApplication::applicationName();
    }
    return QString::fromLocal8Bit(program_invocation_short_name);
}

// Keeps writing after partial writes and retries on EINTR. It gives up silently on any other
// error, so logging never fails the caller.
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

// Every component logs each operation's start and end, so a line is built by hand: going through
// the locale's date formatting for each one cost more than most of the work being logged.
QString formatStamped(int year, int month, int day, int hour, int minute, int second, int millis,
                      const QString& message) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                  minute, second, millis);
    char ids[48];
    // The process id and the kernel thread id, for example "[1200:1207] ".
    std::snprintf(ids, sizeof ids, "[%lld:%lld] ", static_cast<long long>(::getpid()),
                  static_cast<long long>(::syscall(SYS_gettid)));
    const QString name = processName();
    QString line;
    line.reserve(static_cast<qsizetype>(std::strlen(stamp) + std::strlen(ids)) + name.size() +
                 message.size() + 2);
    // The layout is the stamp, a space, the process name, the ids and the escaped message; there
    // is no space between the name and the ids.
    line.append(QLatin1StringView(stamp)).append(QLatin1Char(' ')).append(name);
    line.append(QLatin1StringView(ids)).append(Logger::escaped(message));
    return line;
}

bool needsEscape(char16_t c) {
    // Escapes control characters except tab, DEL and the C1 range, the Unicode line and paragraph
    // separators, and the bidirectional embedding, override, isolate and mark characters.
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

} // namespace

QString Logger::escaped(const QString& text) {
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    // Most messages need no escape and are returned as they are, without building a copy.
    if (first == text.cend()) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 16);
    out.append(QStringView(text.cbegin(), first));
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!needsEscape(c)) {
            out.append(*it);
        } else if (c == u'\n') {
            out.append(QLatin1String("\\n"));
        } else if (c == u'\r') {
            out.append(QLatin1String("\\r"));
        } else if (c < 0x100) {
            out.append(QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0')));
        } else {
            out.append(QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')));
        }
    }
    return out;
}

QString Logger::formatLine(const QDateTime& when, const QString& message) {
    const QDate date = when.date();
    const QTime time = when.time();
    return formatStamped(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                         time.second(), time.msec(), message);
}

void Logger::log(const QString& message) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const QString line =
        formatStamped(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000), message);
    // A quiet section of this thread may keep the line back, or write lines it kept before.
    const QStringList lines = LogQuietSection::pass(message, line);
    // Taken only after pass(), which touches nothing but this thread's own section.
    std::lock_guard lock(logMutex());
    for (const QString& written : lines) {
        // While holding, every line of this call goes to heldLines, in order.
        if (holding) {
            heldLines.append(written);
            continue;
        }
        // One write per line keeps lines of different threads from interleaving.
        writeAll((written + QLatin1Char('\n')).toUtf8());
    }
}

void Logger::holdLines() {
    std::lock_guard lock(logMutex());
    holding = true;
}

void Logger::releaseHeldLines() {
    // Held under the same lock as log(), so no other thread's line can land between the held ones.
    std::lock_guard lock(logMutex());
    holding = false;
    for (const QString& line : std::as_const(heldLines)) {
        writeAll((line + QLatin1Char('\n')).toUtf8());
    }
    heldLines.clear();
}
