// The view-command dispatcher and the making of the login window.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/session/LoginOutlets.h"
#include "client/session/SignInCompletion.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"

#include <QAbstractButton>
#include <QPointer>

namespace {

using Branch = void (*)(ViewNavigation&);

// Pairs a command word with the branch it runs. Branch is a plain function pointer, so every row
// has the same type whichever member it calls.
struct Row {
    const char* word;
    Branch branch;
};

// Turns a member of ViewNavigation into a plain Branch. Each member named in kRows gets its own
// copy of this function, so the table needs no captures or allocation.
template <void (ViewNavigation::*Operation)()> void call(ViewNavigation& navigation) {
    (navigation.*Operation)();
}

// Every test of the dispatcher, in its order. A word that stands here more than once runs each
// of its branches, in this order.
const Row kRows[] = {
    {"clearErrorMsg", call<&ViewNavigation::clearErrorMsg>},
    {"prefEnable", call<&ViewNavigation::prefEnable>},
    {"enableGuest", call<&ViewNavigation::enableGuest>},
    {"hideGuest", call<&ViewNavigation::hideGuest>},
    {"hideBakButton", call<&ViewNavigation::hideBakButton>},
    {"emptyUserNameAndPassword", call<&ViewNavigation::emptyUserNameAndPassword>},
    {"hideLoginProcess", call<&ViewNavigation::hideLoginProcess>},
    {"showInternalLogin", call<&ViewNavigation::showInternalLogin>},
    {"showFederatedLogin", call<&ViewNavigation::showFederatedLogin>},
    {"showNonFederatedLogin", call<&ViewNavigation::showNonFederatedLogin>},
    {"hideShibLogin", call<&ViewNavigation::hideShibLogin>},
    {"hideGuestPrinting", call<&ViewNavigation::hideGuestPrinting>},
    {"showGuestPrinting", call<&ViewNavigation::showGuestPrinting>},
    {"hideBackButton", call<&ViewNavigation::hideBackButton>},
    {"showSessionLogin", call<&ViewNavigation::showSessionLogin>},
    {"showLabUserLogin", call<&ViewNavigation::showLabUserLogin>},
    {"hideBackButtonStudent", call<&ViewNavigation::hideBackButtonStudent>},
    {"loadShibUrl", call<&ViewNavigation::loadShibUrl>},
    {"showBakButton", call<&ViewNavigation::showBakButton>},
    {"hideLoginProcess", call<&ViewNavigation::hideLoginProcess>},
    {"showUserNameAndPasswordField", call<&ViewNavigation::showUserNameAndPasswordFieldCommand>},
    {"hibeShibLoginView", call<&ViewNavigation::hibeShibLoginView>},
    {"federateSchool", call<&ViewNavigation::federateSchool>},
    {"nonFederateSchool", call<&ViewNavigation::nonFederateSchool>},
    {"shibHidden", call<&ViewNavigation::shibHidden>},
    {"showSession", call<&ViewNavigation::showSession>},
    {"loadWebUrl", call<&ViewNavigation::loadWebUrl>},
    {"hideLoginProcess", call<&ViewNavigation::hideLoginProcess>},
    // The second test leaves backBut as the first one set it.
    {"showUserNameAndPasswordField", call<&ViewNavigation::showUserNameAndPasswordField>},
    {"hibeShibLoginView", call<&ViewNavigation::hibeShibLoginView>},
    {"federateSchool", call<&ViewNavigation::federateSchool>},
    {"nonFederateSchool", call<&ViewNavigation::nonFederateSchool>},
    {"shibHidden", call<&ViewNavigation::shibHidden>},
    {"sessionViewInGuest", call<&ViewNavigation::sessionViewInGuest>},
    {"nonSessionInGuest", call<&ViewNavigation::nonSessionInGuest>},
    {"labSessionAvail", call<&ViewNavigation::labSessionAvail>},
    {"labLogToUser", call<static_cast<void (ViewNavigation::*)()>(&ViewNavigation::labLogToUser)>},
    {"goToNonShib", call<&ViewNavigation::goToNonShib>},
    {"nonShibAllignment", call<&ViewNavigation::nonShibAllignment>},
    {"shibHideBack", call<&ViewNavigation::shibHideBack>},
    {"shibHideGuest", call<&ViewNavigation::shibHideGuest>},
    {"shibHideNoAccount", call<&ViewNavigation::shibHideNoAccount>},
    {"showShibViews", call<&ViewNavigation::showShibViews>},
    {"shibLoginButtonAllignment", call<&ViewNavigation::shibLoginButtonAllignment>},
    {"shibAllignment", call<&ViewNavigation::shibAllignment>},
    {"hideAccountSession", call<&ViewNavigation::hideAccountSession>},
    {"showBackButton", call<&ViewNavigation::showBackButton>},
    {"hideTimer", call<&ViewNavigation::hideTimer>},
    {"setCompleteStatus", call<&ViewNavigation::setCompleteStatus>},
    {"setUploadPercent", call<&ViewNavigation::setUploadPercent>},
    {"setFailedStatus", call<&ViewNavigation::setFailedStatus>},
    {"displayGuestPrintViews", call<&ViewNavigation::displayGuestPrintViews>},
    {"hideGuestPrintViews", call<&ViewNavigation::hideGuestPrintViews>},
    {"hideTimer", call<&ViewNavigation::hideTimer>},
    {"enableGuestPrint", call<&ViewNavigation::enableGuestPrint>},
    {"setADLogin", call<&ViewNavigation::setADLogin>},
    {"hideWebView", call<&ViewNavigation::hideWebView>},
    {"rememberState", call<&ViewNavigation::rememberState>},
    {"showErrorMsgForEmptyField", call<&ViewNavigation::showErrorMsgForEmptyField>},
    {"getUserName", call<&ViewNavigation::getUserName>},
    {"closeWindow", call<&ViewNavigation::closeWindow>},
    {"emptyUserNameAndPassword", call<&ViewNavigation::emptyUserNameAndPassword>},
    {"invalidateWindowTimer", call<&ViewNavigation::invalidateWindowTimer>},
    {"fireWindowTimer", call<&ViewNavigation::fireWindowTimer>},
    {"displayWebViewContent", call<&ViewNavigation::displayWebViewContent>},
    {"shibLoginButtonAllignment", call<&ViewNavigation::shibLoginButtonAllignmentSecondPass>},
    {"enableTheViewLoginFailed", call<&ViewNavigation::enableTheViewLoginFailed>},
};

} // namespace

