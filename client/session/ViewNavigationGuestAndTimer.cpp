// Guest print progress and the lab print hold's countdown on the login page, the window's
// close command, and the sign-in failure of a directory user on a lab computer.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/session/WebSignOnView.h"
#include "client/state/ClientState.h"
#include "client/state/RunOnMainQueueWithoutDeadlocking.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/LogQuietSection.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>

namespace {

// The percentage a guest print's progress starts from.
const QString kStartingPercentage = QStringLiteral("10");

// The label is read back after it was set and announced on the focused element, so each change of
// progress is spoken.
void announceText(LoginOutlets& o, const char* name) {
    Announcer::announce(Announcer::focusedElement(o.window()), o.text(name));
}

// The bar turns determinate so that the value sets its position; stopBar turns it indeterminate
// again. A page without the bar is left alone.
void startBar(LoginOutlets& o, double value) {
    if (ProgressIndicator* bar = o.progress("guestPrintProcess")) {
        bar->setIndeterminate(false);
        bar->startAnimation();
        bar->setDoubleValue(value);
    }
}

void stopBar(LoginOutlets& o) {
    if (ProgressIndicator* bar = o.progress("guestPrintProcess")) {
        bar->setIndeterminate(true);
        bar->stopAnimation();
    }
}

// Reads through a new GeneralModel on each call; a missing key gives an empty string.
QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

} // namespace

void ViewNavigation::displayGuestPrintViews() {
    ScopedTrace trace("ViewNavigation", "displayGuestPrintViews");
    // Resets the guest print area to the preparing text and the starting percentage, with the
    // print's cancel controls in view and the waiting controls hidden.
    onLoginWindow([](LoginOutlets& o) {
        o.show(
            {"guestPrintProcess", "cancelPrintButton", "ProcessStatusPercent", "cancelThePrint"});
        o.enable({"guestPrinting"});
        o.hide({"guestLogLabel", "waitLabel", "guestCancelBut"});
        o.setText("fileName", QStringLiteral("Prepare files for print"));
        o.setText("ProcessStatusPercent", kStartingPercentage + QStringLiteral("%"));
        announceText(o, "ProcessStatusPercent");
        o.hide({"retryGuestPrint"});
        o.show({"cancelPrintButton", "guestPrintProcess"});
        // The one constant is both the label's text and the bar's value, e.g. "10" shows "10%" and
        // 10.0.
        startBar(o, kStartingPercentage.toDouble());
    });
}

void ViewNavigation::hideGuestPrintViews() {
    ScopedTrace trace("ViewNavigation", "hideGuestPrintViews");
    onLoginWindow([](LoginOutlets& o) {
        o.hide(
            {"guestPrintProcess", "cancelPrintButton", "ProcessStatusPercent", "cancelThePrint"});
        o.show({"guestLogLabel", "waitLabel", "guestCancelBut"});
    });
}

void ViewNavigation::setUploadPercent() {
    ScopedTrace trace("ViewNavigation", "setUploadPercent");
    // Read once on the calling thread; the lambda keeps a copy, so a later change of uploadPercent
    // does not alter this update.
    const int percent = CurrentJob::shared().uploadPercent.load();
    onLoginWindow([percent](LoginOutlets& o) {
        o.setText("fileName", QStringLiteral("Uploading files for print"));
        o.setText("ProcessStatusPercent", QStringLiteral("%1%").arg(percent));
        announceText(o, "ProcessStatusPercent");
        startBar(o, percent);
    });
}

void ViewNavigation::setCompleteStatus() {
    ScopedTrace trace("ViewNavigation", "setCompleteStatus");
    const QString releaseCode = AuthReply::shared().releaseCode.get();
    onLoginWindow([releaseCode](LoginOutlets& o) {
        // The bar stops at its last value instead of being hidden.
        stopBar(o);
        o.hide({"retryGuestPrint"});
        o.setText("fileName", QStringLiteral("Completed"));
        o.setText("releaseCodeValue", releaseCode);
    });
}

void ViewNavigation::setFailedStatus() {
    ScopedTrace trace("ViewNavigation", "setFailedStatus");
    onLoginWindow([](LoginOutlets& o) {
        stopBar(o);
        o.show({"retryGuestPrint"});
        // The percentage is cleared and the retry button shown, while the stopped bar stays.
        o.setText("ProcessStatusPercent", QString());
        o.setText("fileName", QStringLiteral("Failed"));
    });
}

