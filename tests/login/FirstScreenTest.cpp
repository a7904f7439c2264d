/*
 * Checks what the login window's first screen shows after initialNormalFlow, for each kind of
 * stored set-up. The set-ups covered are the computer-type choice or the login screen, the label
 * texts, which outlets are hidden, where bottom-left buttons end up, and how a session school's
 * sign-on web view starts. Each test first writes preferences through
 * LoginWindow::writePreferences or a GeneralModel plist, then builds a LoginWindow and runs the
 * flow. It then reads outlets through the fixture's helpers. Client state is reset around every
 * test, so loops that reuse one test's state clear SessionFlags themselves between cases.
 */
#include "LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/service/StoredPassword.h"
#include "client/session/LoginView.h"
#include "client/shell/wizard/PageTransition.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/HttpCookieStorage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

class FirstScreen : public ::testing::Test {
protected:
    // Resetting on both ends keeps defaults stored by one test, such as a signed-in user, from
    // steering the flow of the next.
    void SetUp() override { resetClientState(); }
    void TearDown() override { resetClientState(); }

    // A missing outlet counts as hidden but still records a failure naming it, so a misspelt
    // outlet name fails instead of passing quietly.
    static bool hidden(LoginWindow& w, const char* outlet) {
        QWidget* widget = w.outlet(QString::fromLatin1(outlet));
        EXPECT_NE(widget, nullptr) << outlet;
        return widget == nullptr || widget->isHidden();
    }
    // The outlet must be a QLineEdit or a QLabel: a field gives its typed text, anything else is
    // read as a label.
    static QString text(LoginWindow& w, const char* outlet) {
        if (auto* field = qobject_cast<QLineEdit*>(w.outlet(QString::fromLatin1(outlet)))) {
            return field->text();
        }
        return qobject_cast<QLabel*>(w.outlet(QString::fromLatin1(outlet)))->text();
    }
    // Reads x in the same bottom-left frame coordinates that the tests set with
    // BottomLeftFrames::setX, so 80 and 180 compare directly.
    static int x(LoginWindow& w, const char* outlet) {
        return BottomLeftFrames::frame(w.outlet(QString::fromLatin1(outlet))).x();
    }
    static QWidget* pageOnScreen(LoginWindow& w) { return w.window().currentPage(); }
    // Every path into the first screen is expected to leave a push transition with a fade subtype
    // on the template; 0.5 is exactly representable, so the equality is exact.
    static bool transitionPrepared(LoginWindow& w) {
        const PageTransition t = PageTransition::of(w.window().viewTemplate());
        return t.type == "push" && t.subtype == "fade" && t.duration == 0.5;
    }
    static QWidget* computerTypePage(LoginWindow& w) {
        return w.window().page("userTypeSelectionScreen");
    }

    TestEnvironment env;
};

