#pragma once

#include <QString>
#include <QTemporaryFile>

// Sends standard error (where every log line goes) to a file while it exists, so a test can
// read what was logged.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far.
    QString text();
    // Serves this thread's events until the log holds `part`; false on time-out.
    bool waitFor(const QString& part, int timeoutMs = 15000);

private:
    QTemporaryFile file_;
    int saved_ = -1;
};