void ViewNavigation::enableGuestPrint() {
    ScopedTrace trace("ViewNavigation", "enableGuestPrint");
    onLoginWindow([](LoginOutlets& o) { o.enable({"guestPrinting"}); });
}

void ViewNavigation::displayTimerLabel() {
    ScopedTrace trace("ViewNavigation", "displayTimerLabel");
    // The countdown is a sentence in the page's own font: a bare number beside Cancel told
    // nobody what ran out or what would happen then.
    onLoginWindow([](LoginOutlets& o) {
        // The hold is placed before its label and button are shown.
        o.placeLabHold();
        o.show({"timerLabel", "cancelTimerButton"});
    });
}

void ViewNavigation::setTimerValue() {
    ScopedTrace trace("ViewNavigation", "setTimerValue");
    const int seconds = SessionFlags::shared().windowTimerSeconds.load();
    const qsizetype jobs = CurrentJob::shared().heldPrintPaths.get().size();
    // Any count but one or more than one, that is 0 or 1, takes the singular sentence; e.g. 3 held
    // jobs at 42 s give "Sign in to print your 3 jobs." and "They are canceled in 42 s.".
    const QString text =
        jobs > 1
            ? QStringLiteral("Sign in to print your %1 jobs.\nThey are canceled in %2 s.")
                  .arg(jobs)
                  .arg(seconds)
            : QStringLiteral("Sign in to print your job.\nIt is canceled in %1 s.").arg(seconds);
    onLoginWindow([text](LoginOutlets& o) {
        o.setText("timerLabel", text);
        // The page may have changed its layout since the last second (web page or form).
        o.placeLabHold();
    });
}

void ViewNavigation::hideTimerCancel() {
    ScopedTrace trace("ViewNavigation", "hideTimerCancel");
    onLoginWindow([](LoginOutlets& o) { o.hide({"timerLabel", "cancelTimerButton"}); });
}

void ViewNavigation::hideTimer() {
    ScopedTrace trace("ViewNavigation", "hideTimer");
    onLoginWindow([](LoginOutlets& o) { o.hide({"timerLabel", "cancelTimerButton"}); });
}

void ViewNavigation::invalidateWindowTimer() {
    ScopedTrace trace("ViewNavigation", "invalidateWindowTimer");
    // The hold's timer lives on the main thread.
    MainThread::run([] { SessionFlags::forgetTimer(SessionFlags::shared().windowTimer); });
    // The hold's jobs are the sign-in's now; any still waiting are held again by the poll.
    CurrentJob& job = CurrentJob::shared();
    // The list and the single held path are cleared in the same update.
    job.heldPrintPaths.update([&job](QStringList& held) {
        held.clear();
        job.heldPrintPath.set(QString());
    });
}

void ViewNavigation::fireWindowTimer() {
    ScopedTrace trace("ViewNavigation", "fireWindowTimer");
    onLoginWindow([](LoginOutlets& o) { o.show({"timerLabel", "cancelTimerButton"}); });
    // Each hold starts again at 60 seconds.
    SessionFlags::shared().windowTimerSeconds = 60;
    bool running = false;
    // The timer pointer is read on the main thread, where it lives; with no timer, running stays
    // false and no first tick is made here.
    MainThread::run([&running] { running = SessionFlags::shared().windowTimer.get() != nullptr; });
    if (running) {
        // The first tick runs at once, so the label shows 59 s instead of 60 and a second's wait.
        updateWindowTimer();
    }
}

void ViewNavigation::updateWindowTimer() {
    // A tick that repeats the last one writes nothing: a hold's countdown logged its four
    // lines every second.
    const LogQuietSection quiet(QStringLiteral("lab hold tick"));
    ScopedTrace trace("ViewNavigation", "updateWindowTimer");
    SessionFlags& flags = SessionFlags::shared();
    // fetch_sub returns the value before the decrement, so before == 1 is the tick that reaches 0;
    // e.g. 2 shows 1 s, and the next tick ends the hold.
    const int before = flags.windowTimerSeconds.fetch_sub(1);
    if (before == 1) {
        endLabHold();
        hideTimerCancel();
    } else {
        setTimerValue();
    }
}

void ViewNavigation::closeWindow() {
    ScopedTrace trace("ViewNavigation", "closeWindow");
    // The wizard window is closed on the main queue even when the call comes from another thread.
    runOnMainQueueWithoutDeadlocking([this] { closeWizardWindow(); });
}

