// The actions of the panel's job rows, links and buttons, and of its preferences popover.

#include "client/app/MailController.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/OwnerRoads.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/service/ServiceWebPages.h"
#include "client/service/StoredPassword.h"
#include "client/shell/panel/MessagePopover.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelController.h"

#include "client/pipeline/JobPipeline.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/ClientState.h"
#include "client/state/JobCancel.h"
#include "client/state/JobRetryWatch.h"
#include "client/store/DatabaseController.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr const char* kClass = "PanelController";

// The row a button belongs to rides on it, as the button's alternate title and identifier did.
QString alternateTitle(const QAbstractButton* button) {
    return button != nullptr ? button->property("alternateTitle").toString() : QString();
}

QString identifier(const QAbstractButton* button) {
    return button != nullptr ? button->property("identifier").toString() : QString();
}

void notify(const QString& title, const QString& text) {
    PipelineHost::shared()->showNotification(title, text);
}

// The row's document, as its buttons carry it.
QString documentOf(const QAbstractButton* button) {
    return button != nullptr ? button->property("documentName").toString() : QString();
}

// Another process holds the job store: what the student asked for did not happen.
void tellStoreUnavailable(const QString& title, const QString& document, const QString& undone) {
    notify(title, QStringLiteral("%1 is not %2: Quor could not reach its list of jobs just now. "
                                 "Try again in a moment.")
                      .arg(document.isEmpty() ? QStringLiteral("Your print job")
                                              : QStringLiteral("\u201c%1\u201d").arg(document),
                           undone));
}

// Asks before a job is thrown away; only "Yes" goes on.
bool userConfirms(const QString& question, const QString& informative = QString()) {
    Alert alert;
    alert.messageText = question;
    alert.informativeText = informative;
    alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    return Alerts::runModal(alert) == 0;
}

} // namespace

void PanelController::copyPrintBoard(QAbstractButton* sender) {
    ScopedTrace trace(kClass, "copyPrintBoard");
    if (sender != nullptr) {
        sender->setEnabled(false);
    }
    SessionFlags::shared().changeSchool.setNo();
    if (writeToPasteBoard(alternateTitle(sender))) {
        Logger::log(QStringLiteral("QuorCode Copied"));
    }
    if (sender != nullptr) {
        sender->setEnabled(true);
    }
}

bool PanelController::writeToPasteBoard(const QString& stringToWrite) {
    ScopedTrace trace(kClass, "writeToPasteBoard");
    trace.log(QStringLiteral("Inputs -> stringToWrite:%1").arg(stringToWrite));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    clipboard->setText(stringToWrite);
    return clipboard->text() == stringToWrite;
}

void PanelController::deleteDocuments(QAbstractButton* sender) {
    ScopedTrace trace(kClass, "deleteDocuments");
    SessionFlags::shared().changeSchool.setNo();
    const QString uuid = alternateTitle(sender);
    const QString description = sender != nullptr ? sender->toolTip() : QString();
    Logger::log(QStringLiteral("Delete uuid %1 %2").arg(uuid, description));
    // A ready-to-print row is the service's job and has no uuid here: nothing on this computer
    // can delete it, so the user is told so rather than asked.
    if (uuid.isEmpty()) {
        trace.log(QStringLiteral("a ready-to-print job stays with the service"));
        Alerts::runModal(Alert::acknowledgement(
            QStringLiteral("This print job cannot be deleted here. \n %1").arg(description),
            QStringLiteral("It is already with the print service, ready to print. A job that "
                           "you do not release at a print station is not printed.")));
        return;
    }
    if (!userConfirms(
            QStringLiteral("Are you sure you want to delete this file? \n %1").arg(description))) {
        return;
    }
    // The store may be held locked by another process: the window does not wait for it.
    using JobDeletion = DatabaseController::JobDeletion;
    const QString storeFile = DatabaseController().storeFile();
    WindowStoreReads::read<JobDeletion>(
        this,
        [storeFile, uuid] {
            const JobDeletion deletion = DatabaseController(storeFile).deleteJobIf(uuid, {});
            if (deletion == JobDeletion::Deleted) {
                JobRoad::reportAbandonedSoon();
            }
            return deletion;
        },
        [document = documentOf(sender)](JobDeletion deletion) {
            if (deletion == JobDeletion::StoreUnavailable) {
                tellStoreUnavailable(QStringLiteral("File not deleted"), document,
                                     QStringLiteral("deleted"));
                return;
            }
            if (deletion == JobDeletion::Kept) {
                Logger::log(QStringLiteral("PanelController:: deleteDocuments: no job of this "
                                           "row was deleted"));
                return;
            }
            notify(QStringLiteral("Notification"), QStringLiteral("File deleted successfully"));
        });
}

