// The inactivity time-out of a lab session: armed after a lab sign-in, due "TimeoutSession"
// minutes later, announced one minute before by an alert that counts down from 60 seconds;
// and the prompt after a completed lab print.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QWebEngineProfile>

namespace {

// Button indices as Alerts::runModal returns them: the first button listed is 0, so "Stay Signed
// In" is 0 and "Log Out" is 1 in both session prompts.
constexpr int kStaySignedIn = 0;
constexpr int kLogOut = 1;
// In the cancel-print question, "Yes" is listed first and so answers 0.
constexpr int kYes = 0;

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

// A key counts as stored only when it is present and its value is valid; a key whose value is not
// valid reads as absent.
bool stored(const char* key) {
    return UserDefaults::contains(QString::fromLatin1(key)) &&
           UserDefaults::value(QString::fromLatin1(key)).isValid();
}

// Removes all three session keys, the same ones clearSessionValue requires, so a later check there
// or in notifyUsers finds nobody signed in.
void clearSessionKeys() {
    for (const char* key : {"usernameSession", "passwordSession", "userIdSession"}) {
        UserDefaults::remove(QString::fromLatin1(key));
    }
    SharedInstances::shared().forgetSignIn();
}

QString countdownSentence(int seconds) {
    return QStringLiteral("You will be logged out in %1 seconds. Do you want to stay signed in or "
                          "log out now?")
        .arg(seconds);
}

// A null handle is ignored, so callers may end an alert that was never opened.
void endAlert(const std::shared_ptr<AlertHandle>& alert) {
    if (alert) {
        alert->end();
    }
}

} // namespace

QString ViewNavigation::timeoutAlertText() const {
    // Gives an empty string when no warning is open; while one is, it gives the live countdown
    // sentence that updateWindowTimerLab rewrites each second.
    return timeoutAlert_ && timeoutAlert_->isOpen() ? timeoutAlert_->accessoryText() : QString();
}

void ViewNavigation::forgetSessionNotifyTimer() {
    // Posted to the main thread, so the notify timer is dropped there even when this is called
    // from elsewhere.
    MainThread::run([] { SessionFlags::forgetTimer(SessionFlags::shared().sessionNotifyTimer); });
}

// Arming, shared by the lab sign-in, the return from the preferences and "Stay Signed In";
// the last re-checks only the minutes.
void ViewNavigation::armSessionTimeout(bool directoryChecked) {
    ScopedTrace trace("ViewNavigation", "armSessionTimeout");
    const int minutes = GeneralModel().plistValue(QStringLiteral("TimeoutSession")).toInt();
    // Below 2 minutes there is nothing to arm, since the warning alone takes 75 seconds. Passing
    // false, as "Stay Signed In" does, skips the "AD" check.
    if (minutes < 2 || (directoryChecked && plistText("LabUserType") == QLatin1String("AD"))) {
        trace.log(QStringLiteral("no session time-out (%1 minutes)").arg(minutes));
        return;
    }
    SessionFlags& flags = SessionFlags::shared();
    // A counter, not a random draw: two armings never share a token, so only the last one
    // can act.
    const int token = flags.sessionTimeoutToken.fetch_add(1) + 1;
    flags.sessionTimeoutDue.setNo();
    flags.sessionTimerArmed.setYes();
    // The 75 seconds are the 15 seconds before the notify timer's first tick plus the 60-second
    // countdown. For example, 30 minutes gives 1800 - 75 = 1725 seconds, and the sign-out falls at
    // 1725 + 15 + 60 = 1800 seconds, when no print job postpones it.
    const int delay = minutes * 60 - 75;
    trace.log(QStringLiteral("session time-out token %1 due in %2 seconds").arg(token).arg(delay));
    QPointer<ViewNavigation> self(this);
    MainThread::run([self, token, delay] {
        ClockTimer::singleShot(std::chrono::seconds(delay), self, [self, token] {
            if (!self) {
                return;
            }
            SessionFlags& flags = SessionFlags::shared();
            // A timer from an earlier arming fires with a stale token and leaves the flag alone;
            // clearSessionValue then returns at its own token check.
            if (flags.sessionTimeoutToken.load() == token) {
                flags.sessionTimeoutDue.setYes();
            }
            self->clearSessionValue(token);
        });
    });
}

