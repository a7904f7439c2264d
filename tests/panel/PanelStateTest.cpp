/*
 * Checks what the open panel shows in each session state and when its refresh timer runs. The
 * layout test rebuilds the fixture for every case, arranges flags and stored settings, opens a
 * fresh PanelController and compares the visibility of each outlet group with a Shown row. The
 * other tests cover the account line and the update notice, the life of the refresh timer and the
 * job list it keeps, the lab time-out note on the sign-in form, and closing when key status is
 * lost.
 */
#include "PanelFixture.h"

#include "client/service/RestSettings.h"
#include "client/service/SharedUtil.h"
#include "support/LogCapture.h"

#include <QHostAddress>
#include <QTcpServer>

#include "client/shell/panel/Panel.h"
#include "client/state/ClientState.h"
#include "platform/foundation/UserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

using PanelStateTest = PanelFixture;

// Which controls a layout shows.
struct Shown {
    // Fields in the order the case table fills them; links covers newAccountBut and forgotPswd,
    // brand covers buttonname2 and quorIcon, and signIn is the sign-out button's outlet.
    bool list, form, links, signIn, buttonname1, closeButton, brand, shibbo;
    // Expected text of displayNameLabel; it is empty in every layout without a list.
    QString displayName;
};

TEST_F(PanelStateTest, EachLayoutShowsItsControlsAndHidesTheRest) {
    struct Case {
        const char* what;
        // Runs twice for each case: once before the controller is made, and again after the window
        // loads.
        std::function<void()> arrange;
        Shown shown;
    };
    const QString loggedIn = QStringLiteral("Logged in as ada@school.example");
    const Case cases[] = {
        {"directory lab user",
         [] {
             signIn();
             setPlist({{QStringLiteral("LabUserType"), QStringLiteral("AD")},
                       {QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")}});
         },
         {true, false, false, false, true, false, true, false, loggedIn}},
        {"preview",
         [] { SessionFlags::shared().panelPreviewActive.setYes(); },
         {false, false, false, false, false, true, false, false, {}}},
        {"signed in",
         [] { signIn(); },
         {true, false, false, true, true, false, true, false, loggedIn}},
        {"signed out with the name still stored",
         [] {
             signIn();
             SessionFlags::shared().signedOut.store(1);
         },
         {false, true, true, false, false, false, true, false, {}}},
        {"guest printing",
         [] { SessionFlags::shared().guestSession.setYes(); },
         {false, false, false, false, false, false, true, false, {}}},
        {"web sign-on school",
         [] {
             setPlist({{QStringLiteral("schoolTypeSession"), QStringLiteral("SESSION")}});
         },
         {false, false, false, false, false, false, true, true, {}}},
        {"federated school form",
         [] {
             setPlist({{QStringLiteral("schoolTypeSession"), QStringLiteral("FEDERATED")}});
         },
         {false, true, false, false, false, false, true, false, {}}},
        {"sign-in form", [] {}, {false, true, true, false, false, false, true, false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp ran before the test, and its TearDown runs after it; calling the
        // pair here gives each case the same clean start.
        TearDown();
        SetUp();
        c.arrange();
        PanelController panel;
        // Loading lowers the preview flag; the introduction page raises it before the toggle.
        panel.window();
        c.arrange();
        panel.setHasActivePanel(true);
        // isHidden reflects only the widget's own hidden flag, so a control counts as shown even
        // when an ancestor is hidden.
        const auto shown = [&](const char* name) { return !outlet(panel, name)->isHidden(); };
        EXPECT_EQ(shown("tableView"), c.shown.list);
        EXPECT_EQ(shown("scrollView"), c.shown.list);
        // The form's controls are shown or hidden together.
        for (const char* name : {"usernameLabel", "usernameField", "passwordField",
                                 "rememberMeMenu", "pwdIcon", "userIcon", "passwordfieldLabel",
                                 "signInButton", "loginText", "loginTitle", "loginTitleText"}) {
            EXPECT_EQ(shown(name), c.shown.form) << name;
        }
        EXPECT_EQ(shown("newAccountBut"), c.shown.links);
        EXPECT_EQ(shown("forgotPswd"), c.shown.links);
        EXPECT_EQ(shown("signIn"), c.shown.signIn);
        EXPECT_EQ(shown("buttonname1"), c.shown.buttonname1);
        EXPECT_EQ(shown("closeButton"), c.shown.closeButton);
        EXPECT_EQ(shown("buttonname2"), c.shown.brand);
        EXPECT_EQ(shown("quorIcon"), c.shown.brand);
        EXPECT_EQ(shown("shibboLabel"), c.shown.shibbo);
        // Only guest printing, whose panel lists nothing, says where the print goes on.
        EXPECT_EQ(shown("guestNoteLabel"), QLatin1String(c.what) == "guest printing");
        EXPECT_EQ(qobject_cast<QLabel*>(outlet(panel, "displayNameLabel"))->text(),
                  c.shown.displayName);
        // No layout starts with an error message on show.
        EXPECT_TRUE(qobject_cast<QLabel*>(outlet(panel, "errDisplayField"))->text().isEmpty());
        // The preview is the short panel.
        EXPECT_EQ(panel.window()->height(),
                  SessionFlags::shared().panelPreviewActive.isYes() ? 159 : 316);
        // Closed so the next case's TearDown meets a closed panel.
        panel.setHasActivePanel(false);
    }
}

TEST_F(PanelStateTest, AccountLineHidesAfterASignOutAndTheUpdateNoticeShows) {
    signIn();
    // The update flag is raised before the panel opens, so opening shows the update button.
    AuthReply::shared().updateAvailable.set(QStringLiteral("true"));
    PanelController panel;
    panel.window();
    // Shown by hand before opening, so the later reopen after a sign-out has something to hide.
    outlet(panel, "accountLabel")->show();
    outlet(panel, "accLabelSeperateLine")->show();
    panel.setHasActivePanel(true);
    EXPECT_FALSE(outlet(panel, "accountLabel")->isHidden());
    EXPECT_TRUE(waitFor([&] { return !outlet(panel, "updatesAvailbleBut")->isHidden(); }));

    panel.setHasActivePanel(false);
    // A sign-out between two opens is enough to hide the account line at the next open.
    SessionFlags::shared().signedOut.store(1);
    panel.setHasActivePanel(true);
    EXPECT_TRUE(outlet(panel, "accountLabel")->isHidden());
    EXPECT_TRUE(outlet(panel, "accLabelSeperateLine")->isHidden());
}

TEST_F(PanelStateTest, RefreshTimerRunsOnlyWhileThePanelIsOpen) {
    signIn();
    // A 20 ms interval lets several ticks pass within a short wait.
    PanelController::setRefreshIntervalForTesting(20);
    // A service that takes the requests and never answers keeps the refresh under way.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kBaseAddressKey),
                           QStringLiteral("http://127.0.0.1:%1/rest/").arg(silent.serverPort()));
    // Reset so SharedUtil picks up the silent server's base address.
    SharedUtil::instance().resetForTesting();
    LogCapture log;
    // Counts refreshes of the service list by the log line each one writes when it starts.
    const auto serviceRefreshes = [&log] {
        return log.text().count(
            QStringLiteral("PanelController:: updateReadyforPrintFiles: starts"));
    };
    PanelController panel;
    QList<bool> announced;
    // Records every change of the open state, so the test can show that closing twice sends one
    // change.
    QObject::connect(&panel, &PanelController::hasActivePanelChanged,
                     [&](bool active) { announced << active; });
    // No timer exists until the panel is opened.
    EXPECT_EQ(panel.panelTimer(), nullptr);

    panel.setHasActivePanel(true);
    ASSERT_NE(panel.panelTimer(), nullptr);
    EXPECT_TRUE(panel.panelTimer()->isActive());
    EXPECT_EQ(panel.panelTimer()->interval(), 20);
    EXPECT_TRUE(PanelController::panelJobRows().isEmpty());
    // An empty list says so.
    EXPECT_TRUE(waitFor([&] { return !outlet(panel, "emptyListLabel")->isHidden(); }));

    // A job that arrives while the panel is open shows at the next tick.
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Essay.doc"));
    // One job gives two rows here, and the model follows the rows at a tick.
    EXPECT_TRUE(waitFor([] { return PanelController::panelJobRows().size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return panel.model()->rowCount() == 2; }));
    EXPECT_TRUE(outlet(panel, "emptyListLabel")->isHidden());

    // Opening with a stored sign-in refreshes the service list, spinner on; so does the tick
    // after an upload was registered.
    EXPECT_EQ(serviceRefreshes(), 1);
    // The silent server never answers, so the spinner stays on.
    EXPECT_FALSE(outlet(panel, "processBar")->isHidden());
    // A completed upload makes the next tick refresh the service list and lower the flag.
    SessionFlags::shared().uploadCompleted.setYes();
    EXPECT_TRUE(waitFor([&] { return serviceRefreshes() == 2; }));
    EXPECT_TRUE(SessionFlags::shared().uploadCompleted.isNo());

    // Closed while a read of the list is under way and another is asked for after it: nothing
    // refreshes any more, neither the read asked for again nor the answer of the one under way.
    panel.fetchFileArray();
    panel.fetchFileArray();
    ASSERT_TRUE(panel.isReadingStore());
    // Closing deletes the timer while the read is still under way.
    panel.setHasActivePanel(false);
    EXPECT_EQ(panel.panelTimer(), nullptr);
    addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Lab.pdf"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(panel.isReadingStore());
    // The job added after the close is in neither row list, since neither the queued read nor the
    // answer of the running one updated the rows.
    EXPECT_EQ(PanelController::panelJobRows().size(), 2);
    // A second close changes nothing.
    panel.setHasActivePanel(false);
    // The second close sent no change, so only one open and one close were announced.
    EXPECT_EQ(announced, (QList<bool>{true, false}));
}

// On a shared computer a print waits only for the lab time-out, then it is cancelled: the
// sign-in form says how long, not that jobs wait until a sign-in.
TEST_F(PanelStateTest, TheLabSignInFormSaysHowLongAPrintWaits) {
    // 60 is written "1 minute", 90 "1 min 30 s" and 45 "45 seconds"; a student computer gets the
    // note that jobs wait for a sign-in instead.
    const struct {
        const char* pcType;
        int labTimeout;
        const char* note;
    } cases[] = {
        {"LABUSER", 60,
         "Use your school account. A print waits 1 minute for you to sign in; then it is "
         "canceled."},
        {"LABUSER", 90,
         "Use your school account. A print waits 1 min 30 s for you to sign in; then it is "
         "canceled."},
        {"LABUSER", 45,
         "Use your school account. A print waits 45 seconds for you to sign in; then it is "
         "canceled."},
        {"STUDENT", 60, "Use your school account. Your print jobs wait here until you sign in."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labTimeout);
        setPlist({{"pcTypeSession", c.pcType},
                  {"schoolTypeSession", "INTERNAL"},
                  {"LabTimeout", c.labTimeout}});
        PanelController panel;
        panel.setHasActivePanel(true);
        auto* note = qobject_cast<QLabel*>(outlet(panel, "loginText"));
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text(), QLatin1String(c.note));
        panel.setHasActivePanel(false);
    }
}

// Losing key status closes the panel just as setHasActivePanel(false) does, removing its timer and
// hiding the window.
TEST_F(PanelStateTest, LosingTheKeyStatusClosesAnOpenPanel) {
    signIn();
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(panel.window()->isVisible());
    panel.windowDidResignKey();
    EXPECT_FALSE(panel.hasActivePanel());
    EXPECT_EQ(panel.panelTimer(), nullptr);
    EXPECT_FALSE(panel.window()->isVisible());
}

} // namespace
