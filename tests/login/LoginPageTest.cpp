/*
 * Drives the login page of the wizard window through the LoginWindow harness and checks its
 * outlets, validation messages, focus and key-view loops, spoken announcements, stored
 * preferences, opened web pages and switches between the web and form layouts. The fixture resets
 * client state and writes a STUDENT/INTERNAL preference plist before each test, so a test that
 * needs another computer or school type rewrites the plist itself. Commands go in through
 * LoginWindow::post, which hands a word to ViewCommand, and the harness routes "enableViews"
 * notifications to the controller. Results are read back by object name through outlet(). Shared
 * SessionFlags such as loginViewDrawn are set by hand to choose whether the page's first-drawing
 * set-up still runs.
 */
#include "LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/session/LoginView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class LoginPage : public ::testing::Test {
protected:
    // State is reset before the plist is written, so flags and defaults left by an earlier test
    // cannot decide which layout a new window shows.
    void SetUp() override {
        resetClientState();
        // A student computer at an internal school is the default layout; tests that need another
        // layout rewrite the plist before the call that depends on it.
        LoginWindow::writePreferences("STUDENT", "INTERNAL");
    }
    // Resetting again on the way out keeps this suite's flags and defaults from reaching tests in
    // other suites.
    void TearDown() override { resetClientState(); }

    // Yields null when no child has this name or the child is not a QLineEdit; callers dereference
    // the result directly.
    static QLineEdit* field(LoginWindow& w, const char* name) {
        return qobject_cast<QLineEdit*>(w.outlet(name));
    }
    // The named outlet must be a QLabel, because the cast result is dereferenced without a check.
    static QString label(LoginWindow& w, const char* name) {
        return qobject_cast<QLabel*>(w.outlet(name))->text();
    }

    TestEnvironment env;
};

// Object names every freshly built window must contain; the first test looks each one up with
// findChild, so renaming a control in the window breaks that test until this list is updated.
const char* const kOutlets[] = {"progressingBar",
                                "loginProcess",
                                "usernameText",
                                "passwordText",
                                "LoginBut",
                                "chooseLogin",
                                "ChooseType",
                                "loginHeader",
                                "rememberMe",
                                "loginText",
                                "noAccount",
                                "cancelPrintButton",
                                "exitBut",
                                "studentLabels",
                                "labLabels",
                                "usernameImg",
                                "username",
                                "password",
                                "nextBut1",
                                "webview",
                                "backButtonStudent",
                                "addressBar",
                                "greenLockIcon",
                                "backBut",
                                "guestPrinting",
                                "loginErrors",
                                "SignBut",
                                "pwdImg",
                                "userIconImg",
                                "pwdIconImg",
                                "noAccountImage",
                                "guestRegistration",
                                "noAccountSession",
                                "dontHaveAccountLabel",
                                "forgotPassword",
                                "shibLogin",
                                "backButHidden",
                                "nonShibbolethLogin",
                                "timerLabel",
                                "cancelTimerButton",
                                "helpButton",
                                "guestPrintProcess",
                                "ProcessStatusPercent",
                                "guestLogLabel",
                                "waitLabel",
                                "guestCancelBut",
                                "fileName",
                                "retryGuestPrint",
                                "releaseCodeValue",
                                "backBut1",
                                "cancelThePrint",
                                "loginScreenBgImage",
                                "refreshButton"};

} // namespace

