#pragma once

#include <QString>
#include <QtGlobal>

// What the user is told of a job that did not get through. While the client will send a job
// again on its own (the retry of unfinished jobs of a signed-in session), the job is "retrying":
// its row says so, with why, and no failure is told, since a student who followed a "failed"
// message would print the document twice. Each event of a job is told once: "Processing" and
// "Uploading" only on the way of a job the student printed or retried, never at a try the client
// makes on its own; a failure once, when the client has stopped trying.
class JobRetryWatch {
public:
    // Whether the client sends failed jobs again by itself now: a user is signed in with stored
    // credentials and no guest print runs.
    static bool retriesOnItsOwn();

    // `reason` is why, in the words of the job's row ("Disk full"); empty keeps the last one.
    static void markRetrying(const QString& uuid, const QString& reason = QString());
    static bool isRetrying(const QString& uuid);
    static QString reasonOf(const QString& uuid);
    // Whether any job is retrying: the retry of unfinished jobs stays due (its pause doubling)
    // while one is, even when no row reads "FAILED" during a retry's own try.
    static bool anyRetrying();
    // The job completed, was refused, removed or retried by the user: it is no longer
    // retrying, and a later failure may be told again.
    static void forget(const QString& uuid);

    // True once for a job until it is forgotten: whether its failure is still to be told.
    static bool takeFailureToTell(const QString& uuid);

    // A notice of the job on its way ("Processing", "Uploading") was shown. The desktop keeps
    // showing it until the job's next notice replaces it.
    static void noteOnTheWayShown(const QString& uuid);
    // True once after such a notice: a job that goes on retrying must replace it, or the desktop
    // says "Processing" for a job that is not.
    static bool takeOnTheWayShown(const QString& uuid);
    // True once for a job until it is forgotten: a failure the client gets over on its own that
    // the student must hear of all the same (a full disk, which only the student can free).
    static bool takeRetryToTell(const QString& uuid);

    // Changes whenever a job starts or stops retrying or its reason changes: what the panel
    // shows of the watch is the same while it does not.
    static quint64 generation();

    static void reset();
};
