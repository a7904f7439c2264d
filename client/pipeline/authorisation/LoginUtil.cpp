#include "client/pipeline/authorisation/LoginUtil.h"

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/pipeline/authorisation/OwnerRoads.h"
#include "client/pipeline/authorisation/PaperSizeRules.h"
#include "client/pipeline/upload/UploadStep.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "client/state/JobCancel.h"
#include "client/state/LoginModal.h"
#include "client/state/ViewCommand.h"
#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<int> retryDelayMs{1000};

QString plistText(GeneralModel& model, const char* key) {
    return model.plistValue(QString::fromLatin1(key)).toString();
}

void logSessionTypes(const ScopedTrace& trace, bool asUserAndSchool) {
    GeneralModel model;
    const QString pcType = plistText(model, "pcTypeSession");
    const QString schoolType = plistText(model, "schoolTypeSession");
    if (asUserAndSchool) {
        trace.log(QStringLiteral("User type - %1").arg(pcType));
        trace.log(QStringLiteral("School type - %1").arg(schoolType));
    } else {
        trace.log(QStringLiteral("pcTypeSession - %1").arg(pcType));
        trace.log(QStringLiteral("schoolTypeSession - %1").arg(schoolType));
    }
    if (plistText(model, "LabUserType") == QLatin1String("AD")) {
        trace.log(QStringLiteral("AD user is selected"));
    }
}

std::shared_ptr<DatabaseController> sharedStore() {
    std::shared_ptr<DatabaseController> store =
        SharedInstances::shared().sharedDatabaseController.get();
    if (!store) {
        store = std::make_shared<DatabaseController>();
        SharedInstances::shared().sharedDatabaseController.set(store);
    }
    return store;
}

// Compression failed twice (or there is nothing to compress with): the job fails visibly. A
// full disk is said as such, since the user can act on it; the job stays for the retry.
void compressionFailed(const UploadStep* upload) {
    DatabaseController store;
    JobPipeline::track(store, QStringLiteral("FAILED"), QStringLiteral("SFTP_UPLOAD_FILE_FAILED"),
                       QStringLiteral("60"));
    if (SessionFlags::shared().guestUploadActive.isYes()) {
        CurrentJob::shared().guestJobStatus.set(QStringLiteral("FAILED"));
        NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
    }
    const bool diskFull = upload != nullptr && upload->compressionFoundDiskFull();
    if (diskFull) {
        // Where the compressed copy is written.
        const QString folder = Folders::applicationSupport();
        Logger::log(QStringLiteral("Free disk space in %1: %2 bytes")
                        .arg(folder)
                        .arg(QStorageInfo(folder).bytesAvailable()));
    }
    JobFailure::tell(JobFailure::Request::Upload, diskFull ? JobFailure::Answer::DiskFull
                                                           : JobFailure::Answer::CompressionFailed);
}

// A job the user cancelled (in the panel, on the guest page, by signing out) while it was
// authorised, or before its compression, lost its rows and spool file with the cancel: it
// stops here and is told as cancelled, once, and its file id is given up as a cancelled
// job's. (Gone on, it would be reported as a job whose file had vanished.)
bool stoppedByCancel() {
    if (CurrentJob::shared().jobCancelRequested.load() != 1 || !JobCancel::isForJobInFlight()) {
        return false;
    }
    Logger::log(QStringLiteral("LoginUtil:: the job in flight was cancelled before its upload"));
    JobCancel::clear();
    DatabaseController store;
    JobPipeline::track(store, QStringLiteral("FAILED"), QStringLiteral("SFTP_UPLOAD_FILE_FAILED"),
                       QStringLiteral("50"));
    JobRoad::abandonCancelled();
    return true;
}

} // namespace