// Returns the words in table order with duplicates kept. For example, "hideLoginProcess" appears
// three times and "hideTimer" twice. A caller that wants each word once must drop the repeats
// itself.
QStringList ViewNavigation::viewCommandWords() {
    QStringList words;
    for (const Row& row : kRows) {
        words << QLatin1String(row.word);
    }
    return words;
}

// The "enableViews" observer (enableRequireViews) hands the word it read here.
void ViewNavigation::runViewCommand(const QString& word) {
    // The start and end lines bracket the whole main-thread run, because run returns only after
    // the branches have finished.
    Logger::log(QStringLiteral("ViewNavigation:: enableRequireViews: starts"));
    Logger::log(
        QStringLiteral("ViewNavigation:: enableRequireViews: Inputs ->insatnceToHideViews:%1")
            .arg(word));
    // The branches change widgets, which live on the main thread: the whole command runs there
    // and the poster waits for it, so the command has taken effect when the post returns. The
    // word is read once per post, so a word another thread stores meanwhile cannot change which
    // branches this post runs.
    MainThread::run([this, &word] {
        // Scans the whole table instead of stopping at the first match. So "hideLoginProcess"
        // calls hideLoginProcess three times. "shibLoginButtonAllignment" runs the first pass and
        // then the second pass, in table order. A word in no row runs nothing.
        for (const Row& row : kRows) {
            // A null word matches no row. An empty but non-null word is compared like any other,
            // and no row has an empty word, so it runs nothing too.
            if (!word.isNull() && word == QLatin1String(row.word)) {
                row.branch(*this);
            }
        }
    });
    Logger::log(QStringLiteral("ViewNavigation:: enableRequireViews: ends"));
}

// Builds a fresh LoginOutlets over wizardWindow_ for each call, on the main thread, and hands it
// to work. The lambda can capture work by reference because run waits for it to finish.
void ViewNavigation::onLoginWindow(const std::function<void(LoginOutlets&)>& work) {
    MainThread::run([this, &work] {
        LoginOutlets outlets(wizardWindow_);
        work(outlets);
    });
}

// Order matters here. setWizardWindow must come before attachWebSignOnView, which returns at once
// while wizardWindow_ is null. Without that order the web view's loadFinished would never reach
// webView.
WizardWindow* ViewNavigation::makeWizardWindow() {
    // Written inside the main-thread lambda and read after run returns. This relies on run
    // waiting, as runViewCommand does.
    WizardWindow* window = nullptr;
    MainThread::run([this, &window] {
        window = new WizardWindow();
        // Closing the window only hides it. It is deleted solely by the destroyed connection
        // below.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        // The window lives as long as the controller, and goes with it (at once: after the
        // controller the event loop may not run again).
        connect(this, &QObject::destroyed, window, [window] { delete window; });
        setWizardWindow(window);
        attachWebSignOnView();
        connectWizardActions(window);
    });
    // The hand-offs and button connections below can fire after this controller is gone. Each
    // holds a QPointer and does nothing once it has gone null.
    QPointer<ViewNavigation> self(this);
    // A second post, made once the window exists. If the window has no cancelTimerButton, nothing
    // is connected and the cancel click goes nowhere.
    MainThread::run([self, window] {
        if (auto* cancel =
                window->findChild<QAbstractButton*>(QStringLiteral("cancelTimerButton"))) {
            connect(cancel, &QAbstractButton::clicked, self, [self] {
                if (self) {
                    self->cancelTimer();
                }
            });
        }
    });
    // The authorisation pipeline reaches this controller only through these shared slots, set here
    // once the window and its actions are wired.
    AuthHandOffs& handOffs = AuthHandOffs::shared();
    handOffs.hideProgressbarAtLogin.set([self] {
        if (self) {
            self->hideProgressbarAtLogin();
        }
    });
    handOffs.showSignInProblem.set([self](const QString& text) {
        if (self) {
            self->showSignInProblem(text);
        }
    });
    handOffs.showWizardWindow.set([self] {
        if (self) {
            // Posts to the main thread and tests self again inside. The controller can be
            // destroyed between the post and the run.
            MainThread::run([self] {
                if (self) {
                    self->bringWindowForward();
                }
            });
        }
    });
    // Installed after the hand-offs above are in place, just before the window goes to the caller.
    SignInCompletion::install();
    return window;
}
