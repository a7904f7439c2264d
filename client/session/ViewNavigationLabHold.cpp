// The lab print hold: a job printed on a lab computer while nobody is signed in waits with a
// countdown on the login page until someone signs in, or is deleted when the countdown ends or
// its cancel button is pressed.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/state/ClientState.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

namespace {

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

} // namespace

void ViewNavigation::showPrintAlert() {
    ScopedTrace trace("ViewNavigation", "showPrintAlert");
    MainThread::run([this, &trace] {
        SessionFlags& flags = SessionFlags::shared();
        if (flags.guestReturnToLogin.isYes()) {
            // A guest's release code is on screen: the guest session ends, the login page
            // comes back for the person at the computer.
            flags.guestReturnToLogin.setNo();
            flags.guestSession.setNo();
            if (plistText("schoolTypeSession") == QLatin1String("SESSION")) {
                backToShibLogin();
            }
            movePage(QStringLiteral("guestSuccessMessageScreen"), QStringLiteral("previousView"),
                     0.0);
        }
        const QString held = CurrentJob::shared().heldPrintPath.get();
        const bool running = SessionFlags::shared().windowTimerRuns();
        if (running && !heldJobOnScreen_.isEmpty() && heldJobOnScreen_ != held) {
            // Only the newest job is held; the one it replaces would otherwise wait in the
            // store and be printed by whoever signs in next.
            trace.log(QStringLiteral("held job replaced, cancelling %1").arg(heldJobOnScreen_));
            DatabaseController().deleteDocsbyPath(heldJobOnScreen_);
            showNotification(QStringLiteral("Print canceled"),
                             QStringLiteral("Your print job is canceled"));
        }
        heldJobOnScreen_ = held;
        displayTimerLabel();
        flags.windowTimerSeconds = GeneralModel().plistValue(QStringLiteral("LabTimeout")).toInt();
        setTimerValue();
        if (!running) {
            auto* timer = new ClockTimer(this);
            timer->setInterval(std::chrono::seconds(1));
            connect(timer, &ClockTimer::timeout, this, [this] { updateWindowTimer(); });
            flags.windowTimer.set(timer);
            timer->start();
            bringWindowForward();
        } else {
            Logger::log(QStringLiteral("ViewNavigation:: showPrintAlert: Window timer running"));
        }
    });
}

void ViewNavigation::cancelTimer() {
    ScopedTrace trace("ViewNavigation", "cancelTimer");
    MainThread::run([] { SessionFlags::forgetTimer(SessionFlags::shared().windowTimer); });
    DatabaseController().deleteDocsbyPath(CurrentJob::shared().heldPrintPath.get());
    heldJobOnScreen_.clear();
    showNotification(QStringLiteral("Print canceled"),
                     QStringLiteral("Your print job is canceled"));
    ViewCommand::post(QStringLiteral("hideTimer"));
}

void ViewNavigation::backToShibLogin() {
    ScopedTrace trace("ViewNavigation", "backToShibLogin");
    showShibViews();
    GeneralModel model;
    if (plistText("pcTypeSession") == QLatin1String("LABUSER")) {
        const int enableGuest = model.plistValue(QStringLiteral("enableGuestSession")).toInt();
        UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(enableGuest));
        shibLoginButtonAllignment();
        if (plistText("LabUserType") == QLatin1String("AD")) {
            shibAllignment();
        } else if (enableGuest == 1) {
            showGuestPrinting();
        }
        hideAccountSession();
    } else {
        showBackButton();
    }
    model.clearCookies();
    SessionFlags::shared().webLoginLoaded = 0;
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           model.plistValue(QStringLiteral("schoolShibUrlSession")));
    loadShibUrl();
}