void ViewNavigation::schoolListViewToSliderView() {
    ScopedTrace trace("ViewNavigation", "schoolListViewToSliderView");
    movePage(QStringLiteral("schoolSelectionScreen"), QStringLiteral("subview"), 0.5);
}

// Runs after a directory sign-in failed: the lab login page is laid out again for the stored
// school, the saved credentials are forgotten, and an alert follows on the main queue.
void ViewNavigation::enableTheViewLoginFailed() {
    ScopedTrace trace("ViewNavigation", "enableTheViewLoginFailed");
    SessionFlags& flags = SessionFlags::shared();
    const QString pcType = plistText("pcTypeSession");
    trace.log(QStringLiteral("User type - %1").arg(pcType));
    // Only lab computers are reset; any other type returns without an alert.
    if (pcType != QLatin1String("LABUSER")) {
        return;
    }
    onLoginWindow([](LoginOutlets& o) { o.hide({"backBut1"}); });
    // changeSchool is set to no, as confirmLab does after a lab choice.
    flags.changeSchool.setNo();
    if (plistText("pcTypeSession") == QLatin1String("LABUSER")) {
        emptyUserNameAndPassword();
    }
    schoolListViewToSliderView();
    onLoginWindow([](LoginOutlets& o) { o.hide({"loginProcess"}); });
    const QString schoolType = plistText("schoolTypeSession");
    trace.log(QStringLiteral("School type - %1").arg(schoolType));
    // Laid out from the stored schoolTypeSession; any other type gets only the steps after this
    // branch.
    if (schoolType == QLatin1String("INTERNAL") || schoolType == QLatin1String("FEDERATED")) {
        const bool federated = schoolType == QLatin1String("FEDERATED");
        onLoginWindow([federated](LoginOutlets& o) {
            o.show(LoginOutlets::kCredentialFields);
            // The fields are shown and emptied, so the refused credentials do not stay in them.
            o.empty(LoginOutlets::kCredentialFields);
            o.hide(LoginOutlets::kWebControls);
            o.hide({"backButtonStudent"});
            o.show(LoginOutlets::kCredentialControls);
            o.hide({"backBut"});
            if (federated) {
                o.showFederatedAccountControls();
                o.rightShift("guestRegistration");
            } else {
                o.hide(LoginOutlets::kFederatedAccountControls);
                o.show({"noAccountSession"});
                o.rightShift("noAccountSession");
                o.show({"dontHaveAccountLabel", "forgotPassword"});
            }
            o.hide({"shibLogin", "guestPrinting"});
            o.show({"SignBut"});
            o.hide({"backButHidden"});
        });
    } else if (schoolType == QLatin1String("SESSION")) {
        showSessionLogin();
        const QString address = plistText("schoolShibUrlSession");
        // The cookies and the cached responses are cleared before the reload, so the sign-on page
        // is fetched again.
        GeneralModel().clearCookies();
        onLoginWindow([address](LoginOutlets& o) {
            o.show({"nonShibbolethLogin"});
            o.rightShift("nonShibbolethLogin");
            o.hide({"noAccountSession"});
            WebSignOnView::removeCachedResponses();
            o.startSpinner("loginProcess");
            o.setText("addressBar", QStringLiteral("       %1").arg(address));
            SessionFlags::shared().webLoginLoaded = 0;
            auto* web = o.as<WebSignOnView>(QStringLiteral("webview"));
            const QUrl url(address);
            // An empty or invalid URL is not loaded.
            if (web != nullptr && url.isValid() && !url.isEmpty()) {
                web->load(url);
            }
        });
    }
    // The stored credentials are removed for every lab failure, whatever the school type.
    UserDefaults::remove(QStringLiteral("usernameSession"));
    UserDefaults::remove(QStringLiteral("passwordSession"));
    // The window is brought forward first, then the modal alert runs on the main queue.
    runOnMainQueueWithoutDeadlocking([this] {
        bringWindowForward();
        // exchange(1) returns the old value, so only the first failure while adAlertShown is 0
        // shows the directory message; later ones show the invalid-credentials message.
        const bool first = SessionFlags::shared().adAlertShown.exchange(1) == 0;
        Alerts::runModal(Alert::acknowledgement(
            first
                ? QStringLiteral("Unable to authenticate using Active Directory")
                : QStringLiteral("Invalid Credentials. Please enter valid username and password")));
    });
}
