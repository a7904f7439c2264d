#pragma once

#include "client/state/SignInSession.h"

#include <QString>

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

    Kind kind = Kind::None;
    QString userName;
    // Empty until the service gave the account an id.
    QString userId;
    // The session in this process; kNone for an owner read back from the store of an earlier
    // run or for nobody's job.
    SignInSession::Generation generation = SignInSession::kNone;
    // The session's lasting name (SignInSession::token), empty for nobody's job.
    QString session;

    static JobOwner waiting();
    static JobOwner guest(SignInSession::Generation generation);

    // "WAITING", "SIGN_IN", "ACCOUNT", "GUEST"; empty for None.
    static QString kindText(Kind kind);
    static Kind kindFromText(const QString& text);

    bool isPerson() const { return kind == Kind::SignIn || kind == Kind::Account; }

    // The owner of the work running on the calling thread (the pipeline's); the executor clears
    // it (None) before every piece of work. Setting it also sets the session in flight.
    static void setForWorkInFlight(const JobOwner& owner);
    static JobOwner forWorkInFlight();
};
