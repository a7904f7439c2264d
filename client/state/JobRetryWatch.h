#pragma once

#include <QString>

// What the user is told of a job that did not get through. While the client will send a job
// again on its own (the retry of unfinished jobs of a signed-in session), the job is "retrying":
// its row says so and no failure is told, since a student who followed a "failed" message
// would print the document twice. A failure is told once per job, when the client has stopped
// trying.
class JobRetryWatch {
public:
    // Whether the client sends failed jobs again by itself now: a user is signed in with stored
    // credentials and no guest print runs.
    static bool retriesOnItsOwn();

    static void markRetrying(const QString& uuid);
    static bool isRetrying(const QString& uuid);
    // Whether any job is retrying: the retry of unfinished jobs stays due (its pause doubling)
    // while one is, even when no row reads "FAILED" during a retry's own try.
    static bool anyRetrying();
    // The job completed, was refused, removed or retried by the user: it is no longer
    // retrying, and a later failure may be told again.
    static void forget(const QString& uuid);

    // True once for a job until it is forgotten: whether its failure is still to be told.
    static bool takeFailureToTell(const QString& uuid);

    static void reset();
};
