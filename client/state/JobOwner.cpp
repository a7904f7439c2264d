/*
 * Builds JobOwner values, each a copy of another with one part changed, and keeps a per-thread
 * owner for the work in flight. A sign-in's owner records what the job waited as in a shared
 * pointer, and givenBack returns that record, so a failed sign-in puts the job back exactly as it
 * waited. The kinds' text forms are what kindFromText reads back. Setting the owner in flight also
 * sets SignInSession's session in flight.
 */
#include "client/state/JobOwner.h"

namespace {

// Per thread, as the session in flight: the pipeline's thread sets it for each piece of work.
JobOwner& inFlight() {
    // thread_local, so each thread has its own owner, which stays None until that thread sets one.
    thread_local JobOwner owner;
    return owner;
}

} // namespace

JobOwner JobOwner::waitingForAnyone() {
    JobOwner owner;
    owner.kind_ = Kind::Waiting;
    return owner;
}

JobOwner JobOwner::waitingForTheNextSession(const QString& session) {
    JobOwner owner = waitingForAnyone();
    owner.session_ = session;
    return owner;
}

JobOwner JobOwner::keptFor(const QString& userName) {
    JobOwner owner = waitingForAnyone();
    // The name is trimmed, so padding around it does not change whom the job is kept for; a blank
    // name gives the same owner as waitingForAnyone.
    owner.userName_ = userName.trimmed();
    return owner;
}

JobOwner JobOwner::signIn(const QString& userName, SignInSession::Generation generation) {
    JobOwner owner;
    owner.kind_ = Kind::SignIn;
    owner.userName_ = userName;
    owner.generation_ = generation;
    // The session's lasting token is fixed here from the generation, so a later inSession leaves
    // it unchanged.
    owner.session_ = SignInSession::token(generation);
    return owner;
}

JobOwner JobOwner::account(const QString& userName, const QString& userId,
                           SignInSession::Generation generation) {
    JobOwner owner = signIn(userName, generation);
    owner.kind_ = Kind::Account;
    owner.userId_ = userId;
    return owner;
}

JobOwner JobOwner::stored(Kind kind, const QString& userName, const QString& userId,
                          const QString& session) {
    JobOwner owner;
    owner.kind_ = kind;
    owner.userName_ = userName;
    owner.userId_ = userId;
    owner.session_ = session;
    return owner;
}

JobOwner JobOwner::asAccount(const QString& userId) const {
    JobOwner owner = *this;
    if (isPerson()) {
        owner.kind_ = Kind::Account;
        // An empty userId keeps the id already known instead of clearing it, unlike withUserId.
        if (!userId.isEmpty()) {
            owner.userId_ = userId;
        }
    }
    return owner;
}

JobOwner JobOwner::withUserId(const QString& userId) const {
    JobOwner owner = *this;
    if (isPerson()) {
        owner.userId_ = userId;
    }
    return owner;
}

JobOwner JobOwner::inSession(SignInSession::Generation generation) const {
    JobOwner owner = *this;
    owner.generation_ = generation;
    return owner;
}

JobOwner JobOwner::tookFrom(const std::optional<JobOwner>& waited) const {
    JobOwner owner = *this;
    // Only a Waiting owner is remembered, stripped of its generation, id and own history by
    // givenBack; any other owner, or no value, counts as waiting for anyone.
    const JobOwner before =
        waited && waited->kind_ == Kind::Waiting ? waited->givenBack() : waitingForAnyone();
    owner.tookFrom_ = std::make_shared<const JobOwner>(before);
    return owner;
}

JobOwner JobOwner::givenBack() const {
    if (kind_ == Kind::Waiting) {
        JobOwner owner = *this;
        owner.tookFrom_.reset();
        owner.generation_ = SignInSession::kNone;
        owner.userId_.clear();
        return owner;
    }
    if (tookFrom_) {
        return *tookFrom_;
    }
    // Not knowing what it waited as, it waits for the one name it may be: never for anyone.
    return userName_.trimmed().isEmpty() ? waitingForAnyone() : keptFor(userName_);
}

JobOwner JobOwner::guest(SignInSession::Generation generation) {
    JobOwner owner;
    owner.kind_ = Kind::Guest;
    owner.generation_ = generation;
    owner.session_ = SignInSession::token(generation);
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
    // None has no text, so kindFromText of an empty string also gives None.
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
    SignInSession::setForWorkInFlight(owner.generation_);
}

JobOwner JobOwner::forWorkInFlight() {
    return inFlight();
}