void LoginUtil::loginSuccess(const QString& userName, const QString& password) {
    ScopedTrace trace("LoginUtil", "loginSuccess");
    // The password is never logged.
    trace.log(QStringLiteral("Inputs -> userName:%1").arg(userName));
    logSessionTypes(trace, false);
    SessionFlags& flags = SessionFlags::shared();
    GeneralModel model;
    const QVariant pcType = model.plistValue(QStringLiteral("pcTypeSession"));
    const QVariant schoolCode = model.plistValue(QStringLiteral("schoolCodeSession"));
    pcTypeSession = pcType.isValid() ? pcType.toString() : QString();
    pwdData = password.toLatin1();
    b64EncStr = StoredPassword::encryptedText(password);
    schoolCodeSession = schoolCode.isValid() ? schoolCode.toString() : QString();

    const bool guest = flags.guestSession.isYes();
    const JobOwner owner = JobOwner::forWorkInFlight();
    if (!guest && owner.kind() != JobOwner::Kind::Guest &&
        !SignInSession::recordSignedIn(SignInSession::forWorkInFlight())) {
        // Signed out while this reply was read: it signs nobody in.
        Logger::log(QStringLiteral("LoginUtil:: loginSuccess: the session ended meanwhile"));
        OwnerRoads::endJobOfEndedSession();
        return;
    }
    if (!guest) {
        UserDefaults::setValue(QStringLiteral("usernameSession"), userName);
        UserDefaults::setValue(QStringLiteral("passwordSession"), b64EncStr);
    }
    if (pcTypeSession == QLatin1String("LABUSER") && !guest) {
        NotificationCenter::defaultCenter().post(QStringLiteral("loginasLabUser"));
    } else if (guest) {
        UserDefaults::remove(QStringLiteral("usernamePrePopulateVal"));
        UserDefaults::remove(QStringLiteral("passwordPrePopulateVal"));
    } else {
        flags.sessionTimeoutDue.setNo();
        if (const QPointer<ClockTimer> timer = flags.sessionNotifyTimer.get()) {
            // The timer lives on its own thread; it is stopped there.
            QMetaObject::invokeMethod(timer, &ClockTimer::stop);
        }
        flags.sessionNotifyTimer.set(nullptr);
        if (plistText(model, "schoolTypeSession") == QLatin1String("SESSION")) {
            UserDefaults::remove(QStringLiteral("usernamePrePopulateVal"));
            UserDefaults::remove(QStringLiteral("passwordPrePopulateVal"));
        } else {
            UserDefaults::setValue(QStringLiteral("usernamePrePopulateVal"), userName);
            // Only the user name is kept for the next sign-in: the login form is always shown
            // without a password, and the stored form of one can be turned back into it.
            UserDefaults::remove(QStringLiteral("passwordPrePopulateVal"));
        }
    }

    userSessionValue = UserDefaults::string(QStringLiteral("usernameSession"));
    if (userSessionValue.isEmpty()) {
        userSessionValue = userName;
    }
    // A job list handed over by a second launch is dropped.
    UserDefaults::remove(QStringLiteral("tableViewDataText"));
    UserDefaults::remove(QStringLiteral("uniqueIdData"));

    std::shared_ptr<DatabaseController> store = sharedStore();
    // A store another process holds is waited for (on a job's road), never read as "no such
    // user": an empty id would hide the account's unfinished jobs from its retry.
    const auto readUserId = [&](QString& userId) {
        if (!CommitPoints::writesAhead()) {
            return store->readUserId(userSessionValue, userId);
        }
        CommitPoints::untilTheStoreAnswers(
            [&](bool& busy) {
                const bool read = store->readUserId(userSessionValue, userId);
                busy = !read && CommitPoints::lastFailureWasBusy();
                return read;
            },
            QStringLiteral("the signed-in user's id"));
        return true;
    };
    QString userId;
    bool read = readUserId(userId);
    if (read && userId.isEmpty()) {
        store->insertUserDetailEntry(userSessionValue);
        read = readUserId(userId);
    }
    if (read || !userId.isEmpty()) {
        UserDefaults::setValue(QStringLiteral("userIdSession"), userId);
    } else {
        trace.log(QStringLiteral("the user's id could not be read; the stored one is kept"));
        userId = UserDefaults::string(QStringLiteral("userIdSession"));
    }
    if (!guest && !userId.isEmpty()) {
        // The sign-in's own jobs become the account's, and on a personal computer the
        // account's earlier jobs that had no user id yet; never a job of another owner. The job
        // in flight is the owner's it was taken for.
        const bool lab = pcTypeSession == QLatin1String("LABUSER");
        store->adoptJobsOfSignIn(SignInSession::token(SignInSession::forWorkInFlight()),
                                 userSessionValue, userId, !lab);
        const QString inFlight = CurrentJob::shared().currentUuid.get();
        if (!inFlight.isEmpty() && owner.isPerson() && owner.userName() == userSessionValue) {
            store->updateUUIDUserId(userId, inFlight);
            const JobOwner account = owner.asAccount(userId);
            store->recordJobOwner(inFlight, account);
            JobOwner::setForWorkInFlight(account);
        }
    }
    if (!pcTypeSession.isNull() && !schoolCodeSession.isNull()) {
        store->updateUserInfo(userId, pcTypeSession, schoolCodeSession);
    }

    statusLogin = flags.statusLogin.get();
    changeSchool = flags.changeSchool.get();
    if (statusLogin == QLatin1String("yes") || changeSchool == QLatin1String("yes")) {
        loggedShowStatusbar(userId);
        return;
    }
    if (stoppedByCancel()) {
        return;
    }
    const QString printerType = JobSettings::shared().printerType.get();
    if (printerType == QLatin1String("R450")) {
        checkingR450Papersize();
    } else if (printerType == QLatin1String("PDF")) {
        checkingPdfPapersize();
    } else {
        initiatePrintProcess();
    }
}

