/*
 * Runs the guest print page. It finds and takes a waiting job, checks its paper size for the
 * printer type, switches to the guest account, hands the job to the pipeline and follows its
 * progress through notifications. guestPrint is the entry point. It leads to continuePrinting and
 * goPrint when the job is accepted, and to a refusal that deletes the job when the size is not
 * accepted. When no job file exists, it leaves the page waiting with guestPrintPending set.
 * jobUuid_ and jobPath_ hold the job between these steps and change through setJob. Upload
 * observers live from observeUpload until stopObservingUpload, and a COMPLETED status shows the
 * release code after a second.
 */
#include "client/session/GuestView.h"

#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/PaperSizeRules.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/service/GuestAccount.h"
#include "client/shell/PageParts.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobOwner.h"
#include "client/state/JobSettings.h"
#include "client/state/SessionFlags.h"
#include "client/state/SetupChoices.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

// Creates a centred text label and sets whether it starts hidden.
QLabel* statusText(QWidget* page, const char* outlet, const QRect& frame, const QString& text,
                   bool hidden) {
    QLabel* label = PageParts::text(page, outlet, frame, text, Qt::AlignCenter);
    label->setHidden(hidden);
    return label;
}

} // namespace

GuestView::GuestView(QWidget* parent) : LinkedView(QStringLiteral("guestPrintingScreen"), parent) {
    PageParts::background(this, "guestBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Guest printing"));
    // Waiting for the job.
    statusText(this, "waitLabel", {70, 290, 460, 28},
               QStringLiteral("Print your document now, choosing the Quor printer."), false);
    statusText(this, "guestLogLabel", {70, 250, 460, 28},
               QStringLiteral("Waiting for your print job"), false);
    // The job on its way.
    statusText(this, "fileName", {70, 240, 460, 28}, QString(), false);
    // The progress bar and its percentage label start hidden; at first only the waiting texts, the
    // empty file name and the Back button show.
    auto* progress = new ProgressIndicator(this);
    progress->setObjectName(QStringLiteral("guestPrintProcess"));
    BottomLeftFrames::setFrame(progress, {110, 200, 330, 20});
    progress->hide();
    statusText(this, "ProcessStatusPercent", {450, 198, 60, 24}, QString(), true);

    auto* back =
        PageParts::button(this, "guestCancelBut", PageParts::kBackButton, QStringLiteral("Back"));
    PageParts::onPress(back, [this] { cancelGuestPrint(); });
    // While the job runs the same place leads back to the login page; the job goes on.
    auto* leave = PageParts::button(this, "cancelPrintButton", PageParts::kBackButton,
                                    QStringLiteral("Back"));
    // Both Back buttons run cancelGuestPrint, which stops observing and resets the guest flags but
    // leaves the submitted job, jobUuid_ and jobPath_ as they are.
    leave->hide();
    PageParts::onPress(leave, [this] { cancelGuestPrint(); });
    auto* cancelPrint = PageParts::button(this, "cancelThePrint", PageParts::kNextButton,
                                          QStringLiteral("Cancel Print"));
    cancelPrint->hide();
    // Only emits a signal; the cancelling itself happens wherever cancelPrintRequested is
    // connected.
    PageParts::onPress(cancelPrint, [this] { emit cancelPrintRequested(); });
    auto* retry =
        PageParts::button(this, "retryGuestPrint", {245, 120, 110, 34}, QStringLiteral("Retry"));
    retry->hide();
    // Retry reruns guestPrint, and a job still held in jobUuid_ is reused instead of searching
    // again.
    PageParts::onPress(retry, [this] { guestPrint(); });

    PageParts::describe(back, QString(),
                        QStringLiteral("This button will navigate to the login screen"));
    PageParts::describe(leave, QString(),
                        QStringLiteral("This button will navigate to the login screen"));
    PageParts::describe(progress, QStringLiteral("Upload percentage"), QString());
    PageParts::describe(cancelPrint, QString(),
                        QStringLiteral("This button is used to cancel the print"));
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("guestBgImage")));
}

// Each of these three accessors looks its widget up by object name on every call and gives nullptr
// if the name is missing.
QAbstractButton* GuestView::guestViewCancelButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("guestCancelBut"));
}