TEST_F(LoginPage, EveryOutletIsAChildNamedAfterIt) {
    LoginWindow w;
    for (const char* name : kOutlets) {
        EXPECT_NE(w.outlet(name), nullptr) << name;
    }
    EXPECT_EQ(w.window().loginScreen()->objectName(), "loginScreen");
    EXPECT_EQ(w.window().viewTemplate()->objectName(), "viewTemplate");
    EXPECT_EQ(w.window().closeButton()->objectName(), "closeButton");
    EXPECT_EQ(field(w, "password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field(w, "passwordText")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field(w, "username")->placeholderText(), "Username");
    // The progress bar must really be a ProgressIndicator, not just a QWidget, because the sign-in
    // tests call isAnimating on it.
    EXPECT_NE(qobject_cast<ProgressIndicator*>(w.outlet("progressingBar")), nullptr);
    EXPECT_EQ(w.outlet("userIconImg")->property("imageName").toString(), "user_icon.png");
    // The pictures that screen readers skip.
    for (const char* picture : {"pwdIconImg", "loginScreenBgImage", "userIconImg"}) {
        // Comparing with a QVariant holding an empty QString means an image whose property was
        // never set fails too, since an invalid QVariant does not equal it.
        EXPECT_EQ(w.outlet(picture)->property("accessibilityRole"), QVariant(QString())) << picture;
    }
    // The page's own outlets are the same controls.
    LoginView* page = w.window().loginScreen();
    // Pointer equality: the page's own accessors must hand back the very widgets findChild finds,
    // not copies or look-alikes.
    EXPECT_EQ(page->loginUserNameTextField(), w.outlet("username"));
    EXPECT_EQ(page->loginSigninButton(), w.outlet("SignBut"));
    EXPECT_EQ(page->guestRegisterLogin(), w.outlet("guestRegistration"));
    // The movable account buttons stand at their left position, 100 points from the right one.
    for (const char* button : {"noAccountSession", "guestRegistration", "nonShibbolethLogin"}) {
        // x is read through BottomLeftFrames; 80 is the left spot and 180 the right one, the pair
        // the lab-computer switching test moves between.
        EXPECT_EQ(BottomLeftFrames::frame(w.outlet(button)).x(), 80) << button;
    }
}

// Worked case: the parent is 100 high and the frame has y 20 and height 40 counted from the
// bottom, so the Qt top edge is 100 - 20 - 40 = 40, and frame() converts it back to the same
// rectangle.
TEST_F(LoginPage, FramesAreGivenFromTheBottomLeft) {
    QWidget parent;
    parent.resize(200, 100);
    QWidget child(&parent);
    BottomLeftFrames::setFrame(&child, QRect(10, 20, 30, 40));
    EXPECT_EQ(child.geometry(), QRect(10, 40, 30, 40));
    EXPECT_EQ(BottomLeftFrames::frame(&child), QRect(10, 20, 30, 40));
}

TEST_F(LoginPage, EmptyFieldsShowTheSchoolsLabelFocusTheFieldAndAreSpoken) {
    // The page's own welcome announcement is not part of this.
    SessionFlags::shared().loginViewDrawn = 1;
    // The flag above is set before the window is built, so the only announcements recorded here
    // come from the validation itself.
    LoginWindow w;
    w.window().show();
    // Back is disabled first so the later check proves that a failed validation turns it back on.
    w.outlet("backBut")->setEnabled(false);

    // Empty user name.
    field(w, "password")->setText("pw");
    // The visible message uses the school's user label from the plist ("Student ID"), while the
    // spoken one uses the generic word "Username".
    w.window().loginScreen()->login();
    EXPECT_EQ(label(w, "loginErrors"), "Student ID should not be empty");
    EXPECT_EQ(w.window().property("firstResponder").toString(), "username");
    EXPECT_TRUE(w.outlet("backBut")->isEnabled());
    EXPECT_TRUE(w.outlet("guestPrinting")->isEnabled());
    // Waits up to the default 5000 ms for at least one announcement; with the welcome suppressed,
    // the first one is the empty-user-name message.
    auto spoken = w.announcements(1);
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].text, "Username should not be empty");
    EXPECT_EQ(spoken[0].priority, 90);
    EXPECT_EQ(spoken[0].element, "username");
    // Validation must not leave a marker in the user defaults behind.
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("emptyUserName")));

    // Blanks only count as empty; then the password.
    field(w, "username")->setText("   ");
    // Three spaces count as empty, giving the same label and a second announcement.
    w.window().loginScreen()->login();
    EXPECT_EQ(label(w, "loginErrors"), "Student ID should not be empty");
    field(w, "username")->setText("erin");
    field(w, "password")->clear();
    w.window().loginScreen()->login();
    EXPECT_EQ(label(w, "loginErrors"), "PIN should not be empty");
    EXPECT_EQ(w.window().property("firstResponder").toString(), "password");
    // Announcements accumulate for the window's lifetime: the empty name, the blank name, then the
    // password, so the password message is at index 2.
    spoken = w.announcements(3);
    ASSERT_EQ(spoken.size(), 3u);
    EXPECT_EQ(spoken[2].text, "Password should not be empty");
    EXPECT_EQ(spoken[2].element, "password");
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("emptyPassword")));
}

