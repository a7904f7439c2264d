/*
 * Keeps first-sight state in double-buffered hashes. Calls during a poll copy each path they look
 * at into the ThisPoll tables, and endPoll swaps those in, so a path not looked at in a poll is
 * forgotten.
 */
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
    // A remembered Taken file is fresh only when freshNow is true; a remembered Fresh one stays
    // fresh however old it is now.
    return *earlier == State::Fresh || freshNow;
}

void SpoolFirstSight::taken(const QString& path) {
    seenThisPoll_.insert(path, State::Taken);
}

void SpoolFirstSight::takenAs(const QString& path, qint64 modifiedNs, qint64 size) {
    taken(path);
    takenAsThisPoll_.insert(path, {modifiedNs, size});
}

bool SpoolFirstSight::stillTaken(const QString& path, qint64 modifiedNs, qint64 size) {
    const auto earlier = takenAs_.constFind(path);
    // The time and the size must both match exactly, or the file is treated as not taken.
    if (earlier == takenAs_.constEnd() || *earlier != qMakePair(modifiedNs, size)) {
        return false;
    }
    takenAsThisPoll_.insert(path, *earlier);
    if (const auto state = seen_.constFind(path); state != seen_.constEnd()) {
        seenThisPoll_.insert(path, *state);
    }
    return true;
}

void SpoolFirstSight::endPoll() {
    seen_.swap(seenThisPoll_);
    seenThisPoll_.clear();
    takenAs_.swap(takenAsThisPoll_);
    takenAsThisPoll_.clear();
}
