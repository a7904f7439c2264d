#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class WebSignOnView;

// The login page of the wizard window (page "loginScreen"). It carries the controls of every
// sign-in kind, each a child widget named after its outlet, laid out from frames in bottom-left
// coordinates; which of them show is switched by view commands. The page's own actions post
// view commands and start the sign-in; its first drawing after a reset of `loginViewDrawn`
// sets the keyboard focus and order for the stored computer and school type.
class LoginView : public LinkedView {
    Q_OBJECT
public:
    explicit LoginView(QWidget* parent = nullptr);

    // The page's own outlets (several are the same controls as the controller's outlets).
    QLineEdit* loginUserNameTextField() const;
    QLabel* passwordIconImage() const;
    QLabel* loginScreenBgImage() const;
    QLabel* userIconImage() const;
    QLineEdit* loginPasswordTextField() const;
    QAbstractButton* loginSigninButton() const;
    WebSignOnView* loginWebview() const;
    QAbstractButton* loginHelpButton() const;
    QAbstractButton* loginNoAccSessionButton() const;
    QAbstractButton* loginBackToPrefUpButton() const;
    QAbstractButton* loginForgetPasswordButton() const;
    QAbstractButton* guestOptionButton() const;
    QAbstractButton* nonShibLoginButton() const;
    QAbstractButton* shibLoginButton() const;
    QAbstractButton* refreshButton() const;
    QAbstractButton* guestRegisterLogin() const;

    // Actions.
    void login();
    void previousViewButton();
    void previousClearcookie();
    void backButton();
    // "Exit": leaves the sign-on flow for the start of the school's sign-on page.
    void exitSignOnFlow();
    void nonShibbolethLogin();
    void backToShibLogin();
    void gotoRegister();
    void gotoForgotPassword();

    // The once-per-reset set-up of the first drawing (also run by paintEvent).
    void drawingSetUp();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    // The names a screen reader reads where a control's text does not say it.
    void nameForScreenReaders();
    void connectActions();
    template <typename T> T* child(const char* name) const {
        return findChild<T*>(QLatin1String(name));
    }
};