// The user name keeps its leading and trailing spaces, while the password lives only in memory.
TEST_F(LoginPage, TypedCredentialsGoToTheSignInInMemory) {
    LoginWindow w;
    QTest::keyClicks(field(w, "username"), " fay ");
    QTest::keyClicks(field(w, "password"), "open sesame");
    // Posting getUserName makes the controller read both fields; only the user name goes to the
    // user defaults.
    LoginWindow::post(QStringLiteral("getUserName"));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("userName")), " fay ");
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passWord")));
    // The typed credentials are held in the shared typedLoginModal, which must exist after the
    // post.
    const auto typed = SharedInstances::shared().typedLoginModal.get();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->getUserName(), " fay ");
    EXPECT_EQ(typed->getPassword(), "open sesame");
    // Nothing of the password reaches the settings file on disk.
    QSettings settings(QStringLiteral("Quor"), QStringLiteral("quor-duzidudi"));
    // sync flushes any pending writes, so the file read next holds everything the client stored.
    settings.sync();
    EXPECT_FALSE(TestEnvironment::readFile(settings.fileName()).contains("open sesame"));
}

// The checkbox state is stored as the strings "yes" and "no"; an unchecked box right after
// construction gives "no".
TEST_F(LoginPage, RememberMeIsStored) {
    LoginWindow w;
    LoginWindow::post(QStringLiteral("rememberState"));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("rememberMeSession")), "no");
    qobject_cast<QCheckBox*>(w.outlet("rememberMe"))->setChecked(true);
    LoginWindow::post(QStringLiteral("rememberState"));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("rememberMeSession")), "yes");
}

TEST_F(LoginPage, LinksOpenTheServicesPagesOnTheConfiguredSite) {
    LoginWindow w;
    // Both clicks come before serviceWebSite is set, so they open pages on the default site.
    qobject_cast<QAbstractButton*>(w.outlet("forgotPassword"))->click();
    qobject_cast<QAbstractButton*>(w.outlet("noAccountSession"))->click();
    // From here gotoRegister builds its page on the configured base, so the third page carries the
    // new host and the same login path.
    UserDefaults::setValue(QStringLiteral("serviceWebSite"), QStringLiteral("http://127.0.0.1:9/"));
    w.window().loginScreen()->gotoRegister();
    // openedPages returns the recorded pages in the order they were opened, so the order of the
    // list is part of the check.
    EXPECT_EQ(w.openedPages(), (QList<QUrl>{QUrl("https://www.quor.example/user/forgot-password"),
                                            QUrl("https://www.quor.example/login"),
                                            QUrl("http://127.0.0.1:9/login")}));
}

namespace {
// One expected outcome of the first drawing: whether the welcome is spoken, which control gets
// focus, the chain of nextKeyView names, and whether the last link points back to the first.
struct DrawingCase {
    const char* pcType;
    const char* schoolType;
    bool announced;
    const char* firstResponder;
    QStringList loop;
    bool closed;
};
} // namespace

