#pragma once

#include "client/pipeline/intake/SpoolScanner.h"

#include <QDateTime>
#include <QHash>
#include <QString>

// Whether a job file is whole. The print system's writer fills a job file in place under its
// final name, so a file is whole only once neither its size nor its modification time (to the
// nanosecond) changed for the settling time. Its modification time vouches for the quiet time
// when it is in the past; a file dated after the present moment (the clock was stepped back)
// or one that changed without a new date is watched from poll to poll instead, and a clock
// stepped back meanwhile only starts its watch again. One per poll thread's controller.
class SpoolSettling {
public:
    static constexpr qint64 kSettleMs = 2000;

    // Whether the file `path`, listed as `entry`, has not changed for the settling time at
    // `now`. Remembers what it saw for the next call of the next poll.
    bool settled(const QString& path, const SpoolScanner::Entry& entry, const QDateTime& now);
    // Ends a poll: files not looked at in it (gone, or taken by their date alone) are
    // forgotten.
    void endPoll();

private:
    struct Seen {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 quietSinceNs = 0; // since when the file is known not to have changed
    };
    QHash<QString, Seen> seen_;
    QHash<QString, Seen> seenThisPoll_;
};
