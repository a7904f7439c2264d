#pragma once

#include <QHash>
#include <QPair>
#include <QString>

// Whether a job file counts as fresh for the age rule. A file is judged by how old it was when a
// poll first saw it, not by how long the client itself was busy afterwards: a file first seen
// while it was still being written, then kept waiting by a long job, a late poll or a clock
// stepped forward, is never "printed long ago". Once taken, a file is judged by its age again,
// so a job that keeps its file is not taken every poll for ever. One per poll thread's
// controller.
class SpoolFirstSight {
public:
    // Whether the file `path` is fresh: `freshNow` (young enough by the age rule now), or it was
    // fresh when a poll of this run first saw it and has not been taken since.
    bool fresh(const QString& path, bool freshNow);
    // The file was taken (registered) in this poll.
    void taken(const QString& path);
    // The file was registered in this poll as it is now (its time in nanoseconds and size).
    void takenAs(const QString& path, qint64 modifiedNs, qint64 size);
    // Whether this run registered the file as it is now: a job that keeps its file has nothing
    // more to say at each poll while the file stays fresh. Counts as looked at.
    bool stillTaken(const QString& path, qint64 modifiedNs, qint64 size);
    // Ends a poll: files not looked at in it are forgotten.
    void endPoll();

private:
    enum class State { Fresh, Taken };
    QHash<QString, State> seen_;
    QHash<QString, State> seenThisPoll_;
    QHash<QString, QPair<qint64, qint64>> takenAs_;
    QHash<QString, QPair<qint64, qint64>> takenAsThisPoll_;
};
