/*
 * Builds the login page from one table of controls. Each control is made according to its kind,
 * named with its outlet name and placed in bottom-left coordinates; the page then sets fonts, link
 * styles, placeholders and screen-reader names, and wires buttons to actions. The actions mostly
 * post named view commands or notifications, and they branch on session settings read from
 * GeneralModel's plist values, leaving the window's controller to change the outlets. drawingSetUp
 * sets the focus and the key-view chain for the school's sign-in type. The shared loginViewDrawn
 * flag guards it, so it runs only on the first real paint after the flag is cleared;
 * previousViewButton clears it, so the next showing sets them up again.
 */
#include "client/session/LoginView.h"

#include "client/pipeline/authorisation/LoginController.h"
#include "client/service/ServiceWebPages.h"
#include "client/session/LoginOutlets.h"
#include "client/session/WebSignOnView.h"
#include "client/state/ClientState.h"
#include "client/state/ViewCommand.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Decides which widget buildControls makes for a row. Image becomes a QLabel filled with a
// picture, Radio a container holding two radio buttons, and Web a WebSignOnView.
enum class Kind { Progress, Field, SecureField, Label, Image, Button, CheckBox, Radio, Web };

struct Control {
    const char* outlet;
    Kind kind;
    QRect frame; // bottom-left coordinates of the page
    // For Label, Button and CheckBox rows this is the caption; for Image rows it is the image file
    // name; other kinds do not use it.
    const char* text;
    // The visibility the control starts with; the layouts show or hide it later through its outlet
    // name.
    bool hidden;
};

// The controls in the controller's declaration order, then the page's own. The guest print's
// progress controls live on the guest print page and its release code on the success page. The
// three account buttons that the layouts move (noAccountSession, guestRegistration,
// nonShibbolethLogin) have their two positions at x 80 and 180: left of 86 and 120, right of 170.
const Control kControls[] = {
    {"progressingBar", Kind::Progress, {304, 155, 20, 20}, "", true},
    {"loginProcess", Kind::Progress, {320, 96, 20, 20}, "", true},
    {"usernameText", Kind::Field, {150, 240, 300, 26}, "", true},
    {"passwordText", Kind::SecureField, {150, 182, 300, 26}, "", true},
    {"LoginBut", Kind::Button, {330, 150, 120, 30}, "Log In", true},
    {"chooseLogin", Kind::Radio, {150, 60, 300, 26}, "", true},
    {"ChooseType", Kind::Button, {460, 60, 120, 26}, "Change User", true},
    {"loginHeader", Kind::Image, {250, 336, 100, 56}, "login_header.png", false},
    {"rememberMe", Kind::CheckBox, {150, 152, 140, 24}, "Remember me", false},
    {"loginText", Kind::Label, {150, 306, 300, 24}, "Sign in to print with Quor", false},
    {"noAccount", Kind::Button, {300, 36, 130, 22}, "No account?", true},
    {"exitBut", Kind::Button, {466, 386, 80, 26}, "Exit", true},
    {"studentLabels", Kind::Label, {150, 250, 300, 24}, "my personal computer", true},
    {"labLabels", Kind::Label, {150, 220, 300, 24}, "a shared or public computer", true},
    {"usernameImg", Kind::Label, {150, 270, 300, 18}, "Username", false},
    {"username", Kind::Field, {180, 240, 270, 26}, "", false},
    {"password", Kind::SecureField, {180, 182, 270, 26}, "", false},
    {"nextBut1", Kind::Button, {510, 10, 80, 28}, "Next", true},
    {"webview", Kind::Web, {20, 56, 560, 272}, "", true},
    {"backButtonStudent", Kind::Button, {10, 386, 80, 26}, "Back", true},
    {"addressBar", Kind::Label, {48, 334, 532, 22}, "", true},
    {"greenLockIcon", Kind::Image, {20, 334, 22, 22}, "green_lock.png", true},
    {"backBut", Kind::Button, {10, 386, 80, 26}, "Back", false},
    {"guestPrinting", Kind::Button, {440, 10, 140, 28}, "Guest Printing", true},
    {"loginErrors", Kind::Label, {150, 124, 300, 26}, "", false},
    {"SignBut", Kind::Button, {330, 150, 120, 30}, "Sign In", false},
    {"pwdImg", Kind::Label, {150, 212, 300, 18}, "Password", false},
    {"userIconImg", Kind::Image, {150, 241, 24, 24}, "user_icon.png", false},
    {"pwdIconImg", Kind::Image, {150, 183, 24, 24}, "password_icon.png", false},
    {"noAccountImage", Kind::Label, {118, 36, 178, 22}, "Don't have an account?", true},
    {"guestRegistration", Kind::Button, {80, 10, 140, 28}, "Register", true},
    {"noAccountSession", Kind::Button, {80, 10, 140, 28}, "Register", false},
    {"dontHaveAccountLabel", Kind::Label, {80, 40, 200, 20}, "Don't have an account?", false},
    {"forgotPassword", Kind::Button, {300, 100, 150, 24}, "Forgot password?", false},
    {"shibLogin", Kind::Button, {270, 60, 180, 24}, "Sign in with your school", true},
    {"backButHidden", Kind::Button, {100, 386, 80, 26}, "Back", true},
    {"nonShibbolethLogin", Kind::Button, {80, 10, 140, 28}, "Sign in with password", true},
    // Where the form's layout has them; LoginOutlets::placeLabHold moves them over a web page.
    {"timerLabel", Kind::Label, {364, 342, 226, 44}, "", true},
    {"cancelTimerButton", Kind::Button, {510, 312, 80, 26}, "Cancel", true},
    {"helpButton", Kind::Button, {556, 386, 30, 26}, "?", false},
    {"backBut1", Kind::Button, {10, 10, 80, 28}, "Back", true},
    // The page's own.
    {"refreshButton", Kind::Button, {180, 386, 80, 26}, "Refresh", true},
};