void PanelController::cancelPrinting(QAbstractButton* sender) {
    ScopedTrace trace(kClass, "cancelPrinting");
    SessionFlags::shared().changeSchool.setNo();
    const QString uuid = alternateTitle(sender);
    trace.log(QStringLiteral("uuid - %1").arg(uuid));
    // The question names the document: a student with several jobs on their way must know
    // which one the answer cancels.
    const QString document = documentOf(sender);
    if (!userConfirms(QStringLiteral("Are you sure you want to cancel this print?"),
                      document.isEmpty()
                          ? QString()
                          : QStringLiteral("\u201c%1\u201d will not be printed.").arg(document))) {
        return;
    }
    // The store's calls run on the window's store thread, in order: the list is read again
    // after the job's rows went. The cancel is in the store before the running upload hears of
    // it: stopped first, the job would fail and be left for the retry of unfinished jobs.
    using JobDeletion = DatabaseController::JobDeletion;
    const QString storeFile = DatabaseController().storeFile();
    // Whether the cancelled job was the one in flight: that one is told by its own road, where
    // the cancel stops it; any other is told here, or nothing would say what became of it.
    using Outcome = std::pair<JobDeletion, bool>;
    WindowStoreReads::read<Outcome>(
        this,
        [storeFile, uuid]() -> Outcome {
            // Whether the job is still on its way is read with its delete, in one transaction:
            // a store another process holds leaves the job as it is, going on.
            const JobDeletion deletion =
                DatabaseController(storeFile).deleteJobIf(uuid, [&uuid](const FileDetail& row) {
                    // A job the client retries on its own is still on its way, though its last
                    // try left it failed.
                    return row.file_status == QLatin1String("PROCESSING") ||
                           (JobRetryWatch::isRetrying(uuid) &&
                            row.file_status != QLatin1String("COMPLETED"));
                });
            if (deletion != JobDeletion::Deleted) {
                return {deletion, false};
            }
            // The row went first: a cancel seen by the upload finds it gone, and nothing
            // automatic can take the job again.
            JobRetryWatch::forget(uuid);
            // Only the clicked job's upload stops: a row that is not the job in flight is only
            // removed.
            const bool inFlight = CurrentJob::shared().currentUuid.get() == uuid;
            if (inFlight) {
                JobCancel::request(uuid);
            }
            JobRoad::reportAbandonedSoon();
            return {deletion, inFlight};
        },
        [this, document](const Outcome& outcome) {
            const auto [deletion, inFlight] = outcome;
            if (deletion == JobDeletion::StoreUnavailable) {
                tellStoreUnavailable(QStringLiteral("Print not canceled"), document,
                                     QStringLiteral("canceled"));
                return;
            }
            if (deletion == JobDeletion::Kept) {
                notify(QStringLiteral("Print uploaded"),
                       QStringLiteral("Your print job has already completed"));
                return;
            }
            if (!inFlight) {
                notify(QStringLiteral("Print canceled"), JobPipeline::canceledText({document}));
            }
            fetchFileArray();
        });
}

void PanelController::retryUpload(QAbstractButton* sender) {
    ScopedTrace trace(kClass, "retryUpload");
    SessionFlags& flags = SessionFlags::shared();
    flags.changeSchool.setNo();
    flags.loginFailureCount = 0;
    flags.networkAlertCount = 0;
    if (sender != nullptr) {
        sender->setEnabled(false);
    }
    const QString uuid = alternateTitle(sender);
    const QString path = identifier(sender);
    Logger::log(QStringLiteral("Retry uniqueid%1").arg(uuid));
    Logger::log(QStringLiteral("Retry filepath%1").arg(path));
    // The user asked for this try: its failure is told again.
    JobRetryWatch::forget(uuid);
    // The job takes its turn on the pipeline's thread like every other job; that thread makes
    // it the job in flight (CurrentJob's uuid and path) when it starts, so a job running
    // meanwhile keeps its own. A job already queued or running is not queued again. The Retry
    // is the session's that pressed it, and the job runs under its own owner.
    const auto submitRetry = [uuid, path, session = SignInSession::current()] {
        PipelineExecutor::shared().submitJob(
            uuid, path, QStringLiteral("panel retry"), [uuid, session] {
                JobOwner::setForWorkInFlight(OwnerRoads::forRetry(uuid, session));
                if (SignInSession::ended(session)) {
                    return;
                }
                retryOperation();
            });
    };
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        submitRetry();
        return;
    }
    // The spool file is gone. A job already on the print server does not need it: it goes on
    // from its recorded road to its registration. Any other has nothing left to send.
    enum class Without { Deleted, GoesOn, Unread };
    const QString storeFile = DatabaseController().storeFile();
    const std::int64_t fileId = AuthReply::shared().fileId.load();
    WindowStoreReads::read<Without>(
        this,
        [storeFile, fileId, uuid] {
            DatabaseController store(storeFile);
            std::optional<JobRoadRecord> road;
            if (!store.readJobRoad(uuid, road)) {
                return Without::Unread;
            }
            if (road && road->fileId > 0 && road->step >= JobRoadRecord::Step::Uploaded) {
                return Without::GoesOn;
            }
            store.deleteRecord(fileId, uuid);
            JobRoad::reportAbandonedSoon();
            return Without::Deleted;
        },
        [submitRetry](Without without) {
            if (without == Without::GoesOn) {
                submitRetry();
            } else if (without == Without::Deleted) {
                Logger::log(QStringLiteral("Record deleted from Sqlite"));
            } else {
                Logger::log(QStringLiteral("PanelController:: retryUpload: the job store could "
                                           "not be read; the job is left as it is"));
            }
        });
}