void LoginUtil::checkingPdfPapersize() {
    ScopedTrace trace("LoginUtil", "checkingPdfPapersize");
    const QString defPageSize = JobSettings::shared().defPageSize.get();
    trace.log(QStringLiteral("defPageSize - %1").arg(defPageSize));
    if (!PaperSizeRules::pdfAccepts(defPageSize)) {
        clearPSFiles(PaperSizeRules::pdfRefusalText());
        return;
    }
    const std::optional<QString> allowed = PaperSizeRules::schoolAllowedSizes();
    if (!allowed) {
        initiatePrintProcess();
        return;
    }
    const QString& allowedPaperSizes = *allowed;
    if (PaperSizeRules::pdfAllowedAccepts(defPageSize, allowedPaperSizes)) {
        initiatePrintProcess();
    } else {
        clearPSFiles(PaperSizeRules::pdfAllowedRefusalText(allowedPaperSizes));
    }
}

void LoginUtil::checkingR450Papersize() {
    ScopedTrace trace("LoginUtil", "checkingR450Papersize");
    const QString defPageSize = JobSettings::shared().defPageSize.get();
    trace.log(QStringLiteral("defPageSize - %1").arg(defPageSize));
    if (PaperSizeRules::r450Accepts(defPageSize)) {
        initiatePrintProcess();
        return;
    }
    refuseJob(PaperSizeRules::r450RefusalText(), false);
}

void LoginUtil::clearPSFiles(const QString& message) {
    ScopedTrace trace("LoginUtil", "clearPSFiles");
    refuseJob(message, true);
}

void LoginUtil::refuseJob(const QString& message, bool removeDocument) {
    loggedShowStatusbar(DatabaseController().getUserInfoDetails(userSessionValue));
    if (SessionFlags::shared().windowTimerRuns()) {
        ViewCommand::post(QStringLiteral("invalidateWindowTimer"));
    }
    ViewCommand::post(QStringLiteral("hideTimer"));
    // The job was issued its file id before the gate refused it: the id is given up.
    JobRoad::abandon(QStringLiteral("its paper size was refused"));
    PaperSizeRules::deleteRefusedJobRows(CurrentJob::shared().currentUuid.get());
    const QString currentFilePath = CurrentJob::shared().currentFilePath.get();
    PaperSizeRules::removeSpoolFile(currentFilePath);
    if (removeDocument) {
        PaperSizeRules::removeMetadataDocument(currentFilePath);
    }
    Alerts::post(Alert::acknowledgement(message));
}

void LoginUtil::initiatePrintProcess() {
    ScopedTrace trace("LoginUtil", "initiatePrintProcess");
    CurrentJob& job = CurrentJob::shared();
    if (job.showProcessingOnce.load() == 1) {
        job.showProcessingOnce.store(0);
        if (!SessionFlags::shared().changeSchool.isYes()) {
            PipelineHost::shared()->showNotification(QStringLiteral("Processing"),
                                                     JobSettings::shared().docName.get());
        }
    }
    insertFileTrackingCompress();
}