TEST_F(LoginPage, FirstDrawingSetsFocusKeyOrderAndAnnouncesByLayout) {
    // Federated schools expect no welcome; a lab computer with an empty school type expects the
    // same form loop as an internal school, except that it ends at guestPrinting.
    const DrawingCase cases[] = {
        {"STUDENT", "SESSION", true, "webview", {"helpButton", "webview"}, false},
        {"STUDENT",
         "FEDERATED",
         false,
         "username",
         {"helpButton", "username", "password", "SignBut", "guestRegistration", "backBut"},
         true},
        {"STUDENT",
         "INTERNAL",
         true,
         "username",
         {"helpButton", "username", "password", "SignBut", "forgotPassword", "noAccountSession",
          "backBut"},
         true},
        {"LABUSER",
         "SESSION",
         true,
         "webview",
         {"helpButton", "webview", "nonShibbolethLogin", "guestPrinting", "refreshButton"},
         true},
        {"LABUSER",
         "FEDERATED",
         false,
         "username",
         {"helpButton", "username", "password", "SignBut", "guestRegistration", "guestPrinting"},
         true},
        {"LABUSER",
         "",
         true,
         "username",
         {"helpButton", "username", "password", "SignBut", "forgotPassword", "noAccountSession",
          "guestPrinting"},
         true},
    };
    for (const DrawingCase& c : cases) {
        SCOPED_TRACE(std::string(c.pcType) + "/" + c.schoolType);
        // Each case writes its own plist before building its window, so no case inherits the
        // previous one's layout.
        LoginWindow::writePreferences(c.pcType, c.schoolType);
        // drawn = 0 lets drawingSetUp run, and relayout = 1 asks it to lay the page out again.
        SessionFlags::shared().loginViewDrawn = 0;
        SessionFlags::shared().loginViewRelayout = 1;
        LoginWindow w;
        // The window is shown and painted first, so the set-up works on a laid-out page.
        w.window().show();
        w.window().repaint();
        w.window().loginScreen()->drawingSetUp();
        EXPECT_EQ(SessionFlags::shared().loginViewDrawn.load(), 1);
        EXPECT_EQ(w.window().property("firstResponder").toString(), c.firstResponder);
        // Walks adjacent pairs; stopping at i + 1 < size keeps c.loop[i + 1] in range, so the
        // two-entry web loop checks only helpButton to webview.
        for (qsizetype i = 0; i + 1 < c.loop.size(); ++i) {
            EXPECT_EQ(w.outlet(c.loop[i])->property("nextKeyView").toString(), c.loop[i + 1])
                << c.loop[i].toStdString();
        }
        // A closed loop ends back at helpButton; in the open case the last control's nextKeyView
        // must be an empty string.
        EXPECT_EQ(w.outlet(c.loop.last())->property("nextKeyView").toString(),
                  c.closed ? c.loop.first() : QString());
        // Waits up to 1000 ms for the expected count, then checks that exactly that many were
        // spoken.
        const auto spoken = w.announcements(c.announced ? 1 : 0, 1000);
        EXPECT_EQ(spoken.size(), c.announced ? 1u : 0u);
        if (c.announced && !spoken.empty()) {
            EXPECT_EQ(spoken[0].text, "Welcome to the login screen");
        }
        // The set-up runs once per reset.
        w.window().loginScreen()->drawingSetUp();
        // With a timeout of 0 this only reads the record; an unchanged count shows that the second
        // set-up, now that loginViewDrawn is 1, spoke nothing more.
        EXPECT_EQ(w.announcements(0, 0).size(), c.announced ? 1u : 0u);
    }
}

