/*
 * Checks the sign-in side of the panel: checks on empty fields and the messages spoken for them, a
 * sign-in run from the typed values, signing out, the sign-out question, and the notification and
 * login switches. The tests replace the real sign-in and the announcer with recorders through the
 * ForTesting hooks, drive widgets found by their outlet names, and read the results back from
 * UserDefaults, SessionFlags and the files on disk.
 */
#include "PanelFixture.h"

#include "client/shell/panel/MessagePopover.h"
#include "client/shell/panel/Panel.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/LoginItem.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using PanelSignInTest = PanelFixture;

// Casts an outlet to a line edit; qobject_cast yields null when the widget is of another type.
QLineEdit* edit(QWidget* widget) {
    return qobject_cast<QLineEdit*>(widget);
}

TEST_F(PanelSignInTest, EmptyFieldsOnlyShowTheErrorAndKeepThePanelOpen) {
    QStringList signIns;
    // Records every sign-in the panel starts, so the test can show that none ran.
    PanelController::setSignInForTesting(
        [&](const QString& user, const QString&) { signIns << user; });
    QStringList spoken;
    // A zero delay makes announcements arrive without waiting; the recorder keeps each one's text
    // and priority.
    Announcer::setDelayOverrideForTesting(0);
    Announcer::setRecorder([&](const Announcer::Announcement& announcement) {
        spoken << QStringLiteral("%1 %2").arg(announcement.text).arg(announcement.priority);
    });
    PanelController panel;
    panel.setHasActivePanel(true);
    auto* error = qobject_cast<QLabel*>(outlet(panel, "errDisplayField"));

    // A username of spaces counts as empty, and the password is still unset; the first click runs
    // both checks, announcing the username message and then the password message.
    edit(outlet(panel, "usernameField"))->setText(QStringLiteral("   "));
    qobject_cast<QPushButton*>(outlet(panel, "signInButton"))->click();
    // Both checks run; the password's message is the one left.
    EXPECT_EQ(error->text(), "Password should not be empty");

    edit(outlet(panel, "passwordField"))->setText(QStringLiteral("pw"));
    qobject_cast<QPushButton*>(outlet(panel, "signInButton"))->click();
    // The second click announces the username message again, which makes three announcements in
    // all, in the order checked below.
    EXPECT_EQ(error->text(), "Username should not be empty");
    EXPECT_TRUE(signIns.isEmpty());
    EXPECT_TRUE(panel.hasActivePanel());
    EXPECT_TRUE(waitFor([&] { return spoken.size() == 3; }));
    EXPECT_EQ(spoken,
              (QStringList{"Username should not be empty 90", "Password should not be empty 90",
                           "Username should not be empty 90"}));
    // Both hooks are reset so later tests do not keep the recorder or the zero delay.
    Announcer::setRecorder({});
    Announcer::setDelayOverrideForTesting(-1);
}

TEST_F(PanelSignInTest, SignInRunsWithTheTypedValuesAndClosesThePanel) {
    QStringList signIns;
    QString marker;
    PanelController::setSignInForTesting([&](const QString& user, const QString& password) {
        signIns << user << password;
        marker = SessionFlags::shared().statusLogin.get();
    });
    // Starts from a signed-out state, so the test can see the click clear it.
    SessionFlags::shared().signedOut.store(1);
    PanelController panel;
    panel.setHasActivePanel(true);
    edit(outlet(panel, "usernameField"))->setText(QStringLiteral(" ada@school.example "));
    edit(outlet(panel, "passwordField"))->setText(QStringLiteral(" secret"));
    qobject_cast<QCheckBox*>(outlet(panel, "rememberMeMenu"))->setChecked(true);
    qobject_cast<QPushButton*>(outlet(panel, "signInButton"))->click();

    // The username is trimmed for the sign-in but stored untrimmed as the display name; the
    // password is passed exactly as typed, leading space included.
    EXPECT_EQ(signIns, (QStringList{"ada@school.example", " secret"}));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("displaynameSession")), " ada@school.example ");
    EXPECT_EQ(UserDefaults::string(QStringLiteral("rememberMeSession")), "yes");
    EXPECT_EQ(SessionFlags::shared().signedOut.load(), 0);
    // The sign-in ran as one; its marker went with it.
    EXPECT_EQ(marker, "yes");
    // statusLogin read inside the hook was "yes" and is null afterwards, so the flag is raised
    // only while the sign-in runs.
    EXPECT_TRUE(SessionFlags::shared().statusLogin.get().isNull());
    EXPECT_FALSE(panel.hasActivePanel());
    EXPECT_FALSE(panel.window()->isVisible());
}