void LoginUtil::insertFileTrackingCompress() {
    ScopedTrace trace("LoginUtil", "insertFileTrackingCompress");
    CurrentJob& job = CurrentJob::shared();
    SessionFlags& flags = SessionFlags::shared();
    if (SessionFlags::shared().windowTimerRuns()) {
        ViewCommand::post(QStringLiteral("hideTimer"));
        ViewCommand::post(QStringLiteral("invalidateWindowTimer"));
    }
    std::shared_ptr<DatabaseController> store = sharedStore();
    JobPipeline::track(*store, QStringLiteral("PROCESSING"), QStringLiteral("WS1_AUTH_RES_SUCCESS"),
                       QStringLiteral("50"));
    const std::int64_t fileId = AuthReply::shared().fileId.load();
    const QString uuid = job.currentUuid.get();
    // Recorded before the job's row shows the id: a row with an id always has a road to
    // resume.
    JobRoad::record(JobRoad::Step::IdIssued);
    store->updateFileId(fileId, uuid, JobSettings::shared().docName.get(),
                        job.currentFilePath.get());
    store->updateUUIDFileId(fileId, uuid);

    firstLoginSess = UserDefaults::string(QStringLiteral("firstLoginSession"));
    const QString pcType = GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString();
    if ((firstLoginSess.isNull() && pcType != QLatin1String("LABUSER")) ||
        flags.guestSession.isYes()) {
        UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
        NotificationCenter::defaultCenter().post(QStringLiteral("loginToFirstIntro"));
    } else {
        ViewCommand::post(QStringLiteral("closeWindow"));
    }
    PipelineHost::shared()->transformIPs(AuthReply::shared().pSIPs.get());
    NotificationCenter::defaultCenter().post(QStringLiteral("updateMenuIcon"));
    compressAndUpload();
}

void LoginUtil::compressAndUpload() {
    ScopedTrace trace("LoginUtil", "compressAndUpload");
    CurrentJob& job = CurrentJob::shared();
    std::shared_ptr<UploadStep> upload = UploadStep::create();
    QString path = job.currentFilePath.get();
    if (path.contains(QLatin1String(".pdf.ps.metadata"))) {
        path.remove(QStringLiteral(".metadata"));
        job.currentFilePath.set(path);
    }
    if (stoppedByCancel()) {
        return;
    }
    if (!QFileInfo::exists(path)) {
        // The spool file went before its compression (removed by hand, or by a clean-up): the
        // job cannot go on. It ends failed, said so, and its file id is given up.
        trace.log(QStringLiteral("no job file at %1").arg(path));
        DatabaseController store;
        JobPipeline::track(store, QStringLiteral("FAILED"), QStringLiteral("PS_FILE_NOT_FOUND"),
                           QStringLiteral("60"));
        JobRoad::abandon(QStringLiteral("its spool file was removed before its compression"));
        if (SessionFlags::shared().guestUploadActive.isYes()) {
            job.guestJobStatus.set(QStringLiteral("FAILED"));
            NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
        }
        JobFailure::tell(JobFailure::Request::Upload, JobFailure::Answer::SpoolFileGone);
        return;
    }
    if (!upload) {
        trace.log(QStringLiteral("no compression and upload step is installed"));
        compressionFailed(nullptr);
        return;
    }
    if (upload->compressFile(path, 1)) {
        upload->sftpUploadFile();
        return;
    }
    // One more try a second later, inside this job's own run: the pipeline's next job must
    // not start meanwhile, and the try must compress this job's file, not whichever job is in
    // flight by then.
    RunLoop::spinUntil([] { return false; }, compressionRetryDelayMs());
    if (upload->compressFile(path, 2)) {
        upload->sftpUploadFile();
    } else if (!stoppedByCancel()) {
        compressionFailed(upload.get());
    }
}

void LoginUtil::setCompressionRetryDelayMs(int milliseconds) {
    retryDelayMs.store(milliseconds);
}

int LoginUtil::compressionRetryDelayMs() {
    return retryDelayMs.load();
}