void ViewNavigation::resetTimer() {
    ScopedTrace trace("ViewNavigation", "resetTimer");
    forgetSessionNotifyTimer();
    if (plistText("LabUserType") != QLatin1String("AD")) {
        armSessionTimeout(true);
    }
}

void ViewNavigation::clearSessionValue(int token) {
    ScopedTrace trace("ViewNavigation", "clearSessionValue");
    SessionFlags& flags = SessionFlags::shared();
    // Each postponement for a print job carries the same token, so re-arming in the meantime also
    // cancels those retries.
    if (token != flags.sessionTimeoutToken.load()) {
        trace.log(QStringLiteral("token %1 was replaced").arg(token));
        return;
    }
    // All three keys must be stored; if any is missing, the time-out lapses without a warning.
    if (!stored("usernameSession") || !stored("passwordSession") || !stored("userIdSession")) {
        trace.log(QStringLiteral("nobody signed in"));
        return;
    }
    if (printJobPending()) {
        // A live job postpones the time-out, never cancels it: a user who prints and walks
        // away is still signed out once the job has ended.
        trace.log(QStringLiteral("a print job is pending, checked again in 15 seconds"));
        QPointer<ViewNavigation> self(this);
        MainThread::run([self, token] {
            ClockTimer::singleShot(std::chrono::seconds(15), self, [self, token] {
                if (self) {
                    self->clearSessionValue(token);
                }
            });
        });
        return;
    }
    // flags refers to the shared singleton, so capturing it by reference outlives this call. The
    // timer repeats every 15 seconds and keeps calling notifyUsers until notifyUsers itself drops
    // it.
    MainThread::run([this, &flags] {
        forgetSessionNotifyTimer();
        auto* timer = new ClockTimer(this);
        timer->setInterval(std::chrono::seconds(15));
        connect(timer, &ClockTimer::timeout, this, [this] { notifyUsers(); });
        flags.sessionNotifyTimer.set(timer);
        timer->start();
    });
}

void ViewNavigation::notifyUsers() {
    ScopedTrace trace("ViewNavigation", "notifyUsers");
    SessionFlags& flags = SessionFlags::shared();
    // The notify timer ends here when the user has gone or this arming is not due yet, which
    // includes after a re-arm has reset sessionTimeoutDue.
    if (!stored("usernameSession") || !stored("passwordSession") ||
        !flags.sessionTimeoutDue.isYes()) {
        forgetSessionNotifyTimer();
        return;
    }
    MainThread::run([this, &flags] {
        // A lab prompt still open after a print is closed, so that only the time-out warning is
        // left to answer.
        if (flags.labPromptClosed.isNo()) {
            endAlert(labLogoutAlert_);
            flags.labPromptClosed.setYes();
        }
        flags.timeoutExpired.setNo();
        // No marks the warning as unanswered. checkResponseValue signs out only while the flag is
        // still No when the countdown reaches 0.
        flags.sessionTimerArmed.setNo();
        flags.timeoutAlertClosed.setNo();
        // The notify timer keeps ticking every 15 seconds; this guard keeps those ticks from
        // restarting a countdown that is already running.
        if (windowTimerCount_ == nullptr || !windowTimerCount_->isActive()) {
            startTimerCountLab();
            showTimeoutAlert();
        }
    });
}

void ViewNavigation::startTimerCountLab() {
    ScopedTrace trace("ViewNavigation", "startTimerCountLab");
    MainThread::run([this] {
        // updateWindowTimerLab decrements before it tests, so ticks 1 to 59 show 59 down to 1, and
        // the 60th tick, one minute later, reaches 0.
        timerWindowCountDown_ = 60;
        // Any earlier countdown is stopped and handed to deleteLater before it is replaced, so
        // only one timer ever decrements the shared counter.
        if (windowTimerCount_ != nullptr) {
            windowTimerCount_->stop();
            windowTimerCount_->deleteLater();
        }
        windowTimerCount_ = new ClockTimer(this);
        windowTimerCount_->setInterval(std::chrono::seconds(1));
        connect(windowTimerCount_, &ClockTimer::timeout, this, [this] { updateWindowTimerLab(); });
        windowTimerCount_->start();
    });
}

