/*
 * Table-driven tests of the word-based command channel: LoginWindow::post sends a word, and
 * ViewNavigation changes the window's named controls. Each Case pairs a word with a setup lambda,
 * which usually puts controls into the opposite of the expected state, and with Expect rows
 * checked once the post returns. Dispatcher runs one case per fresh window on reset client state,
 * with alerts recorded so that any alert fails the case. DispatcherChannel tests the channel
 * itself: the word table's order, unknown words, a controller with no window, posts and direct
 * calls from other threads that must take effect on the window, and stateful words such as the lab
 * directory failure and the window timer.
 */
#include "LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// What a row of the command table leaves on one control.
struct Expect {
    // Object name looked up with LoginWindow::outlet; "wizardWindow" instead stands for the window
    // itself.
    const char* outlet;
    // An empty optional means not checked, a set one must match exactly; for text and image a null
    // pointer means not checked, while "" requires empty text.
    std::optional<bool> hidden = {};
    std::optional<bool> enabled = {};
    // Read with BottomLeftFrames::frame, the same coordinates setX writes, so table numbers and
    // setup numbers compare directly.
    std::optional<int> x = {};
    const char* text = nullptr;
    // Compared with the widget's "imageName" property, not with a picture.
    const char* image = nullptr;
};

// name becomes the test name and printed label; word is posted as is; before may be empty, which
// the test checks before calling it.
struct Case {
    const char* name;
    const char* word;
    std::function<void(LoginWindow&)> before;
    std::vector<Expect> after;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void setHidden(LoginWindow& w, std::initializer_list<const char*> names, bool hidden) {
    for (const char* name : names) {
        w.outlet(name)->setHidden(hidden);
    }
}

void setEnabled(LoginWindow& w, std::initializer_list<const char*> names, bool enabled) {
    for (const char* name : names) {
        w.outlet(name)->setEnabled(enabled);
    }
}

void setX(LoginWindow& w, const char* name, int x) {
    // Positions go through BottomLeftFrames so setup values share the frame coordinates the
    // expectations read.
    BottomLeftFrames::setX(w.outlet(name), x);
}

// Only line edits and labels take text; for any other widget the call does nothing.
void setText(LoginWindow& w, const char* name, const QString& text) {
    if (auto* field = qobject_cast<QLineEdit*>(w.outlet(name))) {
        field->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w.outlet(name))) {
        label->setText(text);
    }
}

// A widget of any other type reads as empty text.
QString textOf(QWidget* widget) {
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        return field->text();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    return QString();
}

void guestSetting(const char* value) {
    // Written as a string; the words that read this setting remove it, which the parameterized
    // test checks afterwards.
    UserDefaults::setValue(QStringLiteral("enableGuest"), QString::fromLatin1(value));
}

// Hidden, enabled, position and text of every outlet, to show that a word changed nothing.
QStringList snapshot(LoginWindow& w) {
    // Only named widgets appear, one line each. For the same window the order is the same both
    // times, so equal lists mean no named control changed.
    QStringList lines;
    for (QWidget* widget : w.window().findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty()) {
            continue;
        }
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(widget->objectName())
                     .arg(widget->isHidden())
                     .arg(widget->isEnabled())
                     .arg(BottomLeftFrames::frame(widget).x())
                     .arg(textOf(widget));
    }
    return lines;
}

