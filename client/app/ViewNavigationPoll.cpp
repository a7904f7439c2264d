#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/StoredPassword.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/pipeline/intake/SpoolScanner.h"
#include "client/session/WebSignOnView.h"
#include "client/state/ClientState.h"
#include "client/state/RunOnMainQueueWithoutDeadlocking.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoopThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace {

std::atomic<int> pollIntervalMs{3000};

QString userDefault(const char* key) {
    return UserDefaults::string(QString::fromLatin1(key));
}

bool userDefaultPresent(const char* key) {
    return UserDefaults::contains(QString::fromLatin1(key)) &&
           UserDefaults::value(QString::fromLatin1(key)).isValid();
}

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

void ViewNavigation::setPollIntervalForTesting(int milliseconds) {
    pollIntervalMs = milliseconds;
}

int ViewNavigation::pollInterval() {
    return pollIntervalMs.load();
}

std::vector<FileDetail> ViewNavigation::fetchedRecordsArray() const {
    return fetchedRecordsArray_.get();
}

void ViewNavigation::startPollThread() {
    if (pollThread_) {
        return;
    }
    pollThread_ = std::make_unique<RunLoopThread>(QStringLiteral("spool poll"));
    pollThread_->startLoop();
    pollThread_->invoke([this] { doPrintJob(); });
}

void ViewNavigation::stopPollThread() {
    if (pollThread_) {
        pollThread_->stopLoop();
        pollThread_.reset();
    }
    if (syncThread_) {
        // The retry may be handing work to the main thread; keep serving it while waiting.
        while (!syncThread_->wait(5)) {
            if (MainThread::isCurrent()) {
                QCoreApplication::processEvents();
            }
        }
        syncThread_.reset();
    }
}

void ViewNavigation::doPrintJob() {
    Logger::log(QStringLiteral("ViewNavigation:: doPrintJob: starts"));
    // The timer lives on this thread, so every poll and the pipeline it starts run here.
    auto* timer = new QTimer(pollThread_ ? pollThread_->context() : nullptr);
    timer->setInterval(pollInterval());
    QObject::connect(timer, &QTimer::timeout, timer, [this] { startPrintJob(); });
    timer->start();
}

void ViewNavigation::runSessionSchoolViews() {
    displaySessionViews();
    const QString pcType = plistText("pcTypeSession");
    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: pcTypeSession - %1").arg(pcType));
    if (pcType == QLatin1String("LABUSER")) {
        const int enableGuest =
            GeneralModel().plistValue(QStringLiteral("enableGuestSession")).toInt();
        UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(enableGuest));
        displayLabUserViewStartOPeration();
        const QString labUserType = plistText("LabUserType");
        if (labUserType == QLatin1String("AD")) {
            hideGuestPrinting();
        } else if (enableGuest == 1) {
            showGuestPrinting();
        }
    } else {
        hideGuestPrinting();
    }
    SessionFlags& flags = SessionFlags::shared();
    if (QTimer* reload = flags.webReloadTimer.get()) {
        reload->stop();
    }
    flags.webReloadTimer.set(nullptr);
    showProgressBar();
    WebSignOnView::removeCachedResponses();
    flags.webLoginLoaded = 0;
    bringWindowForward();
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           GeneralModel().plistValue(QStringLiteral("schoolShibUrlSession")));
    displayWebView();
}