TEST_F(PanelSignInTest, SigningThePanelOutClearsTheStoredSignInAndShowsTheForm) {
    signIn();
    // A controller made only for this never loads its window.
    {
        // signinPanel on a controller whose window never loaded still clears the stored username,
        // password and user id, drops the ready list and raises clearReadyForPrint.
        PanelController spare;
        spare.setReadyForPrintFiles(QVariantList{QVariantMap{}});
        spare.signinPanel();
        EXPECT_FALSE(spare.isWindowLoaded());
        EXPECT_FALSE(spare.readyForPrintFiles().has_value());
    }
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("userIdSession")));
    EXPECT_TRUE(SessionFlags::shared().clearReadyForPrint.isYes());

    // Signed in again because the spare controller cleared the stored sign-in.
    signIn();
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_FALSE(outlet(panel, "tableView")->isHidden());
    panel.signinPanel();
    EXPECT_TRUE(outlet(panel, "tableView")->isHidden());
    EXPECT_FALSE(outlet(panel, "usernameField")->isHidden());
    EXPECT_FALSE(outlet(panel, "newAccountBut")->isHidden());
    // The "signIn" outlet is the sign-out button, hidden once the form is back.
    EXPECT_TRUE(outlet(panel, "signIn")->isHidden());
}

TEST_F(PanelSignInTest, SignOutButtonAsksFirstUnlessAJobIsPending) {
    signIn();
    int forced = 0;
    // Counts forced sign-outs; the count stays 0 while the question is only being asked.
    NotificationObserver observer(QStringLiteral("forceSignout"),
                                  [&](const QString&, const QVariantMap&) { ++forced; });
    PanelController panel;
    panel.setHasActivePanel(true);

    // With no jobs at all, clicking sign-out asks first instead of signing out.
    qobject_cast<QPushButton*>(outlet(panel, "signIn"))->click();
    ASSERT_TRUE(settle());
    QWidget* popover = MessagePopover::current();
    ASSERT_NE(popover, nullptr);
    auto* question = popover->findChild<QLabel*>(QStringLiteral("signOutQuestion"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Are you sure you want to sign out?");
    // Lowered as the question is built, so the preferences button shows the menu again.
    EXPECT_TRUE(SessionFlags::shared().signinPopoverRequested.isNo());
    EXPECT_EQ(forced, 0);
    // Closed without an answer, so no sign-out happens.
    popover->close();

    // Nothing of this session would be lost: a failed job's file kept in the spool folder for
    // its retry, another user's unfinished row. The question is asked (the sign-out asks none
    // for them and would sign out at once).
    const QString failed =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Kept.doc"));
    const QString spool = Folders::spoolFolder(GeneralModel::userName());
    ASSERT_TRUE(TestEnvironment::writeFile(
        spool + QStringLiteral("/") + failed + QStringLiteral(".ps"), "%!PS\n"));
    // Confirms that the model sees the kept spool file before the next sign-out is tried.
    ASSERT_FALSE(GeneralModel().getPSfile().isEmpty());
    addJob(QStringLiteral("someone-else"), QStringLiteral("PROCESSING"),
           QStringLiteral("Theirs.doc"));
    panel.showSigninPanel();
    ASSERT_TRUE(settle());
    ASSERT_NE(MessagePopover::current(), nullptr);
    EXPECT_NE(MessagePopover::current()->findChild<QLabel*>(QStringLiteral("signOutQuestion")),
              nullptr);
    EXPECT_EQ(forced, 0);
    MessagePopover::current()->close();

    // This user's own job still being processed makes the next sign-out run at once, with no
    // question and no popover.
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Essay.doc"));
    panel.showSigninPanel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(MessagePopover::current(), nullptr);
}

TEST_F(PanelSignInTest, SwitchesStoreWhatTheDesktopWillDo) {
    PanelController panel;
    // Segment 1 stores "OFF" and segment 0 stores "ON"; the same mapping holds for the login
    // switch below.
    panel.segControlClicked(1);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("notificationStatus")), "OFF");
    panel.segControlClicked(0);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("notificationStatus")), "ON");

    panel.LoginControlClicked(0);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("loginStatus")), "ON");
    // Turning login on writes an autostart entry, and turning it off removes it again.
    EXPECT_TRUE(QFileInfo::exists(LoginItem::autostartEntryPath()));
    panel.LoginControlClicked(1);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("loginStatus")), "OFF");
    EXPECT_FALSE(QFileInfo::exists(LoginItem::autostartEntryPath()));

    // An autostart folder that cannot be made: the switch does not claim "ON".
    ASSERT_TRUE(QDir(Folders::autostart()).removeRecursively());
    // A plain file where the autostart folder should be means the folder cannot be made, so the
    // stored status stays at the "OFF" of the previous step.
    ASSERT_TRUE(TestEnvironment::writeFile(Folders::autostart(), "not a folder"));
    panel.LoginControlClicked(0);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("loginStatus")), "OFF");
}

} // namespace