// Each row's setup puts the controls into a state the word must change, so a passing expectation
// shows the word acted rather than the default layout.
const Case kCases[] = {
    {"ClearErrorMsg",
     "clearErrorMsg",
     [](LoginWindow& w) { setText(w, "loginErrors", "old"); },
     {{"loginErrors", {}, {}, {}, ""}}},
    {"PrefEnableOnPersonalComputer",
     "prefEnable",
     [](LoginWindow& w) {
         // The three prefEnable rows show the rule: on a STUDENT computer Back is enabled and
         // guest printing stays disabled even with a guest session; on a LABUSER computer Back
         // stays disabled and guest printing follows enableGuestSession.
         LoginWindow::writePreferences("STUDENT", "INTERNAL", {{"enableGuestSession", 1}});
         setEnabled(w, {"backBut", "guestPrinting"}, false);
     },
     {{"backBut", {}, true}, {"guestPrinting", {}, false}}},
    {"PrefEnableOnLabWithGuest",
     "prefEnable",
     [](LoginWindow& w) {
         LoginWindow::writePreferences("LABUSER", "INTERNAL", {{"enableGuestSession", 1}});
         setEnabled(w, {"backBut", "guestPrinting"}, false);
     },
     {{"backBut", {}, false}, {"guestPrinting", {}, true}}},
    {"PrefEnableOnLabWithoutGuest",
     "prefEnable",
     [](LoginWindow& w) {
         LoginWindow::writePreferences("LABUSER", "INTERNAL");
         setEnabled(w, {"backBut", "guestPrinting"}, false);
     },
     {{"backBut", {}, false}, {"guestPrinting", {}, false}}},
    {"EnableGuestOnLab",
     "enableGuest",
     [](LoginWindow& w) {
         LoginWindow::writePreferences("LABUSER", "INTERNAL");
         setEnabled(w, {"backBut", "guestPrinting"}, false);
     },
     {{"backBut", {}, false}, {"guestPrinting", {}, true}}},
    {"HideGuestTakesTheSchoolsLabels",
     "hideGuest",
     [](LoginWindow& w) {
         // hideGuest copies the selected school's labels into the username and password label
         // controls.
         SelectedSchool::shared().usernameLabel.set("Student ID");
         SelectedSchool::shared().passwordLabel.set("PIN");
         setHidden(w, {"nonShibbolethLogin", "guestPrinting"}, false);
         setHidden(w, {"noAccountSession"}, true);
     },
     {{"usernameImg", {}, {}, {}, "Student ID"},
      {"pwdImg", {}, {}, {}, "PIN"},
      {"nonShibbolethLogin", true},
      {"guestPrinting", true},
      {"noAccountSession", false}}},
    // The login page has a Back of its own in every layout: a second one is not shown.
    {"HideAndShowBakButton",
     "showBakButton",
     [](LoginWindow& w) { setHidden(w, {"backBut1"}, false); },
     {{"backBut1", true}}},
    {"EmptyUserNameAndPassword",
     "emptyUserNameAndPassword",
     [](LoginWindow& w) {
         setText(w, "username", "ann");
         setText(w, "password", "secret");
     },
     {{"username", {}, {}, {}, ""}, {"password", {}, {}, {}, ""}}},
    // Three tests of the word: the visible result equals one run.
    {"HideLoginProcessThreeTimes",
     "hideLoginProcess",
     [](LoginWindow& w) {
         // The word appears three times in the table, and the expected result equals a single run:
         // empty user name and a hidden spinner.
         setText(w, "username", "ann");
         setHidden(w, {"loginProcess"}, false);
     },
     {{"username", {}, {}, {}, ""}, {"loginProcess", true}}},
    {"ShowInternalLogin",
     "showInternalLogin",
     [](LoginWindow& w) {
         setHidden(w, {"username", "loginHeader", "backBut"}, true);
         setHidden(w, {"webview", "backButtonStudent"}, false);
         setText(w, "password", "x");
     },
     {{"username", false},
      {"password", false, {}, {}, ""},
      {"loginHeader", false},
      {"webview", true},
      {"backButtonStudent", true},
      {"backBut", true}}},
    {"ShowNonFederatedLoginWithGuestMovesLeft",
     "showNonFederatedLogin",
     [](LoginWindow& w) {
         guestSetting("1");
         // With guest printing on, showNonFederatedLogin moves noAccountSession 100 to the left,
         // from 180 to 80.
         setX(w, "noAccountSession", 180);
         setHidden(w, {"guestRegistration", "noAccount"}, false);
     },
     {{"noAccountSession", false, {}, 80},
      {"dontHaveAccountLabel", false},
      {"forgotPassword", false},
      {"guestRegistration", true},
      {"noAccount", true}}},
    {"ShowFederatedLoginWithoutGuestMovesRight",
     "showFederatedLogin",
     [](LoginWindow& w) { setX(w, "guestRegistration", 80); },
     {{"guestRegistration", false, {}, 180},
      {"noAccount", true},
      {"noAccountImage", false},
      {"noAccountSession", true},
      {"forgotPassword", true}}},
    {"GuestShiftBetweenTheThresholdsStays",
     "showFederatedLogin",
     [](LoginWindow& w) {
         // Contrast with the neighbouring rows: without guest, 80 becomes 180 under
         // showFederatedLogin, but here, with guest on and starting from 150, the button stays
         // put. federateSchool, which appears twice in the table, takes 10 to 210 by two shifts of
         // 100 but 80 only once, to 180.
         guestSetting("1");
         setX(w, "guestRegistration", 150);
     },
     {{"guestRegistration", false, {}, 150}}},
    // Tested twice: from 10 the right shift applies on both tests.
    {"FederateSchoolFromFarLeftMovesTwice",
     "federateSchool",
     [](LoginWindow& w) { setX(w, "guestRegistration", 10); },
     {{"guestRegistration", false, {}, 210}}},
    {"FederateSchoolMovesOnce",
     "federateSchool",
     [](LoginWindow& w) { setX(w, "guestRegistration", 80); },
     {{"guestRegistration", false, {}, 180}, {"noAccountSession", true}}},
    {"NonFederateSchool",
     "nonFederateSchool",
     [](LoginWindow& w) { setX(w, "noAccountSession", 50); },
     {{"noAccountSession", false, {}, 150}, {"guestRegistration", true}}},
    {"HideShibLogin",
     "hideShibLogin",
     [](LoginWindow& w) { setHidden(w, {"shibLogin"}, false); },
     {{"shibLogin", true}}},
    {"HideAndShowGuestPrinting",
     "showGuestPrinting",
     [](LoginWindow& w) { setHidden(w, {"guestPrinting"}, true); },
     {{"guestPrinting", false}}},
    {"HideBackButton",
     "hideBackButton",
     [](LoginWindow& w) {
         // hideBackButton shows the sign button and hides backButHidden.
         setHidden(w, {"SignBut"}, true);
         setHidden(w, {"backButHidden"}, false);
     },
     {{"SignBut", false}, {"backButHidden", true}}},
    {"ShowSessionLogin",
     "showSessionLogin",
     [](LoginWindow& w) {
         // Both are shown beforehand so the row shows the word hides them.
         setHidden(w, {"backButtonStudent", "SignBut"}, false);
     },
     {{"username", true},
      {"loginHeader", true},
      {"webview", false},
      {"addressBar", false},
      // No page has come yet: nothing for the padlock to vouch for.
      {"greenLockIcon", true},
      {"backButtonStudent", true},
      {"backButHidden", true},
      {"SignBut", true},
      {"noAccountImage", false},
      {"noAccountSession", true}}},
    {"ShowSession",
     "showSession",
     {},
     {{"password", true},
      {"webview", false},
      {"backButtonStudent", false},
      {"noAccountImage", true},
      {"backBut", true}}},
    {"ShowLabUserLoginWithGuest",
     "showLabUserLogin",
     [](LoginWindow& w) {
         // With guest on, showLabUserLogin moves nonShibbolethLogin from 180 to 80 and shows guest
         // printing.
         guestSetting("1");
         setX(w, "nonShibbolethLogin", 180);
     },
     {{"nonShibbolethLogin", false, {}, 80}, {"guestPrinting", false}, {"noAccountSession", true}}},
    {"ShowUserNameAndPasswordFieldKeepsBackButShown",
     "showUserNameAndPasswordField",
     [](LoginWindow& w) {
         // Back is hidden here too, and the word shows it again with the fields.
         setHidden(w, {"username", "password", "backBut"}, true);
         setHidden(w, {"backButHidden"}, false);
     },
     {{"username", false}, {"password", false}, {"backButHidden", true}, {"backBut", false}}},
    {"HibeShibLoginView",
     "hibeShibLoginView",
     [](LoginWindow& w) {
         setHidden(w, {"webview", "shibLogin", "guestRegistration"}, false);
     },
     {{"webview", true}, {"shibLogin", true}, {"guestRegistration", true}, {"rememberMe", false}}},
    {"ShibHidden",
     "shibHidden",
     [](LoginWindow& w) {
         setHidden(w, {"shibLogin", "guestPrinting"}, false);
     },
     {{"shibLogin", true}, {"guestPrinting", true}, {"SignBut", false}}},
    {"NonSessionInGuest",
     "nonSessionInGuest",
     [](LoginWindow& w) {
         // Both buttons start at 180 and the word moves each to 80.
         guestSetting("1");
         setX(w, "noAccountSession", 180);
         setX(w, "guestRegistration", 180);
     },
     {{"noAccountSession", {}, {}, 80}, {"guestRegistration", {}, {}, 80}}},
    {"LabSessionAvail",
     "labSessionAvail",
     {},
     {{"backBut1", {}, {}, {}, nullptr, "school_back_button.png"},
      {"nextBut1", {}, {}, {}, nullptr, "school_next_button.png"}}},
    {"LabLogToUser",
     "labLogToUser",
     [](LoginWindow& w) {
         setText(w, "loginErrors", "old");
         setHidden(w, {"loginProcess"}, false);
     },
     {{"loginErrors", {}, {}, {}, ""},
      {"chooseLogin", true},
      {"ChooseType", true},
      {"loginProcess", true}}},
    {"GoToNonShib",
     "goToNonShib",
     [](LoginWindow& w) {
         setHidden(w, {"webview", "nonShibbolethLogin", "guestPrinting"}, false);
         setText(w, "username", "ann");
     },
     {{"webview", true},
      {"nonShibbolethLogin", true},
      {"guestPrinting", true},
      {"username", false, {}, {}, ""},
      {"noAccountSession", false},
      {"loginText", false}}},
    {"NonShibAllignmentStrictlyRightOf86",
     "nonShibAllignment",
     [](LoginWindow& w) {
         // At exactly 86 nonShibbolethLogin stays in place, while noAccountSession still moves
         // from 180 to 80.
         setX(w, "nonShibbolethLogin", 86);
         setX(w, "noAccountSession", 180);
     },
     {{"nonShibbolethLogin", {}, {}, 86}, {"noAccountSession", {}, {}, 80}}},
    {"ShibHideBack", "shibHideBack", {}, {{"shibLogin", false}, {"backBut", true}}},
    {"ShibHideGuest",
     "shibHideGuest",
     [](LoginWindow& w) {
         setHidden(w, {"guestPrinting"}, false);
         setHidden(w, {"backBut"}, true);
     },
     {{"guestPrinting", true}, {"backBut", false}}},
    {"ShibHideNoAccount",
     "shibHideNoAccount",
     [](LoginWindow& w) {
         setHidden(w, {"noAccount", "SignBut"}, false);
     },
     {{"noAccount", true}, {"noAccountSession", false}, {"SignBut", false}}},
    {"ShowShibViewsEmptiesTheErrorLine",
     "showShibViews",
     [](LoginWindow& w) {
         setText(w, "loginErrors", "old");
         setHidden(w, {"backButtonStudent"}, false);
     },
     {{"loginErrors", {}, {}, {}, ""}, {"webview", false}, {"backButtonStudent", false}}},
    // First pass moves to 100; the second counts guest printing as off and leaves it there.
    {"ShibLoginButtonAllignmentWithGuest",
     "shibLoginButtonAllignment",
     [](LoginWindow& w) {
         // Guest "1" takes 200 to 100; guest "0" in the next row takes 50 to 150.
         guestSetting("1");
         setX(w, "nonShibbolethLogin", 200);
     },
     {{"nonShibbolethLogin", false, {}, 100}, {"noAccountImage", false}}},
    {"ShibLoginButtonAllignmentWithoutGuest",
     "shibLoginButtonAllignment",
     [](LoginWindow& w) {
         guestSetting("0");
         setX(w, "nonShibbolethLogin", 50);
     },
     {{"nonShibbolethLogin", false, {}, 150}}},
    {"ShibAllignmentMovesRight",
     "shibAllignment",
     [](LoginWindow& w) { setX(w, "nonShibbolethLogin", 180); },
     {{"nonShibbolethLogin", {}, {}, 280}}},
    {"ShibAllignmentDoesNotMoveAShiftedButtonFurther",
     "shibAllignment",
     [](LoginWindow& w) { setX(w, "nonShibbolethLogin", 280); },
     {{"nonShibbolethLogin", {}, {}, 280}}},
    {"HideAccountSession", "hideAccountSession", {}, {{"noAccountSession", true}}},
    {"ShowBackButton", "showBackButton", {}, {{"backButtonStudent", false}}},
    {"HideTimer",
     "hideTimer",
     [](LoginWindow& w) {
         setHidden(w, {"timerLabel", "cancelTimerButton"}, false);
     },
     {{"timerLabel", true}, {"cancelTimerButton", true}}},
    {"SetCompleteStatus",
     "setCompleteStatus",
     [](LoginWindow& w) {
         // The release code in the shared reply is copied into releaseCodeValue.
         AuthReply::shared().releaseCode.set("RC-4711");
         setHidden(w, {"retryGuestPrint"}, false);
     },
     {{"fileName", {}, {}, {}, "Completed"},
      {"releaseCodeValue", {}, {}, {}, "RC-4711"},
      {"retryGuestPrint", true}}},
    {"SetUploadPercent",
     "setUploadPercent",
     [](LoginWindow&) { CurrentJob::shared().uploadPercent = 100; },
     {{"fileName", {}, {}, {}, "Uploading files for print"},
      {"ProcessStatusPercent", {}, {}, {}, "100%"}}},
    {"SetFailedStatus",
     "setFailedStatus",
     [](LoginWindow& w) { setText(w, "ProcessStatusPercent", "40%"); },
     {{"fileName", {}, {}, {}, "Failed"},
      {"ProcessStatusPercent", {}, {}, {}, ""},
      {"retryGuestPrint", false}}},
    {"DisplayGuestPrintViewsStartsAtTen",
     "displayGuestPrintViews",
     [](LoginWindow& w) {
         // displayGuestPrintViews re-enables guest printing, hides the log label and retry button,
         // and starts the percent at 10%.
         setEnabled(w, {"guestPrinting"}, false);
         setHidden(w, {"guestLogLabel", "retryGuestPrint"}, false);
     },
     {{"guestPrintProcess", false},
      {"cancelThePrint", false},
      {"guestPrinting", {}, true},
      {"guestLogLabel", true},
      {"retryGuestPrint", true},
      {"fileName", {}, {}, {}, "Prepare files for print"},
      {"ProcessStatusPercent", false, {}, {}, "10%"}}},
    {"HideGuestPrintViews",
     "hideGuestPrintViews",
     [](LoginWindow& w) { setHidden(w, {"guestPrintProcess"}, false); },
     {{"guestPrintProcess", true}, {"guestLogLabel", false}, {"guestCancelBut", false}}},
    {"EnableGuestPrint",
     "enableGuestPrint",
     [](LoginWindow& w) { setEnabled(w, {"guestPrinting"}, false); },
     {{"guestPrinting", {}, true}}},
    {"SetADLogin",
     "setADLogin",
     [](LoginWindow& w) {
         // setADLogin hides guest printing, the no-account label and Back, and empties the user
         // name.
         setHidden(w, {"guestPrinting", "dontHaveAccountLabel", "backBut"}, false);
         setText(w, "username", "ann");
     },
     {{"guestPrinting", true},
      {"dontHaveAccountLabel", true},
      {"backBut", true},
      {"username", false, {}, {}, ""}}},
    {"HideWebViewIsTheBusyState",
     "hideWebView",
     [](LoginWindow& w) {
         // hideWebView shows the progress bar, hides the web view and login button, and disables
         // Back and guest printing while the header stays shown.
         setHidden(w, {"webview", "loginHeader"}, false);
     },
     {{"progressingBar", false},
      {"webview", true},
      {"loginHeader", false},
      {"LoginBut", true},
      {"backBut", {}, false},
      {"guestPrinting", {}, false}}},
    {"CloseWindow",
     "closeWindow",
     [](LoginWindow& w) { w.window().show(); },
     {{"wizardWindow", true}}},
    {"FireWindowTimerWithoutTimerShowsTheCountdown",
     "fireWindowTimer",
     {},
     {{"timerLabel", false}, {"cancelTimerButton", false}}},
    {"DisplayWebViewContentOnAPersonalComputer",
     "displayWebViewContent",
     [](LoginWindow& w) {
         // A personal computer in session mode whose web login page has loaded.
         LoginWindow::writePreferences("STUDENT", "SESSION");
         SessionFlags::shared().webLoginPageLoaded.setYes();
         setEnabled(w, {"backBut", "backButtonStudent", "SignBut"}, false);
         setHidden(w, {"loginProcess", "loginHeader"}, false);
     },
     {{"backBut", {}, true},
      {"backButtonStudent", {}, true},
      {"SignBut", {}, true},
      {"loginProcess", true},
      {"webview", false},
      {"loginHeader", true}}},
    {"EnableTheViewLoginFailedOnAPersonalComputerDoesNothing",
     "enableTheViewLoginFailed",
     [](LoginWindow& w) { setHidden(w, {"backBut1"}, false); },
     {{"backBut1", false}}},
};

