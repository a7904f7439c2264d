// The user-name and password form of the login page: error line, empty-field error and its
// announcement, typed credentials, remember-me, busy state and field captions.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QPointer>

namespace {
// How long a spoken error waits for the focus change to settle.
constexpr int kAnnouncementDelayMs = 1000;
} // namespace

void ViewNavigation::clearErrorMsg() {
    ScopedTrace trace("ViewNavigation", "clearErrorMsg");
    onLoginWindow([](LoginOutlets& o) { o.setText("loginErrors", QString()); });
}

void ViewNavigation::clearLoginPageForNextStudent() {
    ScopedTrace trace("ViewNavigation", "clearLoginPageForNextStudent");
    emptyUserNameAndPassword();
    onLoginWindow([](LoginOutlets& o) {
        o.setText("loginErrors", QString());
        o.empty({"usernameText", "passwordText"});
    });
}

void ViewNavigation::hideWebView() {
    ScopedTrace trace("ViewNavigation", "hideWebView");
    onLoginWindow([](LoginOutlets& o) {
        o.startSpinner("progressingBar");
        o.show(LoginOutlets::kCredentialFields);
        o.hide({"usernameText", "passwordText", "LoginBut", "chooseLogin", "ChooseType"});
        o.hide(LoginOutlets::kWebControls);
        o.hide({"backButtonStudent"});
        o.show({"loginHeader"});
        o.disable({"backBut", "guestPrinting"});
    });
}

void ViewNavigation::showErrorMsgForEmptyField() {
    ScopedTrace trace("ViewNavigation", "showErrorMsgForEmptyField");
    onLoginWindow([](LoginOutlets& o) {
        const QString userNameError = UserDefaults::string(QStringLiteral("emptyUserName"));
        const QString passwordError = UserDefaults::string(QStringLiteral("emptyPassword"));
        QPointer<QWidget> window(o.window());
        auto focused = [window]() -> QWidget* { return Announcer::focusedElement(window); };
        if (!userNameError.isEmpty()) {
            o.focus("username");
            Announcer::announceLater(kAnnouncementDelayMs, focused,
                                     QStringLiteral("Username should not be empty"));
            o.setText("loginErrors", userNameError);
        } else {
            o.focus("password");
            Announcer::announceLater(kAnnouncementDelayMs, focused,
                                     QStringLiteral("Password should not be empty"));
            o.setText("loginErrors", passwordError);
        }
        // No sign-in went out: the form leaves its busy state.
        o.stopSpinner("progressingBar");
        o.enable({"backBut", "guestPrinting"});
        UserDefaults::remove(QStringLiteral("emptyUserName"));
        UserDefaults::remove(QStringLiteral("emptyPassword"));
    });
}

void ViewNavigation::getUserName() {
    ScopedTrace trace("ViewNavigation", "getUserName");
    onLoginWindow([](LoginOutlets& o) {
        if (o.window() == nullptr) {
            return;
        }
        const QString userName = o.text("username");
        UserDefaults::setValue(QStringLiteral("userName"), userName);
        // The password goes to the sign-in in memory only.
        SharedInstances::shared().typedLoginModal.set(
            std::make_shared<LoginModal>(userName, o.text("password")));
    });
}

void ViewNavigation::rememberState() {
    ScopedTrace trace("ViewNavigation", "rememberState");
    onLoginWindow([](LoginOutlets& o) {
        auto* box = o.as<QAbstractButton>(QStringLiteral("rememberMe"));
        if (box == nullptr) {
            return;
        }
        if (box->isChecked()) {
            Logger::log(QStringLiteral("Remember me enabled"));
            UserDefaults::setValue(QStringLiteral("rememberMeSession"), QStringLiteral("yes"));
        } else {
            Logger::log(QStringLiteral("Remember me disabled"));
            UserDefaults::setValue(QStringLiteral("rememberMeSession"), QStringLiteral("no"));
        }
    });
}

void ViewNavigation::emptyUserNameAndPassword() {
    ScopedTrace trace("ViewNavigation", "emptyUserNameAndPassword");
    // On a shared computer the box held the last student's choice, which is not the next
    // one's: each student starts from an unticked box.
    const bool shared = GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString() ==
                        QLatin1String("LABUSER");
    onLoginWindow([shared](LoginOutlets& o) {
        o.empty(LoginOutlets::kCredentialFields);
        if (auto* box = o.as<QAbstractButton>(QStringLiteral("rememberMe")); shared && box) {
            box->setChecked(false);
        }
    });
}

void ViewNavigation::fillUserNameAndPasswordField() {
    ScopedTrace trace("ViewNavigation", "fillUserNameAndPasswordField");
    onLoginWindow([](LoginOutlets& o) { o.empty(LoginOutlets::kCredentialFields); });
}