// The choice page appears only when both plist keys exist and are empty and no user name is
// stored; every other case lands on the login screen.
TEST_F(FirstScreen, ComputerTypeChoiceOnlyOnAComputerNeverSetUp) {
    const struct {
        const char* name;
        QVariantMap plist;
        bool signedIn;
        bool choice;
    } cases[] = {
        {"fresh installation", {{"schoolCodeSession", ""}, {"pcTypeSession", ""}}, false, true},
        {"no school code key", {{"pcTypeSession", ""}}, false, false},
        {"no computer type key", {{"schoolCodeSession", ""}}, false, false},
        {"a user is signed in", {{"schoolCodeSession", ""}, {"pcTypeSession", ""}}, true, false},
        {"set up", {{"schoolCodeSession", "SCH01"}, {"pcTypeSession", "STUDENT"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralModel model;
        // ASSERT stops the whole loop if the plist cannot be written, since later cases would then
        // read stale data.
        ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(), c.plist));
        // Both session keys are removed each round so the signed-in case does not carry into the
        // cases after it.
        UserDefaults::remove("usernameSession");
        UserDefaults::remove("passwordSession");
        if (c.signedIn) {
            UserDefaults::setValue("usernameSession", "alice@school.edu");
        }
        LoginWindow w;
        // The page is fetched before the flow so the check can compare widget identity with what
        // ends up on screen.
        QWidget* choice = computerTypePage(w);

        w.controller().initialNormalFlow();

        EXPECT_EQ(pageOnScreen(w), c.choice ? choice : w.window().loginScreen());
        EXPECT_EQ(w.window().viewTemplate()->property("wantsLayer").toBool(), c.choice);
        // The relayout flag is raised to 1 only when the flow goes to the login screen; showing
        // the choice leaves it at 0.
        EXPECT_EQ(SessionFlags::shared().loginViewRelayout.load(), c.choice ? 0 : 1);
        EXPECT_TRUE(transitionPrepared(w));
        // The fixture reset runs per test, not per case, so the flag is cleared here for the next
        // case.
        SessionFlags::shared().loginViewRelayout = 0;
    }
}

TEST_F(FirstScreen, ComputerTypeLabelsEmphasiseTheKindOfComputer) {
    LoginWindow::writePreferences("STUDENT", "INTERNAL");
    LoginWindow w;
    w.controller().initialNormalFlow();
    for (const auto& [outlet, plain, emphasis] :
         {std::tuple{"studentLabels", "my personal computer", "personal "},
          std::tuple{"labLabels", "a shared or public computer", "shared or public "}}) {
        const QString html = text(w, outlet);
        QTextDocument document;
        // Parsing the HTML compares the visible words regardless of markup, while the next check
        // looks at the raw markup for the emphasised span.
        document.setHtml(html);
        EXPECT_EQ(document.toPlainText(), plain);
        // The emphasis keeps its trailing space inside the span, e.g. "personal " in an 18pt span
        // before "computer".
        EXPECT_TRUE(html.contains(QStringLiteral("font-size:18pt\">%1<").arg(emphasis)))
            << html.toStdString();
    }
}

TEST_F(FirstScreen, PersonalComputerWithAPreFilledUserGetsThePersonalLayout) {
    for (const char* schoolType : {"INTERNAL", "FEDERATED"}) {
        SCOPED_TRACE(schoolType);
        const bool federated = QLatin1String(schoolType) == QLatin1String("FEDERATED");
        LoginWindow::writePreferences("STUDENT", schoolType);
        UserDefaults::setValue("usernamePrePopulateVal", "bob");
        // The pre-filled password is stored encrypted, as the flow expects to read it.
        UserDefaults::setValue("passwordPrePopulateVal", StoredPassword::encryptedText("pw"));
        LoginWindow w;
        // Both buttons start at x 80 so the personal layout's move to 180 can be seen.
        BottomLeftFrames::setX(w.outlet("noAccountSession"), 80);
        BottomLeftFrames::setX(w.outlet("guestRegistration"), 80);

        w.controller().initialNormalFlow();

        EXPECT_EQ(pageOnScreen(w), w.window().loginScreen());
        EXPECT_TRUE(transitionPrepared(w));
        EXPECT_EQ(SessionFlags::shared().loginViewRelayout.load(), 1);
        // The school's captions, handed over once.
        EXPECT_EQ(text(w, "usernameImg"), "Student ID");
        EXPECT_EQ(text(w, "pwdImg"), "PIN");
        EXPECT_FALSE(UserDefaults::contains("userLabel"));
        EXPECT_FALSE(UserDefaults::contains("passwordLabel"));
        // The form is offered with empty fields: the pre-filled values are not put in.
        EXPECT_FALSE(hidden(w, "username"));
        EXPECT_FALSE(hidden(w, "password"));
        EXPECT_EQ(text(w, "username"), "");
        EXPECT_EQ(text(w, "password"), "");
        // Personal-computer buttons: back to the preferences, registration on the right.
        EXPECT_FALSE(hidden(w, "backBut"));
        EXPECT_FALSE(hidden(w, "SignBut"));
        EXPECT_TRUE(hidden(w, "backButHidden"));
        EXPECT_TRUE(hidden(w, "guestPrinting"));
        EXPECT_TRUE(hidden(w, "webview"));
        EXPECT_EQ(x(w, "noAccountSession"), 180);
        EXPECT_EQ(x(w, "guestRegistration"), 180);
        // A federated school shows registration and its image and hides the no-account link and
        // forgotten password; an internal school is the reverse.
        EXPECT_EQ(hidden(w, "guestRegistration"), !federated);
        EXPECT_EQ(hidden(w, "noAccountImage"), !federated);
        EXPECT_EQ(hidden(w, "noAccountSession"), federated);
        EXPECT_EQ(hidden(w, "forgotPassword"), federated);
        EXPECT_FALSE(UserDefaults::contains("enableGuest"));
        // Cleared per school type, since both rounds share one test's state.
        SessionFlags::shared().loginViewRelayout = 0;
    }
}

// Guest printing shows only for LABUSER with enableGuestSession 1, except on an AD-bound computer
// that has a school type.
TEST_F(FirstScreen, GuestPrintingIsOfferedOnlyOnLabComputersThatEnableIt) {
    const struct {
        const char* pcType;
        const char* schoolType;
        const char* labUserType;
        int enableGuest;
        bool shown;
    } cases[] = {
        {"LABUSER", "INTERNAL", "Non-AD", 0, false},
        {"LABUSER", "INTERNAL", "Non-AD", 1, true},
        {"LABUSER", "FEDERATED", "Non-AD", 1, true},
        // A directory-bound lab computer never offers it in the form.
        {"LABUSER", "INTERNAL", "AD", 1, false},
        {"STUDENT", "INTERNAL", "Non-AD", 1, false},
        // Without a school type the directory binding does not matter.
        {"LABUSER", "", "AD", 1, true},
        {"LABUSER", "", "Non-AD", 0, false},
        {"STUDENT", "", "Non-AD", 1, false},
    };
    // Later starts of a directory-bound computer take the layouts.
    UserDefaults::setValue("screenAD", "checkForAD");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pcType) + " " + c.schoolType + " " + c.labUserType + " " +
                     std::to_string(c.enableGuest));
        // The third argument adds extra preference keys next to the computer and school types.
        LoginWindow::writePreferences(
            c.pcType, c.schoolType,
            {{"LabUserType", c.labUserType}, {"enableGuestSession", c.enableGuest}});
        LoginWindow w;
        w.controller().initialNormalFlow();
        EXPECT_EQ(pageOnScreen(w), w.window().loginScreen());
        EXPECT_EQ(hidden(w, "guestPrinting"), !c.shown);
        EXPECT_FALSE(hidden(w, "username"));
        EXPECT_FALSE(hidden(w, "SignBut"));
        // The guest setting is handed to the layouts and consumed by them.
        EXPECT_FALSE(UserDefaults::contains("enableGuest"));
        EXPECT_EQ(UserDefaults::string("screenAD"), "checkForAD");
    }
}

