#include "client/pipeline/intake/SpoolSettling.h"

#include <algorithm>

bool SpoolSettling::settled(const QString& path, const SpoolScanner::Entry& entry,
                            const QDateTime& now) {
    const qint64 nowNs = now.toMSecsSinceEpoch() * 1'000'000;
    const qint64 settleNs = kSettleMs * 1'000'000;
    const auto earlier = seen_.constFind(path);
    const bool known = earlier != seen_.constEnd();
    const bool unchanged =
        known && earlier->size == entry.size && earlier->modifiedNs == entry.modifiedNs;
    const bool newDate = !known || earlier->modifiedNs != entry.modifiedNs;
    Seen seen{entry.size, entry.modifiedNs, nowNs};
    if (unchanged) {
        // A clock stepped back below the start of the watch starts it again, never stops it.
        seen.quietSinceNs = std::min(earlier->quietSinceNs, nowNs);
    } else if (newDate && entry.modifiedNs <= nowNs) {
        // The writer's last change is dated; a change without a new date (the size alone) is
        // counted from now.
        seen.quietSinceNs = entry.modifiedNs;
    }
    const bool quiet = nowNs - seen.quietSinceNs >= settleNs;
    // A file whose own date shows it quiet needs no watch; the others are looked at again.
    if (!(quiet && seen.quietSinceNs == entry.modifiedNs)) {
        seenThisPoll_.insert(path, seen);
    }
    return quiet;
}

void SpoolSettling::endPoll() {
    seen_.swap(seenThisPoll_);
    seenThisPoll_.clear();
}
