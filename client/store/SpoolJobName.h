#pragma once

#include <QString>

// The document's name a job file carries, read from its first kilobytes alone, without reading
// the job: the "JOB NAME" line of the filter's PostScript and PCL jobs. A job that waits for its
// turn is told of by this name, as it is once its job is read; empty when the file carries none
// there (or is no regular file: a link is not followed, a pipe not opened).
class SpoolJobName {
public:
    static QString of(const QString& path);

    // How far into the file the name is looked for: the job's header comes first.
    static constexpr qsizetype kHeadBytes = 16 * 1024;
};
