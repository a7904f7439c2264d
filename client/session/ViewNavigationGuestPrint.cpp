// The guest print's hand-offs to the guest print page, and its cancel.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/PaperSizeRules.h"
#include "client/session/GuestView.h"
#include "client/session/InitialView.h"
#include "client/session/LoginOutlets.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/state/JobCancel.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"

#include <QAbstractButton>

namespace {

// The first button of the question.
constexpr int kYes = 0;

} // namespace

GuestView* ViewNavigation::guestPrintPage() const {
    auto* window = qobject_cast<WizardWindow*>(wizardWindow_.data());
    return window != nullptr
               ? qobject_cast<GuestView*>(window->page(QStringLiteral("guestPrintingScreen")))
               : nullptr;
}

void ViewNavigation::connectGuestPrintActions(WizardWindow* window) {
    if (auto* start = window->findChild<QAbstractButton*>(QStringLiteral("guestPrinting"))) {
        connect(start, &QAbstractButton::clicked, this, [this] { guestPrint(); });
    }
    if (GuestView* page = guestPrintPage()) {
        connect(page, &GuestView::cancelPrintRequested, this, [this] { cancelThisPrints(); });
    }
    if (auto* success =
            qobject_cast<InitialView*>(window->page(QStringLiteral("guestSuccessMessageScreen")))) {
        connect(success, &InitialView::relaunchRequested, this,
                [this](double seconds) { relaunchAfterDelay(seconds); });
        connect(success, &InitialView::releaseCodeExpired, this,
                [this] { leaveGuestReleaseCode(); });
    }
}

void ViewNavigation::leaveGuestReleaseCode() {
    ScopedTrace trace("ViewNavigation", "leaveGuestReleaseCode");
    SessionFlags& flags = SessionFlags::shared();
    if (!flags.guestReturnToLogin.isYes()) {
        return;
    }
    flags.guestReturnToLogin.setNo();
    flags.guestSession.setNo();
    if (GeneralModel().plistValue(QStringLiteral("schoolTypeSession")).toString() ==
        QLatin1String("SESSION")) {
        backToShibLogin();
    }
    movePage(QStringLiteral("guestSuccessMessageScreen"), QStringLiteral("previousView"), 0.0);
    // Gone from the page too, so nothing can bring it back for the next person.
    onLoginWindow([](LoginOutlets& o) { o.setText("releaseCodeValue", QString()); });
}

void ViewNavigation::guestPrint() {
    guestPrint(QString(), QString());
}

void ViewNavigation::guestPrint(const QString& uuid, const QString& path) {
    ScopedTrace trace("ViewNavigation", "guestPrint");
    MainThread::run([this, uuid, path] {
        if (GuestView* page = guestPrintPage()) {
            if (!uuid.isEmpty() || page->jobUuid().isEmpty()) {
                page->setJob(uuid, path);
            }
            // The login page comes back when the guest's code has gone, for the next person:
            // without a failed sign-in's message or the dots of a password typed before.
            clearLoginPageForNextStudent();
            page->guestPrint();
        } else {
            // Without the window there is no page to show the print on: the job waits for a
            // signed-in user as any other.
            Logger::log(QStringLiteral("ViewNavigation:: guestPrint: no guest print page"));
        }
    });
}

void ViewNavigation::cancelThisPrints() {
    ScopedTrace trace("ViewNavigation", "cancelThisPrints");
    MainThread::run([this] {
        const int answer =
            Alerts::runModal(Alert{QStringLiteral("Cancel print process"),
                                   QStringLiteral("Do you want to cancel your print?"),
                                   {QStringLiteral("Yes"), QStringLiteral("No")}});
        if (answer != kYes) {
            return;
        }
        SessionFlags& flags = SessionFlags::shared();
        CurrentJob& job = CurrentJob::shared();
        flags.loginViewDrawn = 0;
        flags.guestSession.setNo();
        Logger::log(QStringLiteral("ViewNavigation:: cancelThisPrints: Clear print job"));
        // The guest's own job, never whichever job ran last.
        GuestView* page = guestPrintPage();
        const QString uuid =
            page != nullptr && !page->jobUuid().isEmpty() ? page->jobUuid() : job.currentUuid.get();
        const QString path = page != nullptr && !page->jobUuid().isEmpty()
                                 ? page->jobPath()
                                 : job.currentFilePath.get();
        DatabaseController store;
        const auto rows = store.fetchFileDetails(uuid);
        const bool live = !uuid.isEmpty() && !rows.empty() &&
                          rows.front().file_status == QLatin1String("PROCESSING");
        if (!live) {
            showNotification(QStringLiteral("Print uploaded"),
                             QStringLiteral("Your print job has already completed"));
            return;
        }
        // The cancel is in the store before the running job hears of it: a job stopped by it
        // is never left for the retry of unfinished jobs.
        store.deleteDocsId(uuid);
        JobCancel::request(uuid);
        if (page != nullptr) {
            page->setJob(QString(), QString());
        }
        // Its spool file goes too: left there it would be registered again and printed at the
        // next sign-in.
        PaperSizeRules::removeSpoolFile(path);
        PaperSizeRules::removeMetadataDocument(path);
        ViewCommand::post(QStringLiteral("enableGuestPrint"));
        flags.guestPrintPending.setNo();
        flags.guestPrintStarted.setNo();
        flags.guestUploadActive.setNo();
        guestPrintSignout = 1;
        doSignOut();
        movePage(QStringLiteral("guestPrintingScreen"), QStringLiteral("subPrevview"), 0.0);
        if (QWidget* window = wizardWindow()) {
            window->activateWindow();
        }
    });
}