// Uses the default STUDENT plist, so Back must post labLoginToUserSelection, which the observer
// records by name.
TEST_F(LoginPage, BackOnAPersonalComputerReturnsToTheComputerTypeChoice) {
    QStringList posted;
    NotificationObserver observer(QStringLiteral("labLoginToUserSelection"),
                                  [&](const QString& name, const QVariantMap&) { posted << name; });
    LoginWindow w;
    SessionFlags::shared().loginViewDrawn = 1;
    SessionFlags::shared().schoolListDrawn = 1;
    // chooseLogin is shown first, so its hidden state afterwards proves that previousViewButton
    // hides it.
    w.outlet("chooseLogin")->show();
    w.window().loginScreen()->previousViewButton();
    EXPECT_EQ(posted, QStringList{"labLoginToUserSelection"});
    // The computer-type row has no action on this page: it does not stay behind on it.
    EXPECT_TRUE(w.outlet("chooseLogin")->isHidden());
    EXPECT_TRUE(w.outlet("ChooseType")->isHidden());
    EXPECT_EQ(SessionFlags::shared().loginViewDrawn.load(), 0);
    EXPECT_EQ(SessionFlags::shared().schoolListDrawn.load(), 0);

    // On a lab computer only the two flags are reset.
    LoginWindow::writePreferences("LABUSER", "INTERNAL");
    posted.clear();
    SessionFlags::shared().loginViewDrawn = 1;
    w.window().loginScreen()->previousViewButton();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_EQ(SessionFlags::shared().loginViewDrawn.load(), 0);
}

TEST_F(LoginPage, SwitchingFromTheWebPageToTheFormAndBackOnALabComputer) {
    // A lab computer on a web sign-on school with guests enabled, so the web layout offers the
    // form switch and guest printing.
    LoginWindow::writePreferences(
        "LABUSER", "SESSION",
        {{"enableGuestSession", 1}, {"schoolShibUrlSession", "http://127.0.0.1:9/sso"}});
    LoginWindow w;
    ViewNavigation& nav = w.controller();
    nav.showSessionLogin();
    // The switch button is moved to its right spot (180) so that the later check for 80 proves the
    // switch to the form moves it back.
    BottomLeftFrames::setX(w.outlet("nonShibbolethLogin"), 180);
    w.outlet("nonShibbolethLogin")->show();

    // Swapping to the form shows the credential fields and hides the web page, the form switch and
    // Back.
    w.window().loginScreen()->nonShibbolethLogin();
    EXPECT_FALSE(w.outlet("username")->isHidden());
    EXPECT_TRUE(w.outlet("webview")->isHidden());
    EXPECT_TRUE(w.outlet("nonShibbolethLogin")->isHidden());
    EXPECT_FALSE(w.outlet("shibLogin")->isHidden());
    EXPECT_TRUE(w.outlet("backBut")->isHidden());
    EXPECT_FALSE(w.outlet("noAccountSession")->isHidden());
    EXPECT_EQ(BottomLeftFrames::frame(w.outlet("nonShibbolethLogin")).x(), 80);
    // The form's key loop is rebuilt so that username leads to password.
    EXPECT_EQ(w.outlet("username")->property("nextKeyView").toString(), "password");

    // Back to the web page: guest printing and the form switch return, and the no-account button
    // goes.
    w.window().loginScreen()->backToShibLogin();
    EXPECT_FALSE(w.outlet("webview")->isHidden());
    EXPECT_TRUE(w.outlet("username")->isHidden());
    EXPECT_FALSE(w.outlet("guestPrinting")->isHidden());
    EXPECT_TRUE(w.outlet("noAccountSession")->isHidden());
    EXPECT_FALSE(w.outlet("nonShibbolethLogin")->isHidden());
    // The address bar shows the sign-on URL after seven leading spaces.
    EXPECT_EQ(qobject_cast<QLabel*>(w.outlet("addressBar"))->text(),
              "       http://127.0.0.1:9/sso");
    // The school's URL and guest setting are read from the plist and are not copied into the user
    // defaults.
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("schoolShibUrlSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("enableGuest")));
    // The web view asks for exactly the sign-on URL from the plist.
    EXPECT_EQ(w.outlet("webview")->property("requestedUrl").toUrl(),
              QUrl("http://127.0.0.1:9/sso"));
}

// The buttons a person sees with this text (a window that is not shown counts its controls that
// would show).
static QStringList visibleButtons(LoginWindow& w, const QString& text) {
    // Matches the text exactly and returns object names in findChildren order, so a test can
    // report which buttons clash.
    QStringList found;
    for (QAbstractButton* button : w.window().findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&w.window()) && button->text() == text) {
            found << button->objectName();
        }
    }
    return found;
}