// Each case starts from reset client state and STUDENT/INTERNAL preferences. The recorder collects
// alert texts, and the answerer returns 0 so an alert that asks a question does not block.
// TearDown clears both hooks and resets state again so the next case starts clean.
class Dispatcher : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        resetClientState();
        LoginWindow::writePreferences("STUDENT", "INTERNAL");
        Alerts::setRecorder([this](const Alert& alert) { alerts << alert.messageText; });
        Alerts::setAnswerer([](const Alert&) { return 0; });
    }
    void TearDown() override {
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
        resetClientState();
    }
    TestEnvironment env;
    QStringList alerts;
};

} // namespace

TEST_P(Dispatcher, RowTakesEffect) {
    const Case& c = GetParam();
    // A fresh window for each case, so earlier rows leave no control state behind.
    LoginWindow w;
    if (c.before) {
        c.before(w);
    }
    LoginWindow::post(QString::fromLatin1(c.word));
    for (const Expect& e : c.after) {
        // "wizardWindow" maps to the window widget itself; every other name goes through outlet.
        QWidget* widget = QLatin1String(e.outlet) == QLatin1String("wizardWindow")
                              ? static_cast<QWidget*>(&w.window())
                              : w.outlet(QLatin1String(e.outlet));
        // ASSERT ends the case at once if the name does not resolve, so no later row dereferences
        // null.
        ASSERT_NE(widget, nullptr) << e.outlet;
        if (e.hidden) {
            EXPECT_EQ(widget->isHidden(), *e.hidden) << e.outlet << " hidden";
        }
        if (e.enabled) {
            EXPECT_EQ(widget->isEnabled(), *e.enabled) << e.outlet << " enabled";
        }
        if (e.x) {
            EXPECT_EQ(BottomLeftFrames::frame(widget).x(), *e.x) << e.outlet << " x";
        }
        if (e.text != nullptr) {
            EXPECT_EQ(textOf(widget), QString::fromUtf8(e.text)) << e.outlet << " text";
        }
        if (e.image != nullptr) {
            EXPECT_EQ(widget->property("imageName").toString(), QString::fromUtf8(e.image))
                << e.outlet << " picture";
        }
    }
    // Every word that reads the guest setting removes it.
    for (const char* reader :
         {"showFederatedLogin", "showNonFederatedLogin", "showLabUserLogin", "sessionViewInGuest",
          "nonSessionInGuest", "shibLoginButtonAllignment"}) {
        // Only the words in the list are checked; each must leave "enableGuest" removed, whether
        // or not its setup wrote it.
        if (QLatin1String(c.word) == QLatin1String(reader)) {
            EXPECT_FALSE(UserDefaults::contains(QStringLiteral("enableGuest"))) << c.word;
        }
    }
    // Any alert raised by the word fails the case, since the recorder appended its text.
    EXPECT_TRUE(alerts.isEmpty());
}

