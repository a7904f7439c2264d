#include "client/state/JobRetryWatch.h"

#include "client/state/SessionFlags.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/UserDefaults.h"

#include <QSet>

namespace {

struct Watch {
    QSet<QString> retrying;
    QSet<QString> told;
};

Guarded<Watch>& watch() {
    static Guarded<Watch> shared;
    return shared;
}

} // namespace

bool JobRetryWatch::retriesOnItsOwn() {
    const SessionFlags& flags = SessionFlags::shared();
    if (flags.guestSession.isYes() || flags.guestUploadActive.isYes()) {
        return false;
    }
    return UserDefaults::value(QStringLiteral("usernameSession")).isValid() &&
           UserDefaults::value(QStringLiteral("passwordSession")).isValid();
}

void JobRetryWatch::markRetrying(const QString& uuid) {
    if (!uuid.isEmpty()) {
        watch().update([&](Watch& w) { w.retrying.insert(uuid); });
    }
}

bool JobRetryWatch::isRetrying(const QString& uuid) {
    return !uuid.isEmpty() && watch().get().retrying.contains(uuid);
}

bool JobRetryWatch::anyRetrying() {
    return !watch().get().retrying.isEmpty();
}

void JobRetryWatch::forget(const QString& uuid) {
    watch().update([&](Watch& w) {
        w.retrying.remove(uuid);
        w.told.remove(uuid);
    });
}

bool JobRetryWatch::takeFailureToTell(const QString& uuid) {
    return watch().update([&](Watch& w) {
        w.retrying.remove(uuid);
        if (uuid.isEmpty()) {
            return true;
        }
        if (w.told.contains(uuid)) {
            return false;
        }
        w.told.insert(uuid);
        return true;
    });
}

void JobRetryWatch::reset() {
    watch().set({});
}