void ViewNavigation::updateWindowTimerLab() {
    MainThread::run([this] {
        --timerWindowCountDown_;
        if (timerWindowCountDown_ > 0) {
            if (timeoutAlert_) {
                timeoutAlert_->setAccessoryText(countdownSentence(timerWindowCountDown_));
            }
            return;
        }
        // The timer is cleared before checkResponseValue runs, so notifyUsers sees no active
        // countdown afterwards.
        if (windowTimerCount_ != nullptr) {
            windowTimerCount_->stop();
            windowTimerCount_->deleteLater();
            windowTimerCount_ = nullptr;
        }
        checkResponseValue();
    });
}

// The sign-out both time-out ends share: the session keys go, the login page comes forward
// emptied.
void ViewNavigation::signedOutByTimeout(bool notify) {
    // Nothing the ended session queued signs its user in again.
    SignInSession::end();
    // The keys go before the login page is shown, so a notify tick arriving now finds nobody
    // signed in and stops itself.
    clearSessionKeys();
    PanelController().clearReadyForPrintArray();
    if (notify) {
        showNotification(QStringLiteral("Signed out"),
                         QStringLiteral("Quor signed you out after a time without use, so that "
                                        "nobody else can print as you."));
    }
    // Signed out: the poll offers no stay-signed-in prompt any more.
    checkLogoutScreen = QStringLiteral("yes");
    forgetSessionNotifyTimer();
    // Guest printing is offered again only when the plist value is exactly 1.
    if (GeneralModel().plistValue(QStringLiteral("enableGuestSession")).toInt() == 1) {
        enableGuestPrint();
    }
    bringWindowForward();
    emptyUserNameAndPassword();
    if (plistText("pcTypeSession") == QLatin1String("LABUSER")) {
        emptyUserNameAndPassword();
    }
    // On a school of type "SESSION", the web sign-on page is reloaded as well.
    if (plistText("schoolTypeSession") == QLatin1String("SESSION")) {
        reloadSignOnPage();
    }
}

void ViewNavigation::showTimeoutAlert() {
    ScopedTrace trace("ViewNavigation", "showTimeoutAlert");
    MainThread::run([this, &trace] {
        SessionFlags& flags = SessionFlags::shared();
        // The flag allows only one warning to be open at a time. It goes back to 0 on either
        // answer and when the countdown expires.
        if (hideAlertForSessionTimeout_ == 0) {
            hideAlertForSessionTimeout_ = 1;
            timeoutAlert_ = std::make_shared<AlertHandle>();
            Alert alert{QString(),
                        QString(),
                        {QStringLiteral("Stay Signed In"), QStringLiteral("Log Out")},
                        countdownSentence(timerWindowCountDown_)};
            // The handle is also kept in timeoutAlert_, so endAlert and timeoutAlertText can reach
            // the open alert.
            const std::shared_ptr<AlertHandle> open = timeoutAlert_;
            sessionLogout_ = Alerts::runModal(alert, open);
        }
        const int answer = sessionLogout_;
        if (answer == kStaySignedIn) {
            hideAlertForSessionTimeout_ = 0;
            // Yes tells checkResponseValue that the warning was answered, so a countdown still
            // reaching 0 does not sign the user out.
            flags.sessionTimerArmed.setYes();
            flags.timeoutAlertClosed.setYes();
            // timeoutExpired is set only by checkResponseValue, when the countdown reached 0
            // before this answer came back.
            if (!flags.timeoutExpired.isYes()) {
                // The countdown of the warning just answered ends here: left running, it would
                // reach 0 while the next warning is being prepared and sign the user out.
                if (windowTimerCount_ != nullptr) {
                    windowTimerCount_->stop();
                    windowTimerCount_->deleteLater();
                    windowTimerCount_ = nullptr;
                }
                forgetSessionNotifyTimer();
                flags.timeoutExpired.setNo();
                // This re-arms with a new token, which makes every timer from the previous arming
                // inert.
                armSessionTimeout(false);
            } else {
                // The countdown had already signed the user out.
                signedOutByTimeout(true);
            }
        } else if (answer == kLogOut) {
            hideAlertForSessionTimeout_ = 0;
            // Choosing "Log Out" signs the user out whether or not the jobs are cancelled; the
            // question decides only the fate of the live jobs.
            if (const std::vector<FileDetail> live =
                    DatabaseController().getLiveProcessingDetails();
                !live.empty()) {
                buttonSignOut_ =
                    Alerts::runModal(Alert{QStringLiteral("Cancel print process"),
                                           cancelPrintQuestion(live),
                                           {QStringLiteral("Yes"), QStringLiteral("No")}});
                if (buttonSignOut_ == kYes) {
                    Logger::log(
                        QStringLiteral("ViewNavigation:: showTimeoutAlert: Clear print job"));
                    if (printJobPending()) {
                        bringWindowForward();
                        // The time-out signs out all the same: the jobs go by the rule for an
                        // ended session's.
                        if (!cancelPendingPrint(live)) {
                            // false selects the wording that does not claim the user is still
                            // signed in, because the sign-out below goes ahead anyway.
                            tellCancelRefused(false);
                        }
                    } else {
                        showNotification(
                            QStringLiteral("Print uploaded"),
                            QStringLiteral("Your print job has already completed - logging out"));
                    }
                }
            }
            MainThread::run([] { SessionFlags::forgetTimer(SessionFlags::shared().windowTimer); });
            hideTimerCancel();
            flags.timeoutAlertClosed.setYes();
            // Yes makes a countdown that is still running return at checkResponseValue's check
            // instead of signing out a second time.
            flags.sessionTimerArmed.setYes();
            signedOutByTimeout(false);
        } else {
            trace.log(QStringLiteral("alert closed without an answer"));
        }
    });
}