// Each Case's name becomes the test name, so names must be unique and made only of letters, digits
// and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(CommandTable, Dispatcher, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// No alert hooks are set here; tests that need them install their own, and TearDown clears them
// either way.
class DispatcherChannel : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        LoginWindow::writePreferences("STUDENT", "INTERNAL");
    }
    void TearDown() override {
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
        resetClientState();
    }
    TestEnvironment env;
};

// Pins the size and order of the word table: 67 entries, the first and last words, the repeated
// words and their counts, and the positions of getUserName and closeWindow.
TEST_F(DispatcherChannel, TestsEveryWordInTableOrder) {
    const QStringList words = ViewNavigation::viewCommandWords();
    ASSERT_EQ(words.size(), 67);
    EXPECT_EQ(words.first(), "clearErrorMsg");
    EXPECT_EQ(words.last(), "enableTheViewLoginFailed");
    EXPECT_EQ(words.count("hideLoginProcess"), 3);
    for (const char* twice : {"emptyUserNameAndPassword", "showUserNameAndPasswordField",
                              "hibeShibLoginView", "federateSchool", "nonFederateSchool",
                              "shibHidden", "hideTimer", "shibLoginButtonAllignment"}) {
        EXPECT_EQ(words.count(twice), 2) << twice;
    }
    EXPECT_EQ(words.indexOf("getUserName"), 59);
    EXPECT_EQ(words.indexOf("closeWindow"), 60);
}

