#pragma once

#include "client/pipeline/intake/SpoolScanner.h"

#include <QByteArray>
#include <QString>

// Whether a job file is whole by its own content. Where a job's format closes with a mark, a
// file is never whole without it, however long its writer paused on the way: the filter's
// jobs begin with the universal exit language sequence and end with the "@PJL EOJ" line and one
// more such sequence, after which nothing follows; a PDF document ends with "%%EOF" in its last
// kilobyte, but an incremental update appends a whole revision after such a mark, so a PDF is
// whole only once its mark is there and it has also stopped changing. Other formats have no
// mark and are judged by the settling time and their writer alone. A file that holds nothing yet,
// or only the first bytes of a format's opening mark, is no job of any format: never whole.
class JobEndMark {
public:
    enum class State {
        NoMark,               // the format has no end mark (or the file cannot be read)
        Unwritten,            // empty, or only part of an opening mark: no job yet
        Missing,              // the format has one and it is not there yet
        Present,              // the format's last mark: nothing follows it
        PresentUnlessUpdated, // a mark more may follow (a PDF's): whole once also unchanged
    };

    // The state of the job file `path` of kind `kind`; for a PDF-queue job (its metadata file)
    // that of its document, the path without ".metadata", Missing while there is none.
    static State of(const QString& path, SpoolScanner::Kind kind);
    // The state of a file's content by its first bytes (`head`, up to kHeadBytes) and its last
    // ones (`tail`, up to kTailBytes).
    static State ofContent(const QByteArray& head, const QByteArray& tail);

    static constexpr qsizetype kHeadBytes = 16;
    static constexpr qsizetype kTailBytes = 4096;
};