ProgressIndicator* GuestView::guestProgressIndicator() const {
    return findChild<ProgressIndicator*>(QStringLiteral("guestPrintProcess"));
}

QAbstractButton* GuestView::guestCancelPrint() const {
    return findChild<QAbstractButton*>(QStringLiteral("cancelThePrint"));
}

void GuestView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    pageDrawn(event, QStringLiteral("Guest Print Screen"),
              &SetupChoices::shared().guestViewFocusSet, guestViewCancelButton());
}

void GuestView::observeUpload() {
    // Each call assigns new observers over the ones held, and stopObservingUpload replaces both
    // with empty ones; guestPrint calls this on every attempt, Retry included.
    uploadChange_ =
        NotificationObserver(QStringLiteral("uploadChange"),
                             [this](const QString&, const QVariantMap&) { makeUploadChange(); });
    uploadNotify_ =
        NotificationObserver(QStringLiteral("uploadNotify"),
                             [this](const QString&, const QVariantMap&) { makeUploadNotify(); });
}

void GuestView::stopObservingUpload() {
    uploadChange_ = NotificationObserver();
    uploadNotify_ = NotificationObserver();
}

void GuestView::guestPrint() {
    ScopedTrace trace("GuestView", "guestPrint");
    // The window timer is invalidated only when it is running.
    if (SessionFlags::shared().windowTimerRuns()) {
        ViewCommand::post(QStringLiteral("invalidateWindowTimer"));
    }
    // Cleared on every attempt before any job is submitted.
    CurrentJob::shared().cancelUpload.setNo();
    ViewCommand::post(QStringLiteral("hideTimer"));
    // The observers are in place before goPrint submits the job, and they stay in place on the
    // waiting path below.
    observeUpload();
    // The search runs only when no job is held; a job held from an earlier attempt is tried again.
    if (jobUuid_.isEmpty()) {
        // A job waiting for nobody is taken for the guest; a job taken by anyone else is not.
        DatabaseController store;
        const std::vector<FileDetail> waiting =
            store.fetchFileDetailsWithStatusIn(QStringLiteral("N"));
        // Rows are tried from the last one returned back to the first. The loop stops at the first
        // row takeJob accepts; if none is accepted, jobUuid_ and jobPath_ stay empty.
        for (auto row = waiting.rbegin(); row != waiting.rend(); ++row) {
            // A job kept for a named sign-in is not the guest's.
            if (store.takeJob(row->uuid, JobOwner::guest(SignInSession::current()))) {
                setJob(row->uuid, row->file_path);
                break;
            }
        }
    }
    const QString path = jobPath_;
    // QFileInfo::isFile is false both for a missing path and for a directory, and either case
    // takes the waiting path.
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        PrinterDeterminationController::sharedInstanceBackground().determinePrinter(path);
        // printerType is read after determinePrinter has been given the path.
        const QString printerType = JobSettings::shared().printerType.get();
        // Exact matches only; any other type prints without a paper check, and the log line is
        // written after continuePrinting returns.
        if (printerType == QLatin1String("R450")) {
            checkingR450Papersize();
        } else if (printerType == QLatin1String("PDF")) {
            checkingPdfPapersize();
        } else {
            continuePrinting();
            Logger::log(QStringLiteral("No driver found"));
        }
        return;
    }
    // No job yet: the page waits, and the poll starts the print when one arrives.
    SessionFlags::shared().guestPrintPending.setYes();
    ViewCommand::post(QStringLiteral("hideGuestPrintViews"));
    NotificationCenter::defaultCenter().post(QStringLiteral("guestPrintToSuccessScreen"));
}

void GuestView::checkingR450Papersize() {
    ScopedTrace trace("GuestView", "checkingR450Papersize");
    // An accepted size goes straight on. A refused one deletes the job's rows and spool file and
    // clears the held job; unlike stopPrintingProcess, it leaves guestPrintPending and the
    // metadata document as they are.
    if (PaperSizeRules::r450Accepts(JobSettings::shared().defPageSize.get())) {
        continuePrinting();
        return;
    }
    stopObservingUpload();
    PaperSizeRules::deleteRefusedJobRows(jobUuid_);
    PaperSizeRules::removeSpoolFile(jobPath_);
    setJob(QString(), QString());
    Alerts::post(Alert::acknowledgement(PaperSizeRules::r450RefusalText()));
}