void PanelController::retryOperation() {
    ScopedTrace trace(kClass, "retryOperation");
    const JobOwner given = JobOwner::forWorkInFlight();
    JobOwner owner = given;
    if (!owner.isPerson()) {
        // Called without its road's owner: the job's own, for this retry only.
        owner =
            OwnerRoads::forRetry(CurrentJob::shared().currentUuid.get(), SignInSession::current());
    }
    JobOwner::setForWorkInFlight(owner);
    // The user's Retry reopens a job whose failure was told as theirs to act on.
    DatabaseController().reopenForUsersRetry(CurrentJob::shared().currentUuid.get());
    const QString userName = owner.userName();
    const QString password = OwnerRoads::password(owner);
    LoginController login;
    PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
        CurrentJob::shared().currentFilePath.get());
    // A spool file that holds no job is told as a print that failed, never sent. A job that has
    // its file id goes on from where it stopped.
    if (JobRoad::spoolFileHoldsAJob() && !JobRoad::resume(CurrentJob::shared().currentUuid.get())) {
        login.ws1Auth(userName, password);
    }
    JobOwner::setForWorkInFlight(given);
}

void PanelController::validate(QAbstractButton* sender) {
    ScopedTrace trace(kClass, "validate");
    QAbstractButton* anchor = sender;
    QTimer::singleShot(0, this, [this, anchor] {
        if (anchor == nullptr) {
            return;
        }
        MessagePopover::showRelativeToRect(
            anchor->geometry(), anchor->parentWidget(), MessagePopover::Edge::MinY,
            QStringLiteral("QUOR-Uploader app"), 500.0, {this, delegate_});
    });
}

void PanelController::synching(QAbstractButton* sender) {
    ScopedTrace trace(kClass, "synching");
    SessionFlags& flags = SessionFlags::shared();
    flags.loginFailureCount = 0;
    flags.changeSchool.setNo();
    if (sender != nullptr) {
        sender->setEnabled(false);
    }
    PipelineHost::shared()->syncing();
}

void PanelController::submitCrash() {
    ScopedTrace trace(kClass, "submitCrash");
    MainThread::run([this] { logClearance(); });
    MailController().sendMailwithLog(
        BundleConfig::shared().username.get(),
        QString::asprintf("%lld", static_cast<long long>(AuthReply::shared().fileId.load())),
        QStringLiteral("60"), QString(), QString());
}

void PanelController::logClearance() {
    ScopedTrace trace(kClass, "logClearance");
    if (delegate_ != nullptr) {
        delegate_->clearLogFiles();
    }
}

void PanelController::callQuor() {
    ScopedTrace trace(kClass, "callQuor");
    UrlOpener::open(ServiceWebPages::supportSite());
}

void PanelController::gotoQUOR() {
    ScopedTrace trace(kClass, "gotoQUOR");
    ServiceWebPages::open(QString());
}

void PanelController::gotoQuorRegister() {
    ScopedTrace trace(kClass, "gotoQuorRegister");
    ServiceWebPages::open(QStringLiteral("/login"));
}

void PanelController::gotoQuorForgotPassword() {
    ScopedTrace trace(kClass, "gotoQuorForgotPassword");
    ServiceWebPages::open(QStringLiteral("/user/forgot-password"));
}

void PanelController::gotoQUORDownload() {
    ScopedTrace trace(kClass, "gotoQUORDownload");
    ServiceWebPages::open(QStringLiteral("/software/"));
}

void PanelController::changeSchool() {
    ScopedTrace trace(kClass, "changeSchool");
    SessionFlags::shared().changeSchool.setYes();
    Panel* panel = window();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void PanelController::closeDemoPanel() {
    ScopedTrace trace(kClass, "closeDemoPanel");
    setHasActivePanel(false);
    SessionFlags::shared().panelPreviewActive.setNo();
    closePanel();
}

void PanelController::openShibPopup() {
    ScopedTrace trace(kClass, "openShibPopup");
    SessionFlags::shared().relaunchAtNextPoll.setYes();
}

void PanelController::quitAction() {
    ScopedTrace trace(kClass, "quitAction");
    if (delegate_ != nullptr) {
        delegate_->terminate();
    }
}

void PanelController::runSearch() {
    ScopedTrace trace(kClass, "runSearch");
    if (searchField_ == nullptr || textField_ == nullptr) {
        return;
    }
    const QString text = searchField_->text();
    textField_->setText(
        text.isEmpty() ? QString() : QStringLiteral("Search for \u2018%1\u2019\u2026").arg(text));
}
