#pragma once

#include <QHash>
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
    // Ends a poll: files not looked at in it are forgotten.
    void endPoll();

private:
    enum class State { Fresh, Taken };
    QHash<QString, State> seen_;
    QHash<QString, State> seenThisPoll_;
};
