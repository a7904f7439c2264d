#include "client/state/JobOwner.h"

namespace {

// Per thread, as the session in flight: the pipeline's thread sets it for each piece of work.
JobOwner& inFlight() {
    thread_local JobOwner owner;
    return owner;
}

} // namespace

JobOwner JobOwner::waitingForAnyone() {
    JobOwner owner;
    owner.kind = Kind::Waiting;
    return owner;
}

JobOwner JobOwner::waitingForTheNextSession(const QString& session) {
    JobOwner owner = waitingForAnyone();
    owner.session = session;
    return owner;
}

JobOwner JobOwner::keptFor(const QString& userName) {
    JobOwner owner = waitingForAnyone();
    owner.userName = userName.trimmed();
    return owner;
}

JobOwner JobOwner::tookFrom(const std::optional<JobOwner>& waited) const {
    JobOwner owner = *this;
    const JobOwner before =
        waited && waited->kind == Kind::Waiting ? waited->givenBack() : waitingForAnyone();
    owner.tookFrom_ = std::make_shared<const JobOwner>(before);
    return owner;
}

JobOwner JobOwner::givenBack() const {
    if (kind == Kind::Waiting) {
        JobOwner owner = *this;
        owner.tookFrom_.reset();
        owner.generation = SignInSession::kNone;
        owner.userId.clear();
        return owner;
    }
    if (tookFrom_) {
        return *tookFrom_;
    }
    // Not knowing what it waited as, it waits for the one name it may be: never for anyone.
    return userName.trimmed().isEmpty() ? waitingForAnyone() : keptFor(userName);
}

JobOwner JobOwner::guest(SignInSession::Generation generation) {
    JobOwner owner;
    owner.kind = Kind::Guest;
    owner.generation = generation;
    owner.session = SignInSession::token(generation);
    return owner;
}

QString JobOwner::kindText(Kind kind) {
    switch (kind) {
    case Kind::Waiting:
        return QStringLiteral("WAITING");
    case Kind::SignIn:
        return QStringLiteral("SIGN_IN");
    case Kind::Account:
        return QStringLiteral("ACCOUNT");
    case Kind::Guest:
        return QStringLiteral("GUEST");
    case Kind::None:
        break;
    }
    return QString();
}

JobOwner::Kind JobOwner::kindFromText(const QString& text) {
    for (Kind kind : {Kind::Waiting, Kind::SignIn, Kind::Account, Kind::Guest}) {
        if (text == kindText(kind)) {
            return kind;
        }
    }
    return Kind::None;
}

void JobOwner::setForWorkInFlight(const JobOwner& owner) {
    inFlight() = owner;
    SignInSession::setForWorkInFlight(owner.generation);
}

JobOwner JobOwner::forWorkInFlight() {
    return inFlight();
}