// The pictures that screen readers skip.
const char* const kDecorativePictures[] = {"pwdIconImg", "loginScreenBgImage", "userIconImg"};

// A fresh GeneralModel per call. The callers compare the result with fixed values such as LABUSER,
// so any other value, an empty one included, takes the not-matching branch.
QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

} // namespace

LoginView::LoginView(QWidget* parent) : LinkedView(QStringLiteral("loginScreen"), parent) {
    // The controls must exist before connectActions and the loop below look them up by name, so
    // this order matters.
    buildControls();
    connectActions();
    // awakeFromNib: the three pictures carry no role, so screen readers pass them by.
    for (const char* name : kDecorativePictures) {
        // loginScreenBgImage is made in buildControls outside the table, so all three names are
        // found; a missing one is skipped.
        if (QWidget* picture = child<QWidget>(name)) {
            picture->setProperty("accessibilityRole", QString());
            picture->setAccessibleName(QString());
        }
    }
}

void LoginView::buildControls() {
    auto* background = new QLabel(this);
    background->setObjectName(QStringLiteral("loginScreenBgImage"));
    BottomLeftFrames::setFrame(background, QRect(0, 0, kWidth, kHeight));
    NamedImage::showFitted(background, QStringLiteral("login_background.png"));
    // Lowered beneath every sibling so that it sits behind the controls made after it from the
    // table.
    background->lower();

    // Rows are made in table order, so where frames overlap a later row lies above an earlier one;
    // for example, backBut covers backButtonStudent, which has the same frame.
    for (const Control& control : kControls) {
        QWidget* widget = nullptr;
        const QString text = QString::fromUtf8(control.text);
        // Every Kind has a case, so widget is set before it is named and placed below.
        switch (control.kind) {
        case Kind::Progress:
            widget = new ProgressIndicator(this);
            break;
        case Kind::Field:
        case Kind::SecureField: {
            auto* field = new QLineEdit(this);
            if (control.kind == Kind::SecureField) {
                field->setEchoMode(QLineEdit::Password);
            }
            widget = field;
            break;
        }
        case Kind::Label:
            widget = new QLabel(text, this);
            break;
        case Kind::Image:
            widget = new QLabel(this);
            break;
        case Kind::Button:
            widget = new QPushButton(text, this);
            break;
        case Kind::CheckBox:
            widget = new QCheckBox(text, this);
            break;
        case Kind::Radio: {
            // The container gets the outlet name chooseLogin and the row's frame. Its two radios,
            // chooseLoginPersonal and chooseLoginLab, are arranged by the layout inside it, and
            // the button group lets only one of them be checked at a time.
            widget = new QWidget(this);
            auto* layout = new QHBoxLayout(widget);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* group = new QButtonGroup(widget);
            for (const char* choice : {"Personal", "Lab"}) {
                auto* radio = new QRadioButton(QString::fromLatin1(choice), widget);
                radio->setObjectName(QStringLiteral("chooseLogin%1").arg(QLatin1String(choice)));
                group->addButton(radio);
                layout->addWidget(radio);
            }
            break;
        }
        case Kind::Web:
            widget = new WebSignOnView(this);
            break;
        }
        // The outlet name is what LoginOutlets and child<> find the control by, so every row must
        // have a unique one.
        widget->setObjectName(QLatin1String(control.outlet));
        BottomLeftFrames::setFrame(widget, control.frame);
        if (control.kind == Kind::Image) {
            // For Image rows the text is a file name; for example, user_icon.png is fitted into
            // its 24 by 24 frame.
            NamedImage::showFitted(widget, text);
        }
        widget->setHidden(control.hidden);
    }
    if (auto* label = child<QLabel>("loginErrors")) {
        label->setStyleSheet(QStringLiteral("color: #c0392b; font-size: 11px;"));
        // A sign-in the service failed says what happened and what to do: two lines between
        // the password field and the links below it.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    if (auto* label = child<QLabel>("noAccountImage")) {
        // Right-aligned so the question ends beside its link: its frame ends at x 296, and
        // noAccount starts at 300 on the same line.
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // The lab hold's countdown sentence, above the button that cancels the held print.
    if (auto* label = child<QLabel>("timerLabel")) {
        // Word wrap lets the countdown sentence use two lines of its 44-point-high frame instead
        // of being cut off.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (auto* button = child<QPushButton>("cancelTimerButton")) {
        // The caption only says Cancel; the accessible name says what is cancelled.
        button->setAccessibleName(QStringLiteral("Cancel the held print"));
    }
    // The ways out of the form read as links, beside the one button that signs in; the
    // keyboard focus underlines them, as no frame shows it.
    for (const char* name : {"forgotPassword", "noAccount", "shibLogin"}) {
        if (auto* link = child<QPushButton>(name)) {
            link->setFlat(true);
            link->setCursor(Qt::PointingHandCursor);
            link->setStyleSheet(QStringLiteral(
                "QPushButton { border: none; background: transparent; color: #1f6fc4;"
                " text-align: right; padding: 0 4px; }"
                "QPushButton:hover, QPushButton:focus { text-decoration: underline; }"
                "QPushButton:disabled { color: #9aa3ad; }"));
            if (QLatin1String(name) == QLatin1String("noAccount")) {
                // It follows its question on the same line.
                link->setStyleSheet(link->styleSheet().replace(QStringLiteral("text-align: right"),
                                                               QStringLiteral("text-align: left")));
            }
        }
    }
    // All four fields are rows of kControls, so these lookups find them.
    child<QLineEdit>("username")->setPlaceholderText(QStringLiteral("Username"));
    child<QLineEdit>("password")->setPlaceholderText(QStringLiteral("Password"));
    child<QLineEdit>("usernameText")->setPlaceholderText(QStringLiteral("Username"));
    child<QLineEdit>("passwordText")->setPlaceholderText(QStringLiteral("Password"));
    nameForScreenReaders();
    if (auto* address = child<QLabel>("addressBar")) {
        // The address can be selected and copied but not edited.
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
}

void LoginView::nameForScreenReaders() {
    // The fields are named by the captions above them, which follow the school's words ("Student
    // ID", "PIN"); a placeholder is only a description, so the fields went unnamed.
    child<QLabel>("usernameImg")->setBuddy(child<QLineEdit>("username"));
    child<QLabel>("pwdImg")->setBuddy(child<QLineEdit>("password"));
    // These two fields have no caption label to act as their buddy, so they are named directly.
    child<QLineEdit>("usernameText")->setAccessibleName(QStringLiteral("Username"));
    child<QLineEdit>("passwordText")->setAccessibleName(QStringLiteral("Password"));
    // "?" read aloud says nothing of where it leads.
    child<QPushButton>("helpButton")->setAccessibleName(QStringLiteral("Help"));
    // The radio buttons of the hidden computer-type row: the role is said with the name.
    child<QWidget>("chooseLogin")->setAccessibleName(QStringLiteral("Kind of computer"));
    // The school's page is reached through the web view; the engine's view takes the focus
    // once it is made.
    child<QWidget>("webview")->setAccessibleName(QStringLiteral("Sign-in page of your school"));
}

void LoginView::connectActions() {
    // Connects a named button to a member action; a missing button is skipped. The member pointer
    // is captured by value, so each connection keeps its own action.
    auto onClick = [this](const char* name, void (LoginView::*action)()) {
        if (auto* button = child<QAbstractButton>(name)) {
            connect(button, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        }
    };
    onClick("SignBut", &LoginView::login);
    onClick("backBut", &LoginView::previousViewButton);
    // The web page's own Back goes where the form's goes.
    onClick("backButtonStudent", &LoginView::previousViewButton);
    // Out of a sign-on flow that went astray: the school's sign-on page, from its start.
    onClick("exitBut", &LoginView::exitSignOnFlow);
    // Refresh loads the school's sign-on page again through backButton; it does not go to the
    // previous page.
    onClick("refreshButton", &LoginView::backButton);
    onClick("nonShibbolethLogin", &LoginView::nonShibbolethLogin);
    onClick("shibLogin", &LoginView::backToShibLogin);
    onClick("guestRegistration", &LoginView::gotoRegister);
    onClick("noAccountSession", &LoginView::gotoRegister);
    onClick("forgotPassword", &LoginView::gotoForgotPassword);
    // Return in either field signs in, as the default button would.
    for (const char* name : {"username", "password"}) {
        connect(child<QLineEdit>(name), &QLineEdit::returnPressed, this, [this] {
            // Return acts only while the sign-in button is visible and enabled, so the fields
            // cannot sign in from a layout that hides that button.
            if (loginSigninButton()->isVisible() && loginSigninButton()->isEnabled()) {
                login();
            }
        });
    }
}

// Each accessor looks the control up by its outlet name and gives null when the control is missing
// or of another type.
QLineEdit* LoginView::loginUserNameTextField() const {
    return child<QLineEdit>("username");
}
QLabel* LoginView::passwordIconImage() const {
    return child<QLabel>("pwdIconImg");
}
QLabel* LoginView::loginScreenBgImage() const {
    return child<QLabel>("loginScreenBgImage");
}
QLabel* LoginView::userIconImage() const {
    return child<QLabel>("userIconImg");
}
QLineEdit* LoginView::loginPasswordTextField() const {
    return child<QLineEdit>("password");
}
QAbstractButton* LoginView::loginSigninButton() const {
    return child<QAbstractButton>("SignBut");
}
WebSignOnView* LoginView::loginWebview() const {
    return child<WebSignOnView>("webview");
}
QAbstractButton* LoginView::loginHelpButton() const {
    return child<QAbstractButton>("helpButton");
}
QAbstractButton* LoginView::loginNoAccSessionButton() const {
    return child<QAbstractButton>("noAccountSession");
}
QAbstractButton* LoginView::loginBackToPrefUpButton() const {
    return child<QAbstractButton>("backBut");
}
QAbstractButton* LoginView::loginForgetPasswordButton() const {
    return child<QAbstractButton>("forgotPassword");
}
QAbstractButton* LoginView::guestOptionButton() const {
    return child<QAbstractButton>("guestPrinting");
}
QAbstractButton* LoginView::nonShibLoginButton() const {
    return child<QAbstractButton>("nonShibbolethLogin");
}
QAbstractButton* LoginView::shibLoginButton() const {
    return child<QAbstractButton>("shibLogin");
}
QAbstractButton* LoginView::refreshButton() const {
    return child<QAbstractButton>("refreshButton");
}
QAbstractButton* LoginView::guestRegisterLogin() const {
    return child<QAbstractButton>("guestRegistration");
}

void LoginView::login() {
    ScopedTrace trace("LoginView", "login");
    // getUserName is posted before the login flow starts; the flow runs on a LoginController made
    // just for this call.
    ViewCommand::post(QStringLiteral("getUserName"));
    LoginController().loginFlow();
}

void LoginView::previousViewButton() {
    ScopedTrace trace("LoginView", "previousViewButton");
    // schoolListDrawn and loginViewDrawn are cleared on every path, so both pages set themselves
    // up again on their next paint.
    SessionFlags& flags = SessionFlags::shared();
    flags.schoolListDrawn = 0;
    // Only a computer that is not a lab computer leaves for the user selection; on a LABUSER
    // computer only the flags change.
    if (plistText("pcTypeSession") != QLatin1String("LABUSER")) {
        ViewCommand::post(QStringLiteral("labLogToUser"));
        if (plistText("schoolTypeSession") == QLatin1String("SESSION")) {
            // Cookies are cleared only for a SESSION school, whose sign-in goes through the web
            // page.
            previousClearcookie();
        }
        NotificationCenter::defaultCenter().post(QStringLiteral("labLoginToUserSelection"));
    }
    flags.loginViewDrawn = 0;
}

void LoginView::previousClearcookie() {
    ScopedTrace trace("LoginView", "previousClearcookie");
    GeneralModel().clearCookies();
}

void LoginView::backButton() {
    ScopedTrace trace("LoginView", "backButton");
    // Setting webLoginLoaded to 0 marks the school's page as not yet loaded, so the load about to
    // be asked for counts as a fresh one.
    SessionFlags::shared().webLoginLoaded = 0;
    // The sign-on URL is copied from the plist into user defaults before loadWebUrl is posted, so
    // the load reads the school's stored address.
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           GeneralModel().plistValue(QStringLiteral("schoolShibUrlSession")));
    ViewCommand::post(QStringLiteral("loadWebUrl"));
}

void LoginView::exitSignOnFlow() {
    ScopedTrace trace("LoginView", "exitSignOnFlow");
    if (QWidget* exit = child<QWidget>("exitBut")) {
        exit->hide();
    }
    // Cookies are cleared before the reload, so the school's page starts from its beginning
    // instead of resuming the flow that went astray.
    GeneralModel().clearCookies();
    backButton();
}

void LoginView::nonShibbolethLogin() {
    ScopedTrace trace("LoginView", "nonShibbolethLogin");
    // Example: a lab computer of type AD posts goToNonShib, nonShibAllignment, hideGuestPrinting,
    // shibHideBack and shibHideNoAccount, in that order. A personal computer posts goToNonShib,
    // nonShibAllignment, shibHideGuest and shibHideNoAccount.
    ViewCommand::post(QStringLiteral("goToNonShib"));
    ViewCommand::post(QStringLiteral("nonShibAllignment"));
    if (plistText("pcTypeSession") == QLatin1String("LABUSER")) {
        if (plistText("LabUserType") == QLatin1String("AD")) {
            ViewCommand::post(QStringLiteral("hideGuestPrinting"));
        }
        ViewCommand::post(QStringLiteral("shibHideBack"));
    } else {
        ViewCommand::post(QStringLiteral("shibHideGuest"));
    }
    ViewCommand::post(QStringLiteral("shibHideNoAccount"));
}

void LoginView::backToShibLogin() {
    ScopedTrace trace("LoginView", "backToShibLogin");
    LoginOutlets outlets(this);
    // helpButton is listed at both ends with closed false. The chain therefore runs help, webview,
    // nonShibbolethLogin, guestPrinting, refreshButton and back to help, both as the property and
    // as the tab order. The last entry itself gets no link.
    outlets.keyViewLoop({QStringLiteral("helpButton"), QStringLiteral("webview"),
                         QStringLiteral("nonShibbolethLogin"), QStringLiteral("guestPrinting"),
                         QStringLiteral("refreshButton"), QStringLiteral("helpButton")},
                        false);
    ViewCommand::post(QStringLiteral("showShibViews"));
    GeneralModel model;
    if (plistText("pcTypeSession") == QLatin1String("LABUSER")) {
        // The guest setting is stored in user defaults as the string 1 or 0 for code that reads it
        // later.
        const int enableGuest = model.plistValue(QStringLiteral("enableGuestSession")).toInt();
        UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(enableGuest));
        ViewCommand::post(QStringLiteral("shibLoginButtonAllignment"));
        // An AD lab gets shibAllignment and no guest button; any other lab gets the guest button
        // only when enableGuest is 1.
        if (plistText("LabUserType") == QLatin1String("AD")) {
            ViewCommand::post(QStringLiteral("shibAllignment"));
        } else if (enableGuest == 1) {
            ViewCommand::post(QStringLiteral("showGuestPrinting"));
        }
        ViewCommand::post(QStringLiteral("hideAccountSession"));
    } else {
        ViewCommand::post(QStringLiteral("showBackButton"));
    }
    // Cookies are cleared and the loaded flag is reset before loadShibUrl is posted, so the
    // school's page loads from its start.
    model.clearCookies();
    SessionFlags::shared().webLoginLoaded = 0;
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           model.plistValue(QStringLiteral("schoolShibUrlSession")));
    ViewCommand::post(QStringLiteral("loadShibUrl"));
}

