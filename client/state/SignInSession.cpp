#include "client/state/SignInSession.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/UserDefaults.h"

#include <QUuid>

#include <atomic>
#include <mutex>

namespace {

std::atomic<SignInSession::Generation>& currentGeneration() {
    static std::atomic<SignInSession::Generation> generation{1};
    return generation;
}

// The work in flight is the work of the thread asking: the pipeline's thread sets it for each
// piece of work, and a road running elsewhere (a test's direct call) never touches the
// pipeline's.
SignInSession::Generation& inFlight() {
    thread_local SignInSession::Generation generation = SignInSession::kNone;
    return generation;
}

// Unique to this run of the client, so a session's token never names a session of another.
const QString& runName() {
    static const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return name;
}

Guarded<QString>& endedUser() {
    static Guarded<QString> user;
    return user;
}

// A sign-in recording itself and a sign-out ending the session do not interleave: a recorded
// session is one that was not ended before or while it was recorded.
std::mutex& recordMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

SignInSession::Generation SignInSession::current() {
    return currentGeneration().load();
}

void SignInSession::end() {
    std::lock_guard lock(recordMutex());
    currentGeneration().fetch_add(1);
    const QString user = UserDefaults::string(QStringLiteral("usernameSession"));
    if (!user.isEmpty()) {
        endedUser().set(user);
    }
    UserDefaults::remove(QString::fromLatin1(kSignedInKey));
    UserDefaults::remove(QStringLiteral("usernameSession"));
    UserDefaults::remove(QStringLiteral("passwordSession"));
    UserDefaults::remove(QStringLiteral("userIdSession"));
    // Written by sign-ins of earlier versions; nothing reads it, and its stored form can be
    // turned back into the password.
    UserDefaults::remove(QStringLiteral("passwordPrePopulateVal"));
}

QString SignInSession::endedUserName() {
    return endedUser().get();
}

bool SignInSession::ended(Generation signIn) {
    return signIn != kNone && signIn != current();
}

void SignInSession::setForWorkInFlight(Generation signIn) {
    inFlight() = signIn;
}

SignInSession::Generation SignInSession::forWorkInFlight() {
    return inFlight();
}

bool SignInSession::workInFlightEnded() {
    return ended(forWorkInFlight());
}

QString SignInSession::token(Generation signIn) {
    if (signIn == kNone) {
        return QString();
    }
    return QStringLiteral("%1-%2").arg(runName()).arg(signIn);
}

SignInSession::Generation SignInSession::generationOf(const QString& token) {
    const QString prefix = runName() + QLatin1Char('-');
    if (!token.startsWith(prefix)) {
        return kNone;
    }
    bool ok = false;
    const Generation generation = token.mid(prefix.size()).toULongLong(&ok);
    return ok ? generation : kNone;
}

bool SignInSession::recordSignedIn(Generation signIn) {
    std::lock_guard lock(recordMutex());
    if (signIn == kNone) {
        // Work that names no session is the running one's.
        signIn = current();
    }
    if (ended(signIn)) {
        return false;
    }
    UserDefaults::setValue(QString::fromLatin1(kSignedInKey), token(signIn));
    return true;
}

QString SignInSession::signedInToken() {
    return UserDefaults::string(QString::fromLatin1(kSignedInKey));
}