void GuestView::checkingPdfPapersize() {
    ScopedTrace trace("GuestView", "checkingPdfPapersize");
    const QString defPageSize = JobSettings::shared().defPageSize.get();
    // Two checks: the size must first pass pdfAccepts, then the school's allowed list if there is
    // one.
    if (!PaperSizeRules::pdfAccepts(defPageSize)) {
        stopPrintingProcess(PaperSizeRules::pdfRefusalText());
        return;
    }
    const std::optional<QString> allowed = PaperSizeRules::schoolAllowedSizes();
    // With no allowed list at all, the case is logged and printing continues unchecked.
    if (!allowed) {
        Logger::log(QStringLiteral("GuestView:: checkingPdfPapersize: allowedPaperSize is nil"));
        continuePrinting();
        return;
    }
    if (PaperSizeRules::pdfAllowedAccepts(defPageSize, *allowed)) {
        continuePrinting();
    } else {
        stopPrintingProcess(PaperSizeRules::pdfAllowedRefusalText(*allowed));
    }
}

void GuestView::stopPrintingProcess(const QString& message) {
    ScopedTrace trace("GuestView", "stopPrintingProcess");
    stopObservingUpload();
    // The next job printed starts the guest print again.
    SessionFlags::shared().guestPrintPending.setYes();
    // The rows, spool file and metadata are removed while the job is still held; setJob then
    // clears it.
    const QString path = jobPath_;
    PaperSizeRules::deleteRefusedJobRows(jobUuid_);
    PaperSizeRules::removeSpoolFile(path);
    PaperSizeRules::removeMetadataDocument(path);
    setJob(QString(), QString());
    Alerts::post(Alert::acknowledgement(message));
}

void GuestView::continuePrinting() {
    ScopedTrace trace("GuestView", "continuePrinting");
    SessionFlags& flags = SessionFlags::shared();
    CurrentJob& job = CurrentJob::shared();
    flags.guestPrintPending.setNo();
    // Lower-case "processing" matches neither status that guestPrintNavigation acts on, so an
    // uploadNotify that arrives before the job ends changes nothing.
    job.guestJobStatus.set(QStringLiteral("processing"));
    ViewCommand::post(QStringLiteral("displayGuestPrintViews"));
    // The retry count starts again at 0 for each accepted job.
    guestPrintTry = 0;
    flags.guestSession.setYes();
    flags.guestUploadActive.setYes();
    flags.changeSchool.setNo();
    // The guest account's credentials go into BundleConfig before goPrint, because the submitted
    // task reads username and userPassword from there when it runs, not when it is submitted.
    BundleConfig::shared().username.set(GuestAccount::email());
    BundleConfig::shared().userPassword.set(GuestAccount::password());
    const QString docName = JobSettings::shared().docName.get();
    PipelineHost::shared()->showNotification(QStringLiteral("Processing"), docName);
    NotificationCenter::defaultCenter().post(QStringLiteral("guestPrintToSuccessScreen"));
    // goPrint returns once the job is submitted, so the report below goes out while the job may
    // still be running.
    goPrint();
    PipelineHost::shared()->sendReportToGoogle(
        QStringLiteral("Guest Print"), QStringLiteral("Processing %1 in guest print").arg(docName),
        QStringLiteral("Guest screen"));
}