// Every student layout, form or web, must show exactly one Back, and clicking it must lead to the
// computer-type choice.
TEST_F(LoginPage, EachLayoutOffersOneBackAndItWorks) {
    QStringList posted;
    NotificationObserver observer(QStringLiteral("labLoginToUserSelection"),
                                  [&](const QString& name, const QVariantMap&) { posted << name; });
    // Each layout replays, in order, the command words the school list posts for that kind of
    // school; the controller argument is not used.
    const struct {
        const char* name;
        const char* schoolType;
        std::function<void(ViewNavigation&)> layout;
    } layouts[] = {
        // What the school list's Next and the school-type decision post for each school.
        {"personal form", "INTERNAL",
         [](ViewNavigation&) {
             for (const char* word :
                  {"showBakButton", "hideLoginProcess", "showUserNameAndPasswordField",
                   "hibeShibLoginView", "nonFederateSchool", "shibHidden"}) {
                 LoginWindow::post(QString::fromLatin1(word));
             }
         }},
        {"personal web sign-on", "SESSION",
         [](ViewNavigation&) {
             for (const char* word : {"showBakButton", "hideLoginProcess", "showSession"}) {
                 LoginWindow::post(QString::fromLatin1(word));
             }
         }},
    };
    // Each layout gets its own plist and a new window, so one layout's state cannot leak into the
    // next.
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        LoginWindow::writePreferences("STUDENT", layout.schoolType);
        LoginWindow w;
        layout.layout(w.controller());
        const QStringList backs = visibleButtons(w, QStringLiteral("Back"));
        // Stops this layout if there is no Back or more than one, printing their names.
        ASSERT_EQ(backs.size(), 1) << backs.join(", ").toStdString();
        posted.clear();
        // Clicks whichever button was found, so the test checks the one a person would press.
        qobject_cast<QAbstractButton*>(w.outlet(backs.first()))->click();
        EXPECT_EQ(posted, QStringList{"labLoginToUserSelection"});
    }
}

TEST_F(LoginPage, TheFederatedFormAsksForAnAccountOnce) {
    LoginWindow::writePreferences("STUDENT", "FEDERATED");
    LoginWindow w;
    // Same sequence as the internal-school form, but with federateSchool instead of
    // nonFederateSchool.
    for (const char* word : {"hideLoginProcess", "showUserNameAndPasswordField",
                             "hibeShibLoginView", "federateSchool", "shibHidden"}) {
        LoginWindow::post(QString::fromLatin1(word));
    }
    // isVisibleTo is used because this window is never shown.
    EXPECT_TRUE(w.outlet("noAccountImage")->isVisibleTo(&w.window()));
    EXPECT_TRUE(w.outlet("guestRegistration")->isVisibleTo(&w.window()));
    // "Don't have an account?" and "Register" say it; "No account?" beside them said it again,
    // and did nothing.
    EXPECT_FALSE(w.outlet("noAccount")->isVisibleTo(&w.window()));
}

TEST_F(LoginPage, TheWebPagesExitButtonLeadsBackToTheStartOfTheSignOn) {
    LoginWindow::writePreferences("STUDENT", "SESSION",
                                  {{"schoolShibUrlSession", "https://127.0.0.1:9/sso/start"}});
    LoginWindow w;
    // The web layout comes first and then the exit button is shown on it, so the button starts out
    // visible.
    w.controller().showSession();
    w.controller().showExitButton();
    auto* exit = qobject_cast<QAbstractButton*>(w.outlet("exitBut"));
    ASSERT_TRUE(exit->isVisibleTo(&w.window()));
    // Clicking hides the button and sends the web view back to the sign-on URL from the plist.
    exit->click();
    EXPECT_FALSE(exit->isVisibleTo(&w.window()));
    const auto* web = w.outlet("webview");
    EXPECT_EQ(web->property("requestedUrl").toUrl(), QUrl("https://127.0.0.1:9/sso/start"));
}