TEST_F(DispatcherChannel, AWordOutsideTheTableOrUnsetChangesNothing) {
    LoginWindow w;
    const QStringList before = snapshot(w);
    LoginWindow::post(QStringLiteral("hideEverything"));
    // Word matching is case-sensitive: "ClearErrorMsg" is not the table's "clearErrorMsg", so it
    // changes nothing.
    LoginWindow::post(QStringLiteral("ClearErrorMsg"));
    EXPECT_EQ(snapshot(w), before);
    // With no instance named to hide views, an enableViews notification posted directly also
    // changes nothing.
    SessionFlags::shared().insatnceToHideViews.set(QString());
    NotificationCenter::defaultCenter().post(QStringLiteral("enableViews"));
    EXPECT_EQ(snapshot(w), before);
}

TEST_F(DispatcherChannel, ASpareControllerHasNoControlsToChange) {
    ViewNavigation spare;
    // The observer sends every enableViews notification to the spare controller, so each posted
    // word reaches a ViewNavigation that has no window.
    NotificationObserver observer(
        QStringLiteral("enableViews"),
        [&spare](const QString& n, const QVariantMap& i) { spare.enableRequireViews(n, i); });
    for (const QString& word : ViewNavigation::viewCommandWords()) {
        if (word != QLatin1String("enableTheViewLoginFailed")) {
            LoginWindow::post(word);
        }
    }
    // Direct calls on the spare must also return without touching any control; the test passes if
    // nothing crashes.
    spare.emptyUserNameAndPassword();
    spare.showProgressBar();
    SUCCEED();
}