void ViewNavigation::checkResponseValue() {
    ScopedTrace trace("ViewNavigation", "checkResponseValue");
    MainThread::run([this] {
        SessionFlags& flags = SessionFlags::shared();
        // This is recorded before the check below, so an answer that arrives later takes the
        // already-signed-out branch in showTimeoutAlert.
        flags.timeoutExpired.setYes();
        hideAlertForSessionTimeout_ = 0;
        if (!flags.sessionTimerArmed.isNo()) {
            return;
        }
        // The warning was left unanswered, so its alert is closed before the sign-out.
        endAlert(timeoutAlert_);
        flags.timeoutAlertClosed.setYes();
        signedOutByTimeout(true);
    });
}

void ViewNavigation::reloadSignOnPage() {
    ScopedTrace trace("ViewNavigation", "reloadSignOnPage");
    SessionFlags& flags = SessionFlags::shared();
    // The reload timer is stopped before it is dropped, so it cannot reload the sign-on page over
    // the fresh load below.
    MainThread::run([&flags] {
        if (const QPointer<QTimer> reload = flags.webReloadTimer.get()) {
            reload->stop();
        }
        flags.webReloadTimer.set(nullptr);
    });
    // The sign-on address is copied from the plist into the user defaults for loadWebUrl to read.
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           GeneralModel().plistValue(QStringLiteral("schoolShibUrlSession")));
    flags.webLoginLoaded = 0;
    // Spinner, cache emptied, "       <address>" in the address bar, the page loaded.
    loadWebUrl();
}

void ViewNavigation::showCompleteAlertInDelegate() {
    ScopedTrace trace("ViewNavigation", "showCompleteAlertInDelegate");
    MainThread::run([this] {
        SessionFlags& flags = SessionFlags::shared();
        // An open time-out warning gives way to this prompt and is marked closed, so it is not
        // ended a second time later.
        if (flags.timeoutAlertClosed.isNo()) {
            endAlert(timeoutAlert_);
            flags.timeoutAlertClosed.setYes();
        }
        if (flags.labPromptClosed.isNo()) {
            endAlert(labLogoutAlert_);
        }
        // No marks this prompt as open. notifyUsers and the next call here read it to know that
        // labLogoutAlert_ still needs ending; closing the prompt without an answer leaves it No.
        flags.labPromptClosed.setNo();
        labLogoutAlert_ = std::make_shared<AlertHandle>();
        const std::shared_ptr<AlertHandle> open = labLogoutAlert_;
        const int answer = Alerts::runModal(
            Alert{QStringLiteral("Would you like to log out now or stay signed in?"),
                  QString(),
                  {QStringLiteral("Stay Signed In"), QStringLiteral("Log Out")}},
            open);
        if (answer == kStaySignedIn) {
            flags.labPromptClosed.setYes();
            // resetTimer drops the notify timer and re-arms the time-out, unless the lab user type
            // is "AD".
            resetTimer();
        } else if (answer == kLogOut) {
            flags.labPromptClosed.setYes();
            // The flag is set before doSignOut runs, so the next poll clears the login whichever
            // way the cancel question goes.
            flags.clearLoginAtNextPoll.setYes();
            doSignOut();
        }
    });
}
