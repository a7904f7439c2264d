#include "client/pipeline/JobStartRule.h"

#include "client/pipeline/PipelineExecutor.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

namespace {

using Step = JobRoadRecord::Step;
using Kind = JobOwner::Kind;

bool underWay(const UnfinishedJob& job) {
    return job.fileStatus != QLatin1String("FAILED");
}

// A job for anyone is never the job of a student signed in now who did not print it.
JobStartRule::Decision forAnyone(const QString& signedInSession) {
    return {signedInSession.isEmpty() ? JobStartRule::Action::WaitForAnyone
                                      : JobStartRule::Action::WaitForTheNextSession,
            {}};
}

} // namespace

JobStartRule::Decision JobStartRule::decide(const UnfinishedJob& job, bool labComputer,
                                            const QString& signedInSession) {
    if (job.statusIn == QLatin1String("N") || job.fileStatus == QLatin1String("COMPLETED")) {
        return {};
    }
    if (job.step != Step::None) {
        // The id was issued to the owner's account: finishing the job can only print for that
        // account, so it needs no sign-in. A registration answered is completed, never sent
        // again or dropped.
        if (underWay(job) || job.step == Step::Registered) {
            return {Action::Resume, {}};
        }
        return {};
    }
    const Kind kind = job.owner ? job.owner->kind() : Kind::None;
    switch (kind) {
    case Kind::SignIn:
        // Only the name that was typed may take it: a sign-in that never completed proved
        // nothing of it, and nobody else's sign-in may print it.
        return {Action::WaitForName, job.owner->userName()};
    case Kind::Account:
        if (!underWay(job) ||
            (!job.owner->session().isEmpty() && job.owner->session() == signedInSession)) {
            return {};
        }
        if (labComputer) {
            return {Action::WaitForName, job.owner->userName()};
        }
        return {};
    case Kind::Guest:
        return underWay(job) ? forAnyone(signedInSession) : Decision{};
    case Kind::None:
        if (labComputer && underWay(job) && job.userId.isEmpty()) {
            return forAnyone(signedInSession);
        }
        return {};
    case Kind::Waiting:
        break;
    }
    return {};
}

std::optional<std::vector<JobStartRule::Resumed>>
JobStartRule::apply(const QString& storeFile, bool labComputer, const QString& signedInSession) {
    ScopedTrace trace("JobStartRule", "apply");
    DatabaseController store(storeFile);
    std::vector<UnfinishedJob> jobs;
    if (!store.readUnfinishedJobs(jobs)) {
        // A store held by another process: the jobs stay as they are until the caller applies
        // the rule again.
        Logger::log(QStringLiteral("JobStartRule:: the job store could not be read at the start"));
        return std::nullopt;
    }
    std::vector<Resumed> resumed;
    std::vector<std::pair<QString, JobOwner>> waiting;
    // Who is signed in when the jobs are put back, not only when the rule was asked for: a
    // sign-in that completed meanwhile must not find a job for anyone.
    const QString signedIn =
        signedInSession.isEmpty() ? SignInSession::signedInToken() : signedInSession;
    for (const UnfinishedJob& job : jobs) {
        if (PipelineExecutor::shared().isQueuedOrRunning(job.uuid)) {
            // Taken by a road since the start (the rule applied again after a held store).
            continue;
        }
        const Decision decision = decide(job, labComputer, signedIn);
        switch (decision.action) {
        case Action::Leave:
            break;
        case Action::Resume:
            trace.log(QStringLiteral("job %1 is resumed after its step %2")
                          .arg(job.uuid, JobRoadRecord::stepName(job.step)));
            resumed.push_back({job.uuid, job.filePath});
            break;
        case Action::WaitForName:
            trace.log(QStringLiteral("job %1 waits for %2").arg(job.uuid, decision.name));
            waiting.emplace_back(job.uuid, JobOwner::keptFor(decision.name));
            break;
        case Action::WaitForAnyone:
            trace.log(QStringLiteral("job %1 waits again").arg(job.uuid));
            waiting.emplace_back(job.uuid, JobOwner::waitingForAnyone());
            break;
        case Action::WaitForTheNextSession:
            // The session of this run that is signed in now: its takes carry its token.
            trace.log(QStringLiteral("job %1 waits for the next session").arg(job.uuid));
            waiting.emplace_back(job.uuid, JobOwner::waitingForTheNextSession(
                                               SignInSession::token(SignInSession::current())));
            break;
        }
    }
    if (!waiting.empty()) {
        store.returnJobsToWaiting(waiting);
    }
    return resumed;
}