TEST_F(FirstScreen, DirectoryBoundLabComputersShiftTheRegistrationButton) {
    // The lab layout first puts the button where guest printing wants it; on a directory-bound
    // computer the first screen then moves it to the other place. Elsewhere it stays.
    const struct {
        // startX is placed before the flow and endX is the x expected after it; the button must
        // stay visible in every case.
        const char* labUserType;
        int enableGuest;
        int startX;
        int endX;
    } cases[] = {
        {"AD", 0, 80, 80},      // guest shift to 180, then back left
        {"AD", 1, 80, 180},     // guest shift leaves it, then right
        {"AD", 1, 180, 180},    // guest shift to 80, then right
        {"AD", 0, 150, 150},    // between the two places: never moved
        {"Non-AD", 0, 80, 180}, // guest shift only
        {"Non-AD", 1, 180, 80},
    };
    // Marks the computer as directory-checked for every case, so the AD cases take the directory
    // shift.
    UserDefaults::setValue("screenAD", "checkForAD");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.labUserType) + " guest " + std::to_string(c.enableGuest) +
                     " x " + std::to_string(c.startX));
        LoginWindow::writePreferences(
            "LABUSER", "FEDERATED",
            {{"LabUserType", c.labUserType}, {"enableGuestSession", c.enableGuest}});
        LoginWindow w;
        BottomLeftFrames::setX(w.outlet("guestRegistration"), c.startX);
        w.controller().initialNormalFlow();
        EXPECT_EQ(x(w, "guestRegistration"), c.endX);
        EXPECT_FALSE(hidden(w, "guestRegistration"));
    }
    // Without a school type there is no lab layout: only the directory shift moves it.
    LoginWindow::writePreferences("STUDENT", "", {{"LabUserType", "AD"}});
    // With no school type the button starts at 180 and only the directory shift applies, ending at
    // 80.
    LoginWindow w;
    BottomLeftFrames::setX(w.outlet("guestRegistration"), 180);
    w.controller().initialNormalFlow();
    EXPECT_EQ(x(w, "guestRegistration"), 80);
}

TEST_F(FirstScreen, PlainLayoutOnAPersonalComputerOffersTheFormWithItsBackButton) {
    LoginWindow::writePreferences("STUDENT", "");
    UserDefaults::setValue("usernamePrePopulateVal", "bob");
    // The password contains a space, and the decrypted text still ends up not stored under
    // "password".
    UserDefaults::setValue("passwordPrePopulateVal", StoredPassword::encryptedText("pw 7"));
    LoginWindow w;
    w.controller().initialNormalFlow();
    EXPECT_FALSE(hidden(w, "username"));
    EXPECT_FALSE(hidden(w, "backBut"));
    EXPECT_FALSE(hidden(w, "SignBut"));
    EXPECT_TRUE(hidden(w, "guestPrinting"));
    EXPECT_TRUE(hidden(w, "webview"));
    EXPECT_EQ(text(w, "username"), "");
    // The decrypted password is handed to the form, which does not use it and drops it.
    EXPECT_FALSE(UserDefaults::contains("password"));

    // Without a pre-filled user the back button stays hidden.
    UserDefaults::remove("usernamePrePopulateVal");
    // A second window built from the same state, minus the pre-filled user, shows the form without
    // its back button.
    LoginWindow other;
    other.controller().initialNormalFlow();
    EXPECT_TRUE(hidden(other, "backBut"));
    EXPECT_FALSE(hidden(other, "username"));
}

