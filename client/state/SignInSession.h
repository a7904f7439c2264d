#pragma once

#include <QString>

#include <cstdint>

// A sign-in and the jobs it took belong together: a sign-out (or the time-out) ends the
// sign-in, and its work that has not authorised yet, queued or waiting for the service's
// reply, neither authorises nor installs the signed-out user's credentials again. A sign-in
// takes the current generation when it is asked for; ending the session moves it on.
class SignInSession {
public:
    using Generation = std::uint64_t;
    // 0 names no sign-in: the work is no sign-in's (a poll's job, a retry, a guest print).
    static constexpr Generation kNone = 0;

    // The generation a sign-in asked for now belongs to.
    static Generation current();
    // Ends every sign-in asked for so far (a sign-out, a time-out, a guest cancel). The end is
    // recorded first, before anything else happens: the stored session values ("usernameSession",
    // "passwordSession", "userIdSession" and the signed-in session's token) go at once, so a
    // client killed right after cannot come back signed in; no copy of the password stays
    // ("passwordPrePopulateVal" goes too).
    static void end();
    // The user name the last end() removed (empty when nobody was signed in).
    static QString endedUserName();
    // Whether the sign-in of that generation was ended since it was asked for.
    static bool ended(Generation signIn);

    // The sign-in the work running on the calling thread (the pipeline's) belongs to; the
    // executor sets kNone before every piece of work.
    static void setForWorkInFlight(Generation signIn);
    static Generation forWorkInFlight();
    // The work in flight belongs to a sign-in that was ended meanwhile.
    static bool workInFlightEnded();

    // The lasting name of a session of this process (unique across runs); empty for kNone.
    static QString token(Generation signIn);
    // The generation a token of this run names; kNone for a token of another run.
    static Generation generationOf(const QString& token);
    // Records that the session of that generation has signed its user in (its first good
    // reply), unless it was ended meanwhile; false when it was.
    static bool recordSignedIn(Generation signIn);
    // The token of the session signed in now, as stored (it outlives a restart); empty when
    // nobody is signed in through a session of this or an earlier run.
    static QString signedInToken();
    static constexpr const char* kSignedInKey = "signInSessionToken";
};
