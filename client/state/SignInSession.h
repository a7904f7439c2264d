#pragma once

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
    // Ends every sign-in asked for so far (a sign-out, a time-out).
    static void end();
    // Whether the sign-in of that generation was ended since it was asked for.
    static bool ended(Generation signIn);

    // The sign-in the work running on the pipeline's thread belongs to; the executor sets
    // kNone before every piece of work.
    static void setForWorkInFlight(Generation signIn);
    static Generation forWorkInFlight();
    // The work in flight belongs to a sign-in that was ended meanwhile.
    static bool workInFlightEnded();
};
