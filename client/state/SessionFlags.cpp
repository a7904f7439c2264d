/*
 * Keeps the one process-wide set of session flags and timers; reset puts text flags to null,
 * counters to zero and timer slots to empty, while forgetTimer stops and releases one timer.
 */
#include "client/state/SessionFlags.h"

SessionFlags& SessionFlags::shared() {
    static SessionFlags instance;
    return instance;
}

void SessionFlags::reset() {
    changeSchool.set(QString());
    statusLogin.set(QString());
    guestSession.set(QString());
    guestUploadActive.set(QString());
    guestPrintPending.set(QString());
    guestPrintStarted.set(QString());
    guestReturnToLogin.set(QString());
    labPrintHeld.set(QString());
    labPromptPending.set(QString());
    syncOnFirstUpload.set(QString());
    syncAfterLaunchJob.set(QString());
    clearLoginAtNextPoll.set(QString());
    closeWindowAtNextPoll.set(QString());
    relaunchAtNextPoll.set(QString());
    uploadCompleted.set(QString());
    clearReadyForPrint.set(QString());
    panelPreviewActive.set(QString());
    signinPopoverRequested.set(QString());
    webLoginPageLoaded.set(QString());
    preferenceFromSession.set(QString());
    sessionTimerArmed.set(QString());
    sessionTimeoutDue.set(QString());
    timeoutExpired.set(QString());
    timeoutAlertClosed.set(QString());
    labPromptClosed.set(QString());
    showWindowAtNextPoll = 0;
    signedOut = 0;
    networkAlertCount = 0;
    loginFailureCount = 0;
    adAlertShown = 0;
    webLoginLoaded = 0;
    loginViewDrawn = 0;
    loginViewRelayout = 0;
    schoolListDrawn = 0;
    windowClosedByButton = 0;
    sessionTimeoutToken = 0;
    windowTimerSeconds = 0;
    // Only the pointers are dropped here: a timer still running is neither stopped nor deleted,
    // unlike forgetTimer.
    sessionNotifyTimer.set(nullptr);
    windowTimer.set(nullptr);
    webReloadTimer.set(nullptr);
    insatnceToHideViews.set(QString());
}

bool SessionFlags::windowTimerRuns() const {
    // Copied out of the guard first; a QPointer turns null once its timer is deleted, so a
    // released timer reads as not running.
    const QPointer<ClockTimer> timer = windowTimer.get();
    return timer && timer->isActive();
}

void SessionFlags::forgetTimer(Guarded<QPointer<ClockTimer>>& slot) {
    if (const QPointer<ClockTimer> timer = slot.get()) {
        timer->stop();
        // Freed later by its thread's event loop rather than at once, so a timer slot still
        // running is not cut short.
        timer->deleteLater();
    }
    slot.set(nullptr);
}
