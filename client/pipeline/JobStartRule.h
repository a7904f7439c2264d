#pragma once

#include "client/store/UnfinishedJob.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the start does with every unfinished job a stopped client left: one table over the job's
// owner and its recorded step, instead of a rule per case.
//
// clang-format off
// | the job                                          | lab computer               | personal computer          |
// |--------------------------------------------------|----------------------------|----------------------------|
// | waiting ("N")                                    | as it is: the hold         | as it is                   |
// | a file id issued, under way, or registered       | resumed now under its own  | the same                   |
// |                                                  |   account                  |                            |
// | a file id issued, failed and told                | as it is: its account's    | the same                   |
// |                                                  |   retry                    |                            |
// | a sign-in's that never completed, no file id     | waits for that name, held; | waits for that name; that  |
// |                                                  |   the hold's end cancels it|   name's next sign-in      |
// |                                                  |                            |   takes it                 |
// | an account's under way, no file id, its session  | waits for that name, held  | as it is: that account's   |
// |   not the one signed in now                      |   (as above)               |   next sign-in takes it    |
// | an account's of the session signed in now        | as it is: the retry        | the same                   |
// | a guest's under way, no file id                  | waits for anyone (3)       | the same                   |
// | nobody's (stored before owners), under way       | waits for anyone (3)       | as it is                   |
// | anything else (failed and told, no file id)      | as it is                   | as it is                   |
// clang-format on
// (3) Nobody signed in: in a visible hold (lab) or for the next sign-in. Somebody signed in
//     (who did not print it): for the first sign-in after that session ends, never for the
//     student signed in now; also when the rule is applied again after a held store.
class JobStartRule {
public:
    enum class Action {
        // Left as it is: a road already takes it.
        Leave,
        // Resumed now from its recorded step, whoever is signed in.
        Resume,
        // Waits again for a sign-in of the owner's name only.
        WaitForName,
        // Waits again for whoever signs in.
        WaitForAnyone,
        // Waits again for whoever signs in after the session signed in now ends.
        WaitForTheNextSession,
    };
    struct Decision {
        Action action = Action::Leave;
        // The name a WaitForName job waits for.
        QString name;
    };

    // `signedInSession` is the token of the session still signed in after the start (empty
    // when nobody is).
    static Decision decide(const UnfinishedJob& job, bool labComputer,
                           const QString& signedInSession);

    // Reads every unfinished job, puts back to wait those the table says, and answers the jobs
    // to resume (uuid and spool path, in the store's order), for the caller to queue; nothing
    // when the store could not be read (another process held it), for the caller to apply the
    // rule again later. A job already queued or running on the pipeline's thread is a road's
    // and is left as it is.
    struct Resumed {
        QString uuid;
        QString path;
    };
    static std::optional<std::vector<Resumed>> apply(const QString& storeFile, bool labComputer,
                                                     const QString& signedInSession);
};
