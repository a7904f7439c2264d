#include "client/pipeline/intake/SpoolFirstSight.h"

bool SpoolFirstSight::fresh(const QString& path, bool freshNow) {
    const auto earlier = seen_.constFind(path);
    if (earlier == seen_.constEnd()) {
        // A file first seen too old is never remembered: thousands of old files cost nothing.
        if (!freshNow) {
            return false;
        }
        seenThisPoll_.insert(path, State::Fresh);
        return true;
    }
    seenThisPoll_.insert(path, *earlier);
    return *earlier == State::Fresh || freshNow;
}

void SpoolFirstSight::taken(const QString& path) {
    seenThisPoll_.insert(path, State::Taken);
}

void SpoolFirstSight::endPoll() {
    seen_.swap(seenThisPoll_);
    seenThisPoll_.clear();
}