// Posts come from a worker thread, and each check runs on the main thread through MainThread::run
// right after the post, so the test sees whether the command had already taken effect when post
// returned.
TEST_F(DispatcherChannel, CommandsFromAWorkerTakeEffectBeforeThePostReturns) {
    LoginWindow w;
    qobject_cast<QLineEdit*>(w.outlet("username"))->setText("  dana  ");
    qobject_cast<QLineEdit*>(w.outlet("password"))->setText("pw");
    qobject_cast<QLabel*>(w.outlet("loginErrors"))->setText("old error");
    w.outlet("timerLabel")->show();

    struct Seen {
        QString errorLine;
        bool timerHidden = false;
        QString typedUserName;
        bool ranOnMainThread = false;
    } seen;
    // The main thread spins its run loop until done rather than blocking in wait, since the
    // worker's posts and MainThread::run calls need that loop running.
    std::atomic<bool> done{false};
    QThread* worker = QThread::create([&] {
        LoginWindow::post(QStringLiteral("clearErrorMsg"));
        MainThread::run(
            [&] { seen.errorLine = qobject_cast<QLabel*>(w.outlet("loginErrors"))->text(); });
        LoginWindow::post(QStringLiteral("hideTimer"));
        MainThread::run([&] { seen.timerHidden = w.outlet("timerLabel")->isHidden(); });
        // The sign-in reads the typed user name right after the command.
        LoginWindow::post(QStringLiteral("getUserName"));
        // Read right after the post: getUserName stores the typed name as is, spaces included.
        seen.typedUserName = UserDefaults::string(QStringLiteral("userName"));
        done = true;
    });
    worker->start();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return done.load(); }, 10000));
    worker->wait();
    delete worker;
    EXPECT_EQ(seen.errorLine, "");
    EXPECT_TRUE(seen.timerHidden);
    EXPECT_EQ(seen.typedUserName, "  dana  ");
}