void ViewNavigation::startPrintJob() {
    // The pipeline's waits spin this thread's event loop, which also carries the poll timer:
    // a poll that comes due meanwhile is skipped rather than run inside the first.
    if (pollRunning_.exchange(true)) {
        return;
    }
    struct Reset {
        std::atomic<bool>& flag;
        ~Reset() { flag = false; }
    } reset{pollRunning_};
    const QDateTime pollStart = Clock::now();

    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: starts"));
    Logger::log(QStringLiteral("start print job"));
    DatabaseController store;
    SessionFlags& flags = SessionFlags::shared();
    CurrentJob& job = CurrentJob::shared();

    // 2. Relaunch request and the web sign-on school's views.
    if (flags.relaunchAtNextPoll.isYes()) {
        runOnMainQueueWithoutDeadlocking([this, &flags] {
            flags.relaunchAtNextPoll.setNo();
            bringWindowForward();
            relaunchAfterDelay(0.2);
        });
    }
    const QString schoolType = plistText("schoolTypeSession");
    Logger::log(
        QStringLiteral("ViewNavigation:: startPrintJob: schoolTypeSession - %1").arg(schoolType));
    if (schoolType == QLatin1String("SESSION")) {
        runOnMainQueueWithoutDeadlocking([this] { runSessionSchoolViews(); });
    }

    // 3. Signed in means both stored credentials are present.
    const bool signedIn =
        userDefaultPresent("usernameSession") && userDefaultPresent("passwordSession");

    // 4. Clear-login request.
    if (flags.clearLoginAtNextPoll.isYes()) {
        flags.clearLoginAtNextPoll.setNo();
        runOnMainQueueWithoutDeadlocking([this] {
            emptyUserNameAndPassword();
            bringWindowForward();
        });
    }

    // 5. and 6. The job files of the spool folder, oldest first.
    const QString folder = Folders::spoolFolder(GeneralModel::userName());
    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: path of PS - %1").arg(folder));
    const QList<SpoolScanner::Entry> entries = SpoolScanner::listEntries(folder);
    // The listing and the verdict on stale files are logged only when the folder changed.
    const bool listingChanged = spoolListingLog_.writeIfChanged(entries);
    const QList<SpoolScanner::Entry> jobs = SpoolScanner::jobFiles(entries);

    QStringList processUuids;
    QStringList processPaths;
    QStringList waitingPaths;

    // 7. The newest job file decides whether this poll takes anything.
    bool fresh = false;
    if (!jobs.isEmpty()) {
        const SpoolScanner::Entry& newest = jobs.last();
        const QString path = folder + QLatin1Char('/') + newest.name;
        const double age = SpoolScanner::ageSeconds(Clock::now(), newest.modified);
        const QString modified =
            newest.modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const bool missedWhileBusy =
            previousPollStart_ && age > 2.0 && newest.modified > *previousPollStart_;
        fresh = SpoolScanner::withinAgeWindow(age) || missedWhileBusy;
        if (fresh || listingChanged) {
            Logger::log(QStringLiteral("%1, modified time %2").arg(path, modified));
            Logger::log(QStringLiteral("Seconds difference is - %1").arg(age, 0, 'f', 6));
        }
        if (!fresh && listingChanged) {
            Logger::log(QStringLiteral("Time difference is high. Fail to process the file "));
            Logger::log(QStringLiteral("%1, modified time is %2").arg(path, modified));
            Logger::log(QStringLiteral("Seconds difference is - %1").arg(age, 0, 'f', 6));
            Logger::log(QStringLiteral("ERROR : Clear the PS file in the path ---> %1").arg(path));
        }
    }

    if (fresh) {
        // 8. Register the three newest job files, oldest of them first.
        const qsizetype first = std::max<qsizetype>(0, jobs.size() - 3);
        for (qsizetype i = first; i < jobs.size(); ++i) {
            if (flags.guestUploadActive.isYes()) {
                break;
            }
            const QString path = folder + QLatin1Char('/') + jobs[i].name;
            if (SpoolScanner::kindOf(jobs[i].name) == SpoolScanner::Kind::PdfMetadata) {
                store.addNewFileDetails(path);
                Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: pdf metadata file"));
            } else {
                store.addNewFileDetails(path);
            }
        }

        // 9. Pick-up of every waiting job.
        for (const FileDetail& row : store.fetchFileDetailsWithStatusIn(QStringLiteral("N"))) {
            if (signedIn) {
                processUuids << row.uuid;
                processPaths << row.file_path;
                store.updateStatusIn(row.uuid, QStringLiteral("Y"));
            } else {
                waitingPaths << row.file_path;
            }
        }
    }

    // 10. The hand-over lists of another instance are consumed.
    UserDefaults::remove(QStringLiteral("tableViewDataTextSession"));
    UserDefaults::remove(QStringLiteral("uniqueIdDataSession"));

    // 11. Stay-signed-in prompt after a lab job completed.
    if (flags.labPromptPending.isYes()) {
        flags.labPromptPending.setNo();
        if (GeneralModel().plistValue(QStringLiteral("printPromptSession")).toInt() == 1 &&
            GeneralModel().getPSfile().isEmpty() && store.checkProcessingFile().empty() &&
            checkLogoutScreen.get() == QLatin1String("no")) {
            MainThread::post([this] { showCompleteAlertInDelegate(); });
        }
    }

    if (!processUuids.isEmpty()) {
        // 12. Each job runs its whole pipeline here before the next one.
        const QString userId = userDefault("userIdSession");
        for (qsizetype i = 0; i < processUuids.size(); ++i) {
            job.currentFilePath.set(processPaths[i]);
            job.currentUuid.set(processUuids[i]);
            if (fileExists(processPaths[i])) {
                if (!userId.isEmpty()) {
                    store.updateUUIDUserId(userId, processUuids[i]);
                }
                startOperation();
            } else {
                store.deleteRecord(0, processUuids[i]);
                Logger::log(
                    QStringLiteral("ViewNavigation:: startPrintJob: Record deleted from Sqlite"));
            }
        }
    } else if (!waitingPaths.isEmpty()) {
        // 13.1 A guest print asked for in the login window takes the newest waiting job.
        if (flags.guestPrintPending.isYes()) {
            flags.guestPrintPending.setNo();
            flags.guestPrintStarted.setYes();
            const auto waiting = store.fetchFileDetailsWithStatusIn(QStringLiteral("N"));
            if (!waiting.empty()) {
                job.currentUuid.set(waiting.back().uuid);
                job.currentFilePath.set(waiting.back().file_path);
                store.updateStatusIn(waiting.back().uuid, QStringLiteral("Y"));
            } else {
                job.currentFilePath.set(QStringLiteral(""));
            }
            runOnMainQueueWithoutDeadlocking([this] { guestPrint(); });
        }
        // 13.2 Lab hold.
        const QString pcType = plistText("pcTypeSession");
        Logger::log(
            QStringLiteral("ViewNavigation:: startPrintJob: pcTypeSession - %1").arg(pcType));
        const QString labUserType = plistText("LabUserType");
        const QString newestWaiting = waitingPaths.last();
        if (pcType == QLatin1String("LABUSER") && newestWaiting != job.heldPrintPath.get() &&
            !flags.guestPrintStarted.isYes() && labUserType != QLatin1String("AD")) {
            if (GeneralModel().plistValue(QStringLiteral("LabTimeout")).toInt() != 0) {
                flags.labPrintHeld.setYes();
                job.heldPrintPath.set(newestWaiting);
                MainThread::post([this] { showPrintAlert(); });
            } else {
                Logger::log(
                    QStringLiteral("ViewNavigation:: startPrintJob: session timeout not added"));
            }
        }
        // 13.3
        runOnMainQueueWithoutDeadlocking([this] {
            if (!isWizardWindowVisible()) {
                bringWindowForward();
            }
        });
    }

    // 14. to 16.
    runOnMainQueueWithoutDeadlocking([this] { updateNormalIcon(); });
    if (flags.closeWindowAtNextPoll.isYes()) {
        flags.closeWindowAtNextPoll.setNo();
        runOnMainQueueWithoutDeadlocking([this] { closeWizardWindow(); });
    }
    if (flags.showWindowAtNextPoll.exchange(0) == 1) {
        runOnMainQueueWithoutDeadlocking([this] { bringWindowForward(); });
    }
    previousPollStart_ = pollStart;
    Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: ends"));
}

