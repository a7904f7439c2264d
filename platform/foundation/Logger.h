#pragma once

#include <QDateTime>
#include <QString>

// The platform log call: one line on standard error as
// "yyyy-MM-dd HH:mm:ss.zzz <process>[<pid>:<thread id>] <message>". The program reopens
// standard error on its log file, so every component's lines end up there. A message is always
// one line: its control characters are written as escapes, so a logged value (an e-mail from a
// web page, a spool file's name, a script's output) cannot start a line of its own.
class Logger {
public:
    static void log(const QString& message);

    // The text with line breaks, other control characters and the invisible direction marks
    // written as "\n", "\r", "\xHH" or "\uHHHH"; tabs and everything else unchanged.
    static QString escaped(const QString& text);

    // The line exactly as log() writes it, without the trailing newline.
    static QString formatLine(const QDateTime& when, const QString& message);

    // While holding, lines are kept in memory instead of being written, so that a program can
    // log before its log file is ready; releaseHeldLines() writes them in order.
    static void holdLines();
    static void releaseHeldLines();
};