// The first directory failure on a lab computer clears the user name and stored session
// credentials, shows noAccountSession moved from 80 to 180, hides guest printing, keeps the window
// shown, and sets changeSchool to "no".
TEST_F(DispatcherChannel, DirectoryFailureOnALabComputerResetsTheFormAndTellsTheUser) {
    QStringList alerts;
    Alerts::setRecorder([&](const Alert& alert) { alerts << alert.messageText; });
    Alerts::setAnswerer([](const Alert&) { return 0; });
    LoginWindow::writePreferences("LABUSER", "INTERNAL", {{"LabUserType", "AD"}});
    LoginWindow w;
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("lab1"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    qobject_cast<QLineEdit*>(w.outlet("username"))->setText("lab1");
    BottomLeftFrames::setX(w.outlet("noAccountSession"), 80);

    LoginWindow::post(QStringLiteral("enableTheViewLoginFailed"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.outlet("username"))->text(), "");
    EXPECT_FALSE(w.outlet("noAccountSession")->isHidden());
    EXPECT_EQ(BottomLeftFrames::frame(w.outlet("noAccountSession")).x(), 180);
    EXPECT_TRUE(w.outlet("guestPrinting")->isHidden());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    EXPECT_TRUE(w.window().isVisible());
    EXPECT_EQ(SessionFlags::shared().changeSchool.get(), "no");

    // A second failure: the other text, and the button stays where it is.
    LoginWindow::post(QStringLiteral("enableTheViewLoginFailed"));
    // The second failure leaves the button at 180 and shows the other alert text, giving the
    // two-alert list below.
    EXPECT_EQ(BottomLeftFrames::frame(w.outlet("noAccountSession")).x(), 180);
    EXPECT_EQ(alerts,
              (QStringList{"Unable to authenticate using Active Directory",
                           "Invalid Credentials. Please enter valid username and password"}));
}

TEST_F(DispatcherChannel, FireWindowTimerTicksTheRunningHoldOnce) {
    LoginWindow w;
    // QPointer shows whether the timer object was deleted, separately from whether it is still
    // running.
    QPointer<ClockTimer> hold = new ClockTimer();
    hold->setInterval(std::chrono::seconds(1));
    hold->start();
    SessionFlags::shared().windowTimer.set(hold);
    LoginWindow::post(QStringLiteral("fireWindowTimer"));
    // One post ticks the countdown exactly once, and the label shows the new seconds.
    EXPECT_EQ(SessionFlags::shared().windowTimerSeconds.load(), 59);
    EXPECT_EQ(qobject_cast<QLabel*>(w.outlet("timerLabel"))->text(),
              "Sign in to print your job.\nIt is canceled in 59 s.");
    LoginWindow::post(QStringLiteral("invalidateWindowTimer"));
    // invalidateWindowTimer clears the shared slot and stops the timer without deleting it.
    EXPECT_EQ(SessionFlags::shared().windowTimer.get(), nullptr);
    ASSERT_FALSE(hold.isNull());
    EXPECT_FALSE(hold->isActive());
}

// Unlike post, these are direct ViewNavigation calls made from another thread; the checks after
// the thread ends show each one reached the window.
TEST_F(DispatcherChannel, ThePollsDirectCallsReachTheLoginPageFromItsThread) {
    LoginWindow::writePreferences("LABUSER", "SESSION");
    LoginWindow w;
    qobject_cast<QLineEdit*>(w.outlet("username"))->setText("left over");
    BottomLeftFrames::setX(w.outlet("nonShibbolethLogin"), 80);
    // Guest "0" keeps nonShibbolethLogin on the right: it moves from 80 to 180, and the setting is
    // removed afterwards.
    UserDefaults::setValue(QStringLiteral("enableGuest"), QStringLiteral("0"));
    std::atomic<bool> done{false};
    QThread* poll = QThread::create([&] {
        // The controller is taken from the window and used only on the poll thread.
        ViewNavigation& nav = w.controller();
        nav.emptyUserNameAndPassword();
        nav.showProgressBar();
        nav.displaySessionViews();
        nav.displayLabUserViewStartOPeration();
        nav.showGuestPrinting();
        done = true;
    });
    poll->start();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return done.load(); }, 10000));
    poll->wait();
    delete poll;
    EXPECT_EQ(qobject_cast<QLineEdit*>(w.outlet("username"))->text(), "");
    auto* spinner = qobject_cast<ProgressIndicator*>(w.outlet("loginProcess"));
    EXPECT_FALSE(spinner->isHidden());
    // showProgressBar must both show the spinner and start its animation.
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(w.outlet("webview")->isHidden());
    EXPECT_TRUE(w.outlet("username")->isHidden());
    EXPECT_FALSE(w.outlet("nonShibbolethLogin")->isHidden());
    EXPECT_EQ(BottomLeftFrames::frame(w.outlet("nonShibbolethLogin")).x(), 180);
    EXPECT_FALSE(w.outlet("guestPrinting")->isHidden());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("enableGuest")));
}
