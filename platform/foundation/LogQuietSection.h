#pragma once

#include <QString>
#include <QStringList>

// A task that runs every few seconds would fill the log with the same lines all day. The
// lines one thread logs inside a quiet section are kept back while they repeat, line by line,
// those of the last section of the same name; at the first line that differs the kept lines
// are written and the rest of the section is written as it comes. A section that repeated the
// last one leaves nothing in the log.
class LogQuietSection {
public:
    explicit LogQuietSection(const QString& name);
    ~LogQuietSection();
    LogQuietSection(const LogQuietSection&) = delete;
    LogQuietSection& operator=(const LogQuietSection&) = delete;

    // For Logger: the lines to write now for a message logged on this thread (its finished
    // line among them), in order; none while the section keeps its lines back.
    static QStringList pass(const QString& message, const QString& line);

private:
    QString name_;
    QStringList previous_;
    QStringList messages_;
    QStringList keptLines_;
    bool writing_ = false;
    LogQuietSection* outer_ = nullptr;
};
