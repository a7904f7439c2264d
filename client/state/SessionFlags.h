#pragma once

#include "client/state/TextFlag.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Guarded.h"
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>

// Process-wide sign-in, one-shot and timer state shared by the pipeline, the session and the shell,
// and the view-command word. One shared copy per process; members are read and written from several
// threads.
class SessionFlags {
public:
    SessionFlags() { reset(); }
    static SessionFlags& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    TextFlag changeSchool;
    TextFlag statusLogin;
    TextFlag guestSession;
    TextFlag guestUploadActive;
    TextFlag guestPrintPending;
    TextFlag guestPrintStarted;
    TextFlag guestReturnToLogin;
    TextFlag labPrintHeld;
    TextFlag labPromptPending;
    TextFlag syncOnFirstUpload;
    TextFlag syncAfterLaunchJob;
    TextFlag clearLoginAtNextPoll;
    TextFlag closeWindowAtNextPoll;
    TextFlag relaunchAtNextPoll;
    TextFlag uploadCompleted;
    TextFlag clearReadyForPrint;
    TextFlag panelPreviewActive;
    TextFlag signinPopoverRequested;
    TextFlag webLoginPageLoaded;
    TextFlag preferenceFromSession;
    TextFlag sessionTimerArmed;
    TextFlag sessionTimeoutDue;
    TextFlag timeoutExpired;
    TextFlag timeoutAlertClosed;
    TextFlag labPromptClosed;
    std::atomic<std::int32_t> showWindowAtNextPoll;
    std::atomic<std::int32_t> signedOut;
    std::atomic<std::int32_t> networkAlertCount;
    std::atomic<std::int32_t> loginFailureCount;
    std::atomic<std::int32_t> adAlertShown;
    std::atomic<std::int32_t> webLoginLoaded;
    std::atomic<std::int32_t> loginViewDrawn;
    std::atomic<std::int32_t> loginViewRelayout;
    std::atomic<std::int32_t> schoolListDrawn;
    std::atomic<std::int32_t> windowClosedByButton;
    std::atomic<std::int32_t> sessionTimeoutToken;
    std::atomic<std::int32_t> windowTimerSeconds;
    Guarded<QPointer<ClockTimer>> sessionNotifyTimer;
    Guarded<QPointer<ClockTimer>> windowTimer;

    // The lab hold's timer is set and running.
    bool windowTimerRuns() const;
    // Stops the timer held in `slot`, lets it go and empties the slot. On the timer's thread
    // (the main thread for these).
    static void forgetTimer(Guarded<QPointer<ClockTimer>>& slot);
    Guarded<QPointer<QTimer>> webReloadTimer;
    Guarded<QString> insatnceToHideViews;
};