void GuestView::goPrint() {
    ScopedTrace trace("GuestView", "goPrint");
    const QString uuid = jobUuid_;
    // owner is built once and copied into the task, so the task records the same sign-in session
    // that took the job.
    const JobOwner owner = JobOwner::guest(SignInSession::current());
    // Taken by this print: neither a sign-in nor the lab hold may take the job as well.
    if (!uuid.isEmpty()) {
        // The result of takeJob is not checked; the job is submitted either way.
        DatabaseController().takeJob(uuid, owner);
    }
    // The page does not wait: the job reports its way through "uploadChange" and
    // "uploadNotify".
    PipelineExecutor::shared().submitJob(uuid, jobPath_, QStringLiteral("guest print"), [owner] {
        // The owner is recorded for the work first, and only then is the end of the in-flight work
        // checked.
        JobOwner::setForWorkInFlight(owner);
        if (SignInSession::workInFlightEnded()) {
            // Cancelled on its page before its turn.
            return;
        }
        const BundleConfig& config = BundleConfig::shared();
        // Credentials are fetched from BundleConfig at run time, so a change made after submission
        // but before the task runs is the one used.
        LoginController().ws1Auth(config.username.get(), config.userPassword.get());
    });
}

// Both fields change together; passing two empty strings clears the held job, so the next
// guestPrint searches the waiting rows again.
void GuestView::setJob(const QString& uuid, const QString& path) {
    jobUuid_ = uuid;
    jobPath_ = path;
}

// The notification's payload is ignored; only the percentage command is posted.
void GuestView::makeUploadChange() {
    ViewCommand::post(QStringLiteral("setUploadPercent"));
}

void GuestView::makeUploadNotify() {
    guestPrintNavigation();
}

void GuestView::guestPrintNavigation() {
    ScopedTrace trace("GuestView", "guestPrintNavigation");
    // Matched exactly and in upper case; any other status, including the "processing" set by
    // continuePrinting, does nothing.
    const QString status = CurrentJob::shared().guestJobStatus.get();
    if (status == QLatin1String("COMPLETED")) {
        ViewCommand::post(QStringLiteral("setCompleteStatus"));
        // The page is held through QPointer and checked before the timer starts and again when it
        // fires, since the page may be deleted in either gap.
        QPointer<GuestView> self(this);
        MainThread::post([self] {
            if (self) {
                // showReleaseCode runs one second after the main-thread task runs, not one second
                // after the status arrived.
                ClockTimer::singleShot(std::chrono::seconds(1), self, [self] {
                    if (self) {
                        self->showReleaseCode();
                    }
                });
            }
        });
    } else if (status == QLatin1String("FAILED")) {
        ViewCommand::post(QStringLiteral("setFailedStatus"));
        // The observers belong to the main thread, where the page's actions change them too.
        QPointer<GuestView> self(this);
        MainThread::post([self] {
            if (self) {
                // Only the notify observer is dropped. uploadChange stays until
                // stopObservingUpload, and Retry registers both again through observeUpload.
                self->uploadNotify_ = NotificationObserver();
            }
        });
    }
}

void GuestView::showReleaseCode() {
    ScopedTrace trace("GuestView", "showReleaseCode");
    // Observers are dropped first, so no later upload notification reaches the page after it has
    // moved on.
    stopObservingUpload();
    NotificationCenter::defaultCenter().post(QStringLiteral("guestPrintToNextScreen"));
    SetupChoices::shared().guestViewFocusSet = 0;
    SessionFlags& flags = SessionFlags::shared();
    flags.guestPrintPending.setNo();
    flags.guestPrintStarted.setNo();
    flags.guestUploadActive.setNo();
    // guestReturnToLogin is the only flag set to yes here; the three guest-print flags go back to
    // no.
    flags.guestReturnToLogin.setYes();
    PipelineHost::shared()->sendReportToGoogle(QStringLiteral("Guest Print"),
                                               QStringLiteral("Quor code generated for guest"),
                                               QStringLiteral("Guest screen"));
}

void GuestView::cancelGuestPrint() {
    ScopedTrace trace("GuestView", "cancelGuestPrint");
    ViewCommand::post(QStringLiteral("enableGuestPrint"));
    stopObservingUpload();
    SessionFlags& flags = SessionFlags::shared();
    // Unlike showReleaseCode, this leaves guestReturnToLogin alone and resets loginViewDrawn to 0
    // instead.
    flags.guestPrintPending.setNo();
    flags.guestPrintStarted.setNo();
    flags.guestUploadActive.setNo();
    NotificationCenter::defaultCenter().post(QStringLiteral("guestPrintingViewToLoginView"));
    flags.loginViewDrawn = 0;
    SetupChoices::shared().guestViewFocusSet = 0;
}
