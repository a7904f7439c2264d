#pragma once

#include <QDateTime>
#include <QString>

// The platform log call: one line on standard error as
// "yyyy-MM-dd HH:mm:ss.zzz <process>[<pid>:<thread id>] <message>". The program reopens
// standard error on its log file, so every component's lines end up there.
class Logger {
public:
    static void log(const QString& message);

    // The line exactly as log() writes it, without the trailing newline.
    static QString formatLine(const QDateTime& when, const QString& message);

    // While holding, lines are kept in memory instead of being written, so that a program can
    // log before its log file is ready; releaseHeldLines() writes them in order.
    static void holdLines();
    static void releaseHeldLines();
};