// The engine's cookie store comes alive with its first page, as with the sign-on view.
// The web engine starts its own processes; on a loaded machine its first page and cookie
// reports can take a while.
constexpr int kWebEngineWaitMs = 90000;

// Loads an empty page with a base URL and spins the run loop until loadFinished fires, success or
// not. The cookie store is only used after this has happened.
void startWebEngine(QWebEnginePage& page) {
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.setHtml("<html><body></body></html>", QUrl("https://blank.invalid/"));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return loaded; }, kWebEngineWaitMs));
}

// Only names are kept, sorted, so membership checks do not depend on the order the store reports
// cookies in.
QStringList cookieNames() {
    QStringList names;
    for (const QNetworkCookie& cookie : HttpCookieStorage::shared().cookies()) {
        names << QString::fromUtf8(cookie.name());
    }
    names.sort();
    return names;
}

// Stores a root-path cookie for the domain through the shared storage, set as if from an https URL
// on that domain.
void storeSchoolCookie(const char* name, const char* domain) {
    QNetworkCookie cookie(name, "sign-on-session");
    cookie.setDomain(QString::fromLatin1(domain));
    cookie.setPath("/");
    HttpCookieStorage::shared().setCookie(
        cookie, QUrl(QStringLiteral("https://%1/").arg(QString::fromLatin1(domain))));
}

TEST_F(FirstScreen, SessionSchoolStartsItsSignOnAfreshAtEveryStart) {
    // The engine page uses the default profile, the one whose cookies HttpCookieStorage reports,
    // and must be started before any cookie is stored.
    QWebEnginePage engine(QWebEngineProfile::defaultProfile());
    startWebEngine(engine);
    for (const char* pcType : {"STUDENT", "LABUSER"}) {
        SCOPED_TRACE(pcType);
        const bool lab = QLatin1String(pcType) == QLatin1String("LABUSER");
        LoginWindow::writePreferences(pcType, "SESSION",
                                      {{"schoolDomainSession", "@sso.seven.example"},
                                       {"schoolShibUrlSession", "http://127.0.0.1:9/sso"},
                                       {"enableGuestSession", 1}});
        // One cookie matches the school's sign-on domain and one does not; the flow must drop only
        // the school's.
        storeSchoolCookie("school", "sso.seven.example");
        storeSchoolCookie("other", "eight.example");
        // Without this wait the flow could run before the store knows either cookie, and the
        // removal check would prove nothing.
        ASSERT_TRUE(RunLoop::spinUntil(
            [] {
                // The engine reports each stored cookie on its own time.
                const QStringList names = cookieNames();
                return names.contains("school") && names.contains("other");
            },
            kWebEngineWaitMs));
        // Raised beforehand so the check after the flow can see it reset to 0.
        SessionFlags::shared().webLoginLoaded = 1;
        LoginWindow w;
        // Starts at 180: a lab computer moves the password-form button to 80, a personal one
        // leaves it.
        BottomLeftFrames::setX(w.outlet("nonShibbolethLogin"), 180);

        w.controller().initialNormalFlow();

        EXPECT_FALSE(cookieNames().contains("school"));
        EXPECT_TRUE(cookieNames().contains("other"));
        EXPECT_EQ(SessionFlags::shared().webLoginLoaded.load(), 0);
        EXPECT_EQ(w.outlet("webview")->property("requestedUrl").toUrl(),
                  QUrl("http://127.0.0.1:9/sso"));
        // The address bar shows the sign-on URL after seven leading spaces, while the URL key
        // itself is consumed by the flow.
        EXPECT_EQ(text(w, "addressBar"), "       http://127.0.0.1:9/sso");
        EXPECT_FALSE(UserDefaults::contains("schoolShibUrlSession"));
        EXPECT_FALSE(hidden(w, "webview"));
        EXPECT_TRUE(hidden(w, "username"));
        EXPECT_TRUE(hidden(w, "SignBut"));
        EXPECT_EQ(pageOnScreen(w), w.window().loginScreen());
        EXPECT_TRUE(transitionPrepared(w));
        // A lab computer offers the password form and guest printing beside the page.
        EXPECT_EQ(hidden(w, "nonShibbolethLogin"), !lab);
        EXPECT_EQ(hidden(w, "guestPrinting"), !lab);
        EXPECT_EQ(hidden(w, "backButtonStudent"), lab);
        EXPECT_EQ(x(w, "nonShibbolethLogin"), lab ? 80 : 180);
        EXPECT_FALSE(UserDefaults::contains("enableGuest"));
    }
}

} // namespace
