#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What the virtual queues left in the user's spool folder. Only regular files directly inside
// the folder count, never a link, and job files are recognised by their exact suffixes, so
// nothing else placed in the folder can become a job.
class SpoolScanner {
public:
    struct Entry {
        QString name;
        // Modification time in nanoseconds since the epoch: thousands of old files are listed
        // at every poll, and a date object for each costs more than their comparison.
        qint64 modifiedNs = 0;
        qint64 size = 0;
    };

    enum class Kind {
        PostScriptJob, // "*.ps" from the PostScript and PCL queues
        PdfMetadata,   // "*.pdf.ps.metadata", the PDF queue's job as registered
        PdfDocument,   // "*.pdf.ps", the PDF queue's document, never registered on its own
        Other,
    };

    static Kind kindOf(const QString& name);

    // Files whose extension is "ps" or "metadata", oldest modification first (same instant: by
    // name); an unreadable folder gives none. A file whose name is no valid text is first renamed
    // to the name its text reads as (each unreadable byte a replacement character), so that its
    // entry's name opens it; while that name is taken the file is left out.
    static QList<Entry> listEntries(const QString& folder);

    // The job files among the entries (PostScript jobs and PDF metadata files), in order.
    static QList<Entry> jobFiles(const QList<Entry>& entries);

    // Age in seconds of a file modified at `modifiedNs` (nanoseconds since the epoch), seen at
    // `now`; negative for a file dated after it.
    static double ageSeconds(const QDateTime& now, qint64 modifiedNs);
    // A job file older than this was printed long ago and is not sent on its own.
    static bool tooOld(double ageSeconds);
};