void LoginUtil::loginFailure(const QString& userName) {
    ScopedTrace trace("LoginUtil", "loginFailure");
    logSessionTypes(trace, true);
    auto navigation = PipelineHost::newShared();
    SessionFlags& flags = SessionFlags::shared();
    CurrentJob& job = CurrentJob::shared();
    GeneralModel model;
    const bool directoryUser = plistText(model, "LabUserType") == QLatin1String("AD");

    if (!directoryUser) {
        // The job in flight is its owner's whatever was refused: only a job the refused sign-in
        // took goes back to the place it was taken from; an account's job stays that account's.
        const JobOwner owner = JobOwner::forWorkInFlight();
        const bool accountsJob = owner.kind() == JobOwner::Kind::Account;
        userSessionValue = UserDefaults::string(QStringLiteral("usernameSession"));
        pwdSessionValue = UserDefaults::string(QStringLiteral("passwordSession"));
        schoolSessionValue = plistText(model, "schoolNameSession");
        const QString refusedName =
            !userName.isEmpty() ? userName : (accountsJob ? owner.userName() : QString());
        if (flags.loginFailureCount.load() == 0) {
            if (!userSessionValue.isNull() && !pwdSessionValue.isNull() &&
                !schoolSessionValue.isEmpty()) {
                AuthHandOffs::call(AuthHandOffs::shared().showWizardWindow, "showWizardWindow");
            }
            const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            const bool hidden = app != nullptr && app->applicationState() == Qt::ApplicationHidden;
            if (!hidden) {
                const std::shared_ptr<LoginModal> modal =
                    SharedInstances::shared().sharedLoginModal.get();
                loginreport =
                    QStringLiteral("Login Failed for %1")
                        .arg(!refusedName.isEmpty() ? refusedName
                                                    : (modal ? modal->getUserName() : QString()));
                navigation->sendReportToGoogle(QStringLiteral("Login"), loginreport,
                                               QStringLiteral("Login screen"));
                if (SessionFlags::shared().windowTimerRuns()) {
                    ViewCommand::post(QStringLiteral("fireWindowTimer"));
                }
                Alerts::post(Alert::acknowledgement(QStringLiteral(
                    "Invalid Credentials. Please enter valid username and password")));
            }
            if (!accountsJob) {
                navigation->showNotification(QStringLiteral("Authentication"),
                                             QStringLiteral("Failed. Please try again"));
            }
            Logger::log(QStringLiteral("Login Failed :) Please try again."));
        }
        // Told once per job, by name, with the service's own reason, whichever refusal of the
        // account it was.
        JobFailure::tell(JobFailure::Request::GenerateId, JobFailure::Answer::Refusal,
                         AuthReply::shared().message.get());
        flags.loginFailureCount.fetch_add(1);
        // The signed-in account itself was refused (its password changed or expired during the
        // session): the session ends whole, as a sign-out ends it, so the next sign-in starts a
        // session of its own and nothing of this one (user id, session token) is left behind.
        const bool signedInAccountRefused =
            !userSessionValue.isEmpty() &&
            (accountsJob ? owner.userName() == userSessionValue : refusedName == userSessionValue);
        if (signedInAccountRefused) {
            Logger::log(QStringLiteral("LoginUtil:: the signed-in account %1 was refused; its "
                                       "session ends")
                            .arg(userSessionValue));
            SignInSession::end();
            SharedInstances::shared().forgetSignIn();
        }
        // A refused sign-in of another name leaves an account signed in alone: it was not
        // refused.
        AuthHandOffs::call(AuthHandOffs::shared().clearReadyForPrintArray,
                           "clearReadyForPrintArray");
        flags.changeSchool.set(QString());
        flags.statusLogin.set(QString());
        DatabaseController store;
        JobPipeline::track(store, QStringLiteral("FAILED"), QStringLiteral("WS1_AUTH_RES_FAILED"),
                           QStringLiteral("50"));
        if (flags.guestUploadActive.isYes() || owner.kind() == JobOwner::Kind::Guest) {
            // The guest account was refused: the guest's job fails on its page. Put back to
            // waiting, it would be printed for whoever signs in next.
            job.guestJobStatus.set(QStringLiteral("FAILED"));
            NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
        } else if (!accountsJob && QFileInfo::exists(job.currentFilePath.get())) {
            // Every job of a refused sign-in waits again, not only the first: one left failed
            // and taken would be nobody's, and the next person's sign-in would print it. Put
            // back after its refusal row: it waits for the next sign-in and is not a failed job,
            // which the retry would take as well.
            OwnerRoads::giveBack(job.currentUuid.get(), owner);
        }
    } else if (AuthReply::shared().valid.get() == QLatin1String("false")) {
        UserDefaults::remove(QStringLiteral("typeAD"));
        AuthHandOffs::call(AuthHandOffs::shared().signinPanel, "signinPanel");
        ViewCommand::post(QStringLiteral("enableTheViewLoginFailed"));
    }

    if (plistText(model, "pcTypeSession") == QLatin1String("LABUSER") &&
        model.plistValue(QStringLiteral("enableGuestSession")).toInt() == 1) {
        ViewCommand::post(QStringLiteral("enableGuest"));
    }
}

void LoginUtil::loggedShowStatusbar(const QString& userId) {
    ScopedTrace trace("LoginUtil", "loggedShowStatusbar");
    AuthHandOffs::call(AuthHandOffs::shared().loggedShowStatusbar, "loggedShowStatusbar", *this,
                       userId);
}
