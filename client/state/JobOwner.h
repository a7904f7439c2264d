#pragma once

#include "client/state/SignInSession.h"

#include <QString>

#include <memory>
#include <optional>

// Whose a job is, fixed when a road takes the job and stored with its row. The roads set it in
// flight for the job they run; the authorisation, its reply and the upload read it from there,
// never from the shared login modal or the session values, which belong to whoever signs in
// next. It names the account and never holds a secret: the password lives only with the live
// session ("passwordSession") and the sign-in that typed it.
class JobOwner {
public:
    enum class Kind {
        // Stored before owners existed, and not migrated to one.
        None,
        // Nobody signed in: the job waits; on a lab computer in the hold.
        Waiting,
        // Taken by a sign-in that has not completed yet.
        SignIn,
        // A signed-in account's.
        Account,
        // A guest print of the job the poll handed to it.
        Guest,
    };

    // Nobody's (None): the owner of no work, or of a job stored before owners existed.
    JobOwner() = default;

    Kind kind() const { return kind_; }
    const QString& userName() const { return userName_; }
    // Empty until the service gave the account an id.
    const QString& userId() const { return userId_; }
    // The session in this process; kNone for an owner read back from the store of an earlier
    // run or for nobody's job.
    SignInSession::Generation generation() const { return generation_; }
    // The session's lasting name (SignInSession::token), empty for nobody's job. For a job
    // waiting for anyone: the session that may not take it (it was signed in when the job was
    // put back to wait, by nobody in it), empty when any sign-in may.
    const QString& session() const { return session_; }

    // Waits for whoever signs in (on a lab computer, in the hold).
    static JobOwner waitingForAnyone();
    // Waits for anyone, but not for the session `session` (signed in now, though nobody in it
    // printed the job): the first sign-in after that session takes it.
    static JobOwner waitingForTheNextSession(const QString& session);
    // Waits for a sign-in of `userName` only; a blank name is nobody's to keep it for.
    static JobOwner keptFor(const QString& userName);
    static JobOwner guest(SignInSession::Generation generation);
    // The owner a sign-in of `userName` (as it goes to the service) in the session
    // `generation` gives the jobs it takes, until its first good reply.
    static JobOwner signIn(const QString& userName, SignInSession::Generation generation);
    // The account `userName` (id `userId`, empty until known) signed in through the session
    // `generation`.
    static JobOwner account(const QString& userName, const QString& userId,
                            SignInSession::Generation generation);

    // The owner a sign-in gives a job it took from its waiting place: this sign-in's owner
    // remembering what the job waited as (nothing recorded: it waited for anyone).
    JobOwner tookFrom(const std::optional<JobOwner>& waited) const;
    // What a job goes back to when the sign-in that took it failed: exactly what it waited as
    // before. A waiting owner stays as it is; a sign-in that does not know what it took the job
    // from keeps it for its own name. The only way from an owner back to waiting: a name the job
    // was kept for is never dropped.
    JobOwner givenBack() const;

    // A person's owner once the service took the account (`userId`, empty keeps the one known):
    // the same name, the account's. Any other owner stays as it is.
    JobOwner asAccount(const QString& userId) const;
    // A person's owner with the account's id the service gave; any other stays as it is.
    JobOwner withUserId(const QString& userId) const;
    // The same owner, its work running in the session `generation` of this process (kNone:
    // in none); its lasting session name stays.
    JobOwner inSession(SignInSession::Generation generation) const;

    // "WAITING", "SIGN_IN", "ACCOUNT", "GUEST"; empty for None.
    static QString kindText(Kind kind);
    static Kind kindFromText(const QString& text);

    bool isPerson() const { return kind_ == Kind::SignIn || kind_ == Kind::Account; }

    // The owner of the work running on the calling thread (the pipeline's); the executor clears
    // it (None) before every piece of work. Setting it also sets the session in flight.
    static void setForWorkInFlight(const JobOwner& owner);
    static JobOwner forWorkInFlight();

private:
    // Only the store builds an owner as it holds it (its rows read back).
    friend class DatabaseController;
    static JobOwner stored(Kind kind, const QString& userName, const QString& userId,
                           const QString& session);

    Kind kind_ = Kind::None;
    QString userName_;
    QString userId_;
    SignInSession::Generation generation_ = SignInSession::kNone;
    QString session_;
    // What the job waited as before this sign-in took it.
    std::shared_ptr<const JobOwner> tookFrom_;
};
