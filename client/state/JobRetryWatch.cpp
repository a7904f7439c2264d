/*
 * Tracks, for each job uuid, which jobs are retrying and why, and which notices about them were
 * already given, all in one Guarded Watch shared by the process. A counter goes up whenever the
 * retrying set or a reason changes, so readers can compare generation() values to see whether to
 * look again. The take functions report a notice once per uuid, until forget or reset clears its
 * record.
 */
#include "client/state/JobRetryWatch.h"

#include "client/state/SessionFlags.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/UserDefaults.h"

#include <QHash>
#include <QSet>

#include <atomic>

namespace {

struct Watch {
    // Retrying jobs, with why.
    QHash<QString, QString> retrying;
    // Uuids whose failure was already told; this keeps takeFailureToTell true only once per job.
    QSet<QString> told;
    QSet<QString> onTheWayShown;
    QSet<QString> retryTold;
};

// Counts changes to `retrying` and every reset; generation() returns it.
std::atomic<quint64> changes{0};

Guarded<Watch>& watch() {
    static Guarded<Watch> shared;
    return shared;
}

// Inserts `uuid` into `set`; whether it was not there yet.
bool insertOnce(QSet<QString>& set, const QString& uuid) {
    if (set.contains(uuid)) {
        return false;
    }
    set.insert(uuid);
    return true;
}

} // namespace

bool JobRetryWatch::retriesOnItsOwn() {
    const SessionFlags& flags = SessionFlags::shared();
    // A guest session or a guest upload never retries on its own, whatever session values are
    // stored.
    if (flags.guestSession.isYes() || flags.guestUploadActive.isYes()) {
        return false;
    }
    return UserDefaults::value(QStringLiteral("usernameSession")).isValid() &&
           UserDefaults::value(QStringLiteral("passwordSession")).isValid();
}

void JobRetryWatch::markRetrying(const QString& uuid, const QString& reason) {
    if (!uuid.isEmpty()) {
        watch().update([&](Watch& w) {
            const bool known = w.retrying.contains(uuid);
            QString& kept = w.retrying[uuid];
            // A change is counted only for a new uuid or a new non-empty reason: marking a known
            // job again with an empty or the same reason leaves generation() unchanged.
            if (!known || (!reason.isEmpty() && kept != reason)) {
                ++changes;
            }
            if (!reason.isEmpty()) {
                kept = reason;
            }
        });
    }
}

bool JobRetryWatch::isRetrying(const QString& uuid) {
    return !uuid.isEmpty() && watch().get().retrying.contains(uuid);
}

QString JobRetryWatch::reasonOf(const QString& uuid) {
    return watch().get().retrying.value(uuid);
}

bool JobRetryWatch::anyRetrying() {
    return !watch().get().retrying.isEmpty();
}

void JobRetryWatch::forget(const QString& uuid) {
    watch().update([&](Watch& w) {
        if (w.retrying.remove(uuid) > 0) {
            ++changes;
        }
        w.told.remove(uuid);
        w.onTheWayShown.remove(uuid);
        w.retryTold.remove(uuid);
    });
}

bool JobRetryWatch::takeFailureToTell(const QString& uuid) {
    return watch().update([&](Watch& w) {
        if (w.retrying.remove(uuid) > 0) {
            ++changes;
        }
        w.onTheWayShown.remove(uuid);
        // An empty uuid always reports a failure to tell, because it cannot be recorded as told.
        if (uuid.isEmpty()) {
            return true;
        }
        return insertOnce(w.told, uuid);
    });
}

void JobRetryWatch::noteOnTheWayShown(const QString& uuid) {
    if (!uuid.isEmpty()) {
        watch().update([&](Watch& w) { w.onTheWayShown.insert(uuid); });
    }
}

bool JobRetryWatch::takeOnTheWayShown(const QString& uuid) {
    return !uuid.isEmpty() &&
           watch().update([&](Watch& w) { return w.onTheWayShown.remove(uuid); });
}

bool JobRetryWatch::takeRetryToTell(const QString& uuid) {
    return !uuid.isEmpty() && watch().update([&](Watch& w) {
        w.onTheWayShown.remove(uuid);
        return insertOnce(w.retryTold, uuid);
    });
}

quint64 JobRetryWatch::generation() {
    return changes.load();
}

void JobRetryWatch::reset() {
    watch().set({});
    ++changes;
}