void ViewNavigation::hideLoginProcess() {
    ScopedTrace trace("ViewNavigation", "hideLoginProcess");
    onLoginWindow([](LoginOutlets& o) {
        o.empty(LoginOutlets::kCredentialFields);
        o.hide({"loginProcess"});
    });
}

void ViewNavigation::showUserNameAndPasswordField() {
    ScopedTrace trace("ViewNavigation", "showUserNameAndPasswordField");
    onLoginWindow([](LoginOutlets& o) {
        o.show(LoginOutlets::kCredentialFields);
        o.hide({"backButHidden"});
    });
}

void ViewNavigation::showUserNameAndPasswordFieldCommand() {
    showUserNameAndPasswordField();
    onLoginWindow([](LoginOutlets& o) { o.show({"backBut"}); });
}

void ViewNavigation::enterUserName() {
    ScopedTrace trace("ViewNavigation", "enterUserName");
    onLoginWindow([](LoginOutlets& o) {
        o.empty(LoginOutlets::kCredentialFields);
        o.show({"backBut"});
    });
    UserDefaults::remove(QStringLiteral("password"));
}

void ViewNavigation::emptyUserName() {
    ScopedTrace trace("ViewNavigation", "emptyUserName");
    onLoginWindow([](LoginOutlets& o) {
        o.empty(LoginOutlets::kCredentialFields);
        o.hide({"backBut"});
    });
}

void ViewNavigation::setUserNameAndPasswordLabel() {
    ScopedTrace trace("ViewNavigation", "setUserNameAndPasswordLabel");
    onLoginWindow([](LoginOutlets& o) {
        // A school without labels of its own (or none set up yet) gets the plain ones.
        const QString userLabel = UserDefaults::string(QStringLiteral("userLabel"));
        const QString passwordLabel = UserDefaults::string(QStringLiteral("passwordLabel"));
        o.setText("usernameImg",
                  userLabel.trimmed().isEmpty() ? QStringLiteral("Username") : userLabel);
        o.setText("pwdImg",
                  passwordLabel.trimmed().isEmpty() ? QStringLiteral("Password") : passwordLabel);
        o.hide({"nonShibbolethLogin", "guestPrinting"});
        o.show({"noAccountSession"});
    });
    UserDefaults::remove(QStringLiteral("userLabel"));
    UserDefaults::remove(QStringLiteral("passwordLabel"));
}

void ViewNavigation::hideGuest() {
    ScopedTrace trace("ViewNavigation", "hideGuest");
    onLoginWindow([](LoginOutlets& o) {
        SelectedSchool& school = SelectedSchool::shared();
        o.setText("usernameImg", school.usernameLabel.get());
        o.setText("pwdImg", school.passwordLabel.get());
        o.hide({"nonShibbolethLogin", "guestPrinting"});
        o.show({"noAccountSession"});
    });
}

void ViewNavigation::showProgressBar() {
    ScopedTrace trace("ViewNavigation", "showProgressBar");
    onLoginWindow([](LoginOutlets& o) { o.startSpinner("loginProcess"); });
}

void ViewNavigation::labLogToUser() {
    ScopedTrace trace("ViewNavigation", "labLogToUser");
    onLoginWindow([](LoginOutlets& o) {
        o.setText("loginErrors", QString());
        // The computer-type choice is made on its own page: this row has no action here, and
        // shown it would stay on the login page as a dead "( ) Personal ( ) Lab [Change User]".
        o.hide({"chooseLogin", "ChooseType"});
        o.stopSpinner("loginProcess");
    });
}

// The service could not be reached: the form leaves its busy state, so the user can try again.
void ViewNavigation::hideProgressbarAtLogin() {
    ScopedTrace trace("ViewNavigation", "hideProgressbarAtLogin");
    onLoginWindow([](LoginOutlets& o) {
        o.stopSpinner("progressingBar");
        o.stopSpinner("loginProcess");
        o.enable({"backBut", "guestPrinting"});
    });
}

// The sign-in went to the service and got no answer, or a failed one: the open login window
// says so where the user looks, not only in a desktop notification.
void ViewNavigation::showSignInProblem(const QString& text) {
    ScopedTrace trace("ViewNavigation", "showSignInProblem");
    QPointer<ViewNavigation> self(this);
    MainThread::run([self, text] {
        if (!self || !self->isWizardWindowVisible()) {
            return;
        }
        self->onLoginWindow([&text](LoginOutlets& o) {
            o.stopSpinner("progressingBar");
            o.stopSpinner("loginProcess");
            o.enable({"backBut", "guestPrinting"});
            o.setText("loginErrors", text);
            Announcer::announceLater(
                kAnnouncementDelayMs,
                [window = QPointer<QWidget>(o.window())]() -> QWidget* {
                    return Announcer::focusedElement(window);
                },
                text);
        });
    });
}
