#include "client/pipeline/authorisation/OwnerRoads.h"

#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QSet>

namespace {

bool labComputer() {
    return GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString() ==
           QLatin1String("LABUSER");
}

} // namespace

JobOwner OwnerRoads::signedInAccount() {
    return JobOwner::account(UserDefaults::string(QStringLiteral("usernameSession")),
                             UserDefaults::string(QStringLiteral("userIdSession")),
                             SignInSession::current());
}

JobOwner OwnerRoads::signIn(const QString& userName, SignInSession::Generation generation) {
    return JobOwner::signIn(
        LoginController::completeUserName(
            userName.trimmed(),
            GeneralModel().plistValue(QStringLiteral("schoolDomainSession")).toString())
            .trimmed(),
        generation);
}

JobOwner OwnerRoads::forRetry(const QString& uuid, SignInSession::Generation generation) {
    std::optional<JobOwner> stored = DatabaseController().fetchJobOwner(uuid);
    if (!stored || !stored->isPerson()) {
        return JobOwner::account(UserDefaults::string(QStringLiteral("usernameSession")),
                                 UserDefaults::string(QStringLiteral("userIdSession")), generation);
    }
    JobOwner owner = stored->inSession(generation);
    if (owner.userId().isEmpty() && isSignedIn(owner)) {
        owner = owner.withUserId(UserDefaults::string(QStringLiteral("userIdSession")));
    }
    return owner;
}

bool OwnerRoads::isSignedIn(const JobOwner& owner) {
    const QString signedIn = UserDefaults::string(QStringLiteral("usernameSession"));
    return owner.isPerson() && !signedIn.isEmpty() &&
           owner.userName().compare(signedIn, Qt::CaseInsensitive) == 0;
}

QString OwnerRoads::password(const JobOwner& owner) {
    // The password lives with the live session only ("passwordSession", gone when it ends):
    // the job keeps none. An account signed in again is the same account, with its new
    // password; any other account's job has none.
    return isSignedIn(owner) ? StoredPassword::read() : QString();
}

bool OwnerRoads::endJobOfEndedSession() {
    if (!SignInSession::workInFlightEnded()) {
        return false;
    }
    const QString uuid = CurrentJob::shared().currentUuid.get();
    const JobOwner owner = JobOwner::forWorkInFlight();
    DatabaseController store;
    if (uuid.isEmpty()) {
        return true;
    }
    if (labComputer() || !owner.isPerson()) {
        Logger::log(QStringLiteral("OwnerRoads:: the session of job %1 was ended; the job is "
                                   "cancelled")
                        .arg(uuid));
        // Named as the panel listed it: a job taken at its start was not read yet.
        const std::vector<FileDetail> rows = store.fetchFileDetails(uuid);
        if (store.deleteDocsId(uuid)) {
            const QString document = rows.empty() ? QString() : DocumentNames::shown(rows.front());
            PipelineHost::shared()->showNotification(QStringLiteral("Print canceled"),
                                                     JobPipeline::canceledText({document}));
        }
        return true;
    }
    // A personal computer: the student's own document, kept for their next sign-in.
    Logger::log(QStringLiteral("OwnerRoads:: the session of job %1 was ended; the job is kept "
                               "for %2")
                    .arg(uuid, owner.userName()));
    if (store.fetchFileDetails(uuid).empty()) {
        return true;
    }
    if (owner.kind() == JobOwner::Kind::SignIn) {
        // The sign-in never completed: the job is kept for the name that was typed, which
        // alone may take it, not made an account's that nothing proved.
        store.returnJobsToWaiting({{uuid, JobOwner::keptFor(owner.userName())}});
        return true;
    }
    store.recordJobOwner(uuid, owner.asAccount(QString()).inSession(SignInSession::kNone));
    store.writeTrackingEntry(0, QStringLiteral("FAILED"), QStringLiteral("WS1_AUTH_RES_FAILED"),
                             uuid);
    return true;
}

void OwnerRoads::giveBackJobOfFailedSignIn() {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    const JobOwner owner = JobOwner::forWorkInFlight();
    if (owner.kind() != JobOwner::Kind::SignIn || uuid.isEmpty() ||
        SessionFlags::shared().guestUploadActive.isYes() || !labComputer() ||
        !QFileInfo::exists(CurrentJob::shared().currentFilePath.get())) {
        return;
    }
    giveBack(uuid, owner);
}

void OwnerRoads::giveBack(const QString& uuid, const JobOwner& owner) {
    const JobOwner waiting = owner.givenBack();
    Logger::log(QStringLiteral("OwnerRoads:: job %1 waits again%2")
                    .arg(uuid, waiting.userName().isEmpty()
                                   ? QString()
                                   : QStringLiteral(" for %1").arg(waiting.userName())));
    // Its state and its owner in one transaction: a client stopped in between would leave a
    // waiting job of a sign-in, which any sign-in takes.
    DatabaseController().returnJobsToWaiting({{uuid, waiting}});
}