void LoginView::gotoRegister() {
    ScopedTrace trace("LoginView", "gotoRegister");
    // Both paths are on the service's web site and open through ServiceWebPages.
    ServiceWebPages::open(QStringLiteral("/login"));
}

void LoginView::gotoForgotPassword() {
    ScopedTrace trace("LoginView", "gotoForgotPassword");
    ServiceWebPages::open(QStringLiteral("/user/forgot-password"));
}

void LoginView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // The picture a page move takes of the page is no showing of it.
    if (!isSnapshotting()) {
        drawingSetUp();
    }
}

void LoginView::drawingSetUp() {
    SessionFlags& flags = SessionFlags::shared();
    int expected = 0;
    // The compare-exchange from 0 to 1 lets exactly one paint after a reset run the setup; every
    // later paint finds 1 and returns at once.
    if (!flags.loginViewDrawn.compare_exchange_strong(expected, 1)) {
        return;
    }
    ScopedTrace trace("LoginView", "drawRect");
    GeneralModel model;
    const QString schoolType = model.plistValue(QStringLiteral("schoolTypeSession")).toString();
    const QString pcType = model.plistValue(QStringLiteral("pcTypeSession")).toString();
    const bool lab = pcType == QLatin1String("LABUSER");
    LoginOutlets outlets(window());
    const QString help = QStringLiteral("helpButton");
    const QString web = QStringLiteral("webview");
    const QString user = QStringLiteral("username");
    const QString pass = QStringLiteral("password");
    const QString sign = QStringLiteral("SignBut");

    bool announce = true;
    // SESSION schools sign in on the web page, so the web view takes the focus. A lab computer's
    // chain is closed over five controls, from help back to help.
    if (schoolType == QLatin1String("SESSION")) {
        outlets.focus("webview");
        if (lab) {
            outlets.keyViewLoop({help, web, QStringLiteral("nonShibbolethLogin"),
                                 QStringLiteral("guestPrinting"), QStringLiteral("refreshButton")});
        } else {
            // Only the help button is given a next key view.
            outlets.keyViewLoop({help, web}, false);
        }
    } else {
        outlets.focus("username");
        // The chain ends at Guest Printing on a lab computer and at Back on a personal one.
        const QString last = lab ? QStringLiteral("guestPrinting") : QStringLiteral("backBut");
        if (schoolType == QLatin1String("FEDERATED")) {
            // Federated pages get no welcome announcement; their chain passes through Register
            // instead of the forgot-password and account links.
            announce = false;
            outlets.keyViewLoop(
                {help, user, pass, sign, QStringLiteral("guestRegistration"), last});
        } else {
            outlets.keyViewLoop({help, user, pass, sign, QStringLiteral("forgotPassword"),
                                 QStringLiteral("noAccountSession"), last});
            int relayout = 1;
            // loginViewRelayout is used up: only when it was 1 is it set back to 0 and the
            // username field made the window's initial first responder, so a second pass skips
            // this.
            if (flags.loginViewRelayout.compare_exchange_strong(relayout, 0) &&
                window() != nullptr) {
                window()->setProperty("initialFirstResponder", user);
            }
        }
    }
    if (schoolType != QLatin1String("SESSION")) {
        // "Remember me" sits between the password and the sign-in button: Tab reaches it
        // there, though the key-view chain passes it by.
        QWidget* remember = child<QWidget>("rememberMe");
        if (remember != nullptr && loginPasswordTextField() != nullptr &&
            loginSigninButton() != nullptr) {
            QWidget::setTabOrder(loginPasswordTextField(), remember);
            QWidget::setTabOrder(remember, loginSigninButton());
        }
    }
    // Announced to the control that now has the focus: the web view for SESSION schools, otherwise
    // the username field.
    if (announce) {
        Announcer::announce(Announcer::focusedElement(window()),
                            QStringLiteral("Welcome to the login screen"));
    }
}