void ViewNavigation::startOperation() {
    ScopedTrace trace("ViewNavigation", "startOperation");
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
        CurrentJob::shared().currentFilePath.get());
    const QString printerType = JobSettings::shared().printerType.get();
    if (printerType == QLatin1String("R450")) {
        checkingR450Papersize();
    } else if (printerType == QLatin1String("PDF")) {
        checkingPdfPapersize();
    } else {
        // PCL jobs, and jobs whose file could not be opened, have no paper-size gate.
        startPrintProcess();
    }
}

void ViewNavigation::syncing() {
    ScopedTrace trace("ViewNavigation", "syncing");
    if (SessionFlags::shared().guestSession.isYes()) {
        return;
    }
    SessionFlags::shared().networkAlertCount = 0;
    // One retry at a time: a second one would authorise and upload the same jobs again.
    if (syncThread_ && syncThread_->isRunning()) {
        Logger::log(QStringLiteral("ViewNavigation:: syncing: a retry is already running"));
        return;
    }
    syncThread_.reset(QThread::create([this] { doSyncingOperation(); }));
    syncThread_->start();
}

void ViewNavigation::doSyncingOperation() {
    ScopedTrace trace("ViewNavigation", "doSyncingOperation");
    DatabaseController store;
    const std::vector<FileDetail> rows = store.getUnuploadedTrackingDetailsId();
    fetchedRecordsArray_.set(rows);
    CurrentJob& job = CurrentJob::shared();
    for (const FileDetail& row : rows) {
        if (fileExists(row.file_path)) {
            job.currentUuid.set(row.uuid);
            job.currentFilePath.set(row.file_path);
            const QString password = StoredPassword::read();
            PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
                row.file_path);
            showNotification(QStringLiteral("Processing"), JobSettings::shared().docName.get());
            LoginController().ws1Auth(userDefault("usernameSession"), password);
        } else {
            store.deleteRecord(0, row.uuid);
            Logger::log(
                QStringLiteral("ViewNavigation:: doSyncingOperation: Record deleted from Sqlite"));
        }
    }
}
