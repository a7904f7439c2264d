/*
 * Tests the application controller's launch, notification handling, window closing and quit flow.
 * Each test builds a `LaunchProbe` or `QuitProbe`, which record process exits, terminations, job
 * hand-overs or event-loop quits instead of performing them. The test drives the controller
 * through `awakeFromNib`, `applicationDidFinishLaunching`, `terminate` or notifications posted on
 * the default `NotificationCenter`. It then checks plist, `UserDefaults`, database rows and
 * widgets. Effects that arrive from other threads or over a private session bus are awaited with
 * `waitUntil`, which keeps serving main-thread events. The quit tests hold a job on the shared
 * `PipelineExecutor` busy until an atomic flag is set, and reopen the executor afterwards.
 */
#include "launch/HelperStandIn.h"
#include "launch/LaunchProbe.h"

#include "client/pipeline/PipelineExecutor.h"
#include "client/service/StoredPassword.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "peers/LogindStandInPeer.h"
#include "peers/SessionBusPeer.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/LoginItem.h"
#include "platform/appkit/SingleInstance.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The thirty notification names the controller must register, in registration order. Tests compare
// both `ViewNavigation`'s own list and the center's filtered list against it, so reordering or
// renaming an entry here changes what "in order" means.
const QStringList kObservedNames = {
    "userToSchoolSelection",
    "schoolToUserSelection",
    "schoolListToSlider",
    "schoolListToLogin",
    "sliderViewToPromtView",
    "promptToSliderScreen",
    "promptToGuestEnableScreen",
    "guestEnableToPrompScreen",
    "guestEnableToLoginScreen",
    "firstIntroToSecondScreen",
    "secondIntroToFirstScreen",
    "secondIntroToThirdScreen",
    "thirdToSecondScreen",
    "nextToThirdScreen",
    "guestPrintingViewToLoginView",
    "guestPrintToSuccessScreen",
    "guestPrintToNextScreen",
    "enableViews",
    "labLoginToUserSelection",
    "alertView",
    "loginToFirstIntro",
    "showSigninPanel",
    "showMenuIcon",
    "updateIcons",
    "loginasLabUser",
    "clearSessValue",
    "labPrintSliderToPrompt",
    "labPrintTimerToSliderScreen",
    "forceSignout",
    "updateMenuIcon",
};

// Every test starts and ends from `resetClientState()`, so plist, defaults and shared flags never
// carry over between tests. `env_` is a fixture member, built before `SetUp` runs.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        // A 50 ms poll lets poll-driven effects show up well inside `waitUntil`'s time-outs.
        ViewNavigation::setPollIntervalForTesting(50);
    }
    void TearDown() override {
        // The interval is restored before the state reset, so a poll started during the reset runs
        // at the normal pace.
        ViewNavigation::setPollIntervalForTesting(3000);
        resetClientState();
    }

    // Sets plist keys; a key given an invalid value is removed from the plist.
    static void storePlist(const QVariantMap& values) {
        // Reads the current plist, or starts from an empty map when `getPlistValue` returns no
        // value, and merges the given keys into it. For example, `{{"pcTypeSession", QVariant()}}`
        // drops that key, while `{{"pcTypeSession", ""}}` keeps it as an empty string. Tests use
        // this difference to tell a missing key from an empty one.
        GeneralModel model;
        QVariantMap plist = model.getPlistValue().value_or(QVariantMap());
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.value().isValid()) {
                plist.insert(it.key(), it.value());
            } else {
                plist.remove(it.key());
            }
        }
        ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(), plist));
    }

    // Stores a complete sign-in: user name, password through `StoredPassword`, and user id "42".
    // That id is what a job's row later carries as its `user_id`.
    static void storeSignIn(const QString& user) {
        UserDefaults::setValue("usernameSession", user);
        StoredPassword::store("secret-password");
        UserDefaults::setValue("userIdSession", "42");
    }

    TestEnvironment env_;
};

// Keeps the center's order but only the names in `kObservedNames`. Names registered by other
// observers therefore do not disturb the comparison, and an empty result shows the controller
// removed all of its registrations.
QStringList observedClientNames() {
    QStringList names;
    for (const QString& name : NotificationCenter::defaultCenter().observedNames()) {
        if (kObservedNames.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

} // namespace

// The inner block destroys the controller before the last check. An empty list afterwards shows
// that its destructor unregisters every name it observed.
TEST_F(LaunchTest, StartUpObservesTheThirtyNamesOnceInOrder) {
    {
        LaunchProbe controller;
        controller.awakeFromNib();
        // The poll may start the controller up again; that registers nothing twice.
        controller.awakeFromNib();
        EXPECT_EQ(ViewNavigation::observedNotificationNames(), kObservedNames);
        EXPECT_EQ(observedClientNames(), kObservedNames);
        EXPECT_EQ(controller.terminations, 0); // no login manager: on the console
    }
    EXPECT_TRUE(observedClientNames().isEmpty());
}

// The status item's controller is made lazily by the first "showMenuIcon" and then reused. The
// later notifications each change one piece of client state, checked right after the post.
TEST_F(LaunchTest, ShellNotificationsReachTheStatusItem) {
    LaunchProbe controller;
    controller.awakeFromNib();
    ASSERT_EQ(controller.menubarController(), nullptr);
    NotificationCenter::defaultCenter().post("showMenuIcon");
    MenubarController* made = controller.menubarController();
    ASSERT_NE(made, nullptr);
    NotificationCenter::defaultCenter().post("showMenuIcon");
    EXPECT_EQ(controller.menubarController(), made); // made once

    // The picture is captured so the "updateIcons" post can be shown to leave it as it was.
    const QString picture = made->image();
    NotificationCenter::defaultCenter().post("updateIcons");
    EXPECT_EQ(made->image(), picture); // changes nothing

    // "updateMenuIcon" comes from the upload's thread; with a light menu bar and a job in
    // flight, a stored sign-in shows the active picture.
    storeSignIn("alice");
    // A job file plus `CurrentJob`'s path stand for a job in flight, one of the conditions for the
    // active picture.
    const QString job = env_.root() + "/job.ps";
    TestEnvironment::writeFile(job, "%!PS\n");
    CurrentJob::shared().currentFilePath = job;
    // The notification is posted from a non-main thread, as the upload does.
    QThread* poster =
        QThread::create([] { NotificationCenter::defaultCenter().post("updateMenuIcon"); });
    poster->start();
    // `waitUntil` serves main-thread events while polling, so any handling queued back to the main
    // thread runs before the picture is read. The thread is deleted only once it has finished.
    ASSERT_TRUE(waitUntil([poster] { return poster->isFinished(); }));
    delete poster;
    EXPECT_EQ(made->image(), MenubarController::isDarkAppearance() ? "DuzidUdi_White-active"
                                                                   : "DuzidUdi_Black-active");
    // The expected tooltip is a fixed prefix, a carriage return, then the user name stored by
    // `storeSignIn`.
    EXPECT_EQ(made->statusItem()->toolTip(), "Quor \ralice");

    NotificationCenter::defaultCenter().post("showSigninPanel");
    EXPECT_FALSE(UserDefaults::value("usernameSession").isValid());
    EXPECT_FALSE(UserDefaults::value("passwordSession").isValid());
    EXPECT_FALSE(UserDefaults::value("userIdSession").isValid());

    NotificationCenter::defaultCenter().post("loginToFirstIntro");
    EXPECT_EQ(UserDefaults::string("firstLoginSession"), "yes");

    std::vector<Alert> alerts;
    // The recorder captures every alert posted. The answerer replies with the first button, so the
    // alert never waits for a person.
    Alerts::setRecorder([&alerts](const Alert& alert) { alerts.push_back(alert); });
    Alerts::setAnswerer([](const Alert&) { return 0; });
    NotificationCenter::defaultCenter().post("alertView");
    // The recorder is cleared before the assertions, so it never appends to `alerts` after this
    // test's local vector is gone.
    Alerts::setRecorder({});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "Please select your school");
    EXPECT_LE(alerts[0].buttons.size(), 1);
    // With a condition that never holds, `waitUntil` acts as a 100 ms event pump and its false
    // result is ignored. The answerer stays set until after this pump, so the queued alert still
    // receives answer 0.
    waitUntil([] { return false; }, 100); // the queued alert is answered
    Alerts::setAnswerer({});
}

// The controller finds these controls by object name in the window given to `setWizardWindow`,
// which must be set before `awakeFromNib` applies the texts.
TEST_F(LaunchTest, AccessibilityTextsGoOnTheControlsTheControllerHolds) {
    QWidget window;
    auto* signIn = new QPushButton(&window);
    signIn->setObjectName("SignBut");
    auto* back = new QPushButton(&window);
    back->setObjectName("backBut");
    auto* lock = new QLabel(&window);
    lock->setObjectName("greenLockIcon");
    auto* registration = new QPushButton(&window);
    registration->setObjectName("guestRegistration");

    LaunchProbe controller;
    controller.setWizardWindow(&window);
    controller.awakeFromNib();
    EXPECT_EQ(signIn->accessibleDescription(), "Select this button to login");
    // Back is read by its title; where it leads is its description.
    EXPECT_EQ(back->accessibleName(), "");
    EXPECT_EQ(back->accessibleDescription(), "This button will navigate to user selection page");
    // The role property is checked both for being set and for holding an empty string, which tells
    // "set to empty" apart from "never set".
    EXPECT_TRUE(lock->property("accessibilityRole").isValid());
    EXPECT_EQ(lock->property("accessibilityRole").toString(), "");
    EXPECT_EQ(registration->accessibleDescription(),
              "If you don't have the account use this option for registration");
    EXPECT_FALSE(registration->property("accessibilityElement").toBool());
    EXPECT_TRUE(signIn->property("accessibilityElement").toBool());
}

TEST_F(LaunchTest, StartUpRestoresALostPlistOnlyOnTheConsole) {
    // A private bus stands in for the system bus. `QUOR_LOGIND_BUS` points the controller's
    // login-manager queries at it.
    SessionBusPeer bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    qputenv("QUOR_LOGIND_BUS", bus.address().toUtf8());

    // "Quor.bin" holds a set-up computer; the plist has lost it.
    storePlist({{"pcTypeSession", "STUDENT"}, {"schoolCodeSession", "S1"}});
    GeneralModel().storePlistDataToLocalDisk();
    storePlist({{"pcTypeSession", ""}, {"schoolCodeSession", ""}});

    {
        // With `false` the controller terminates once and leaves the key blank. With `true` (the
        // next block) it restores both keys and does not terminate.
        LogindStandInPeer logind(bus.address(), false);
        ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
        LaunchProbe controller;
        controller.awakeFromNib();
        EXPECT_EQ(controller.terminations, 1);
        EXPECT_EQ(GeneralModel().plistValue("pcTypeSession").toString(), "");
    }
    {
        LogindStandInPeer logind(bus.address(), true);
        ASSERT_TRUE(logind.isRunning()) << logind.error().toStdString();
        LaunchProbe controller;
        controller.awakeFromNib();
        EXPECT_EQ(controller.terminations, 0);
        EXPECT_EQ(GeneralModel().plistValue("pcTypeSession").toString(), "STUDENT");
        EXPECT_EQ(GeneralModel().plistValue("schoolCodeSession").toString(), "S1");

        // Switching back to this session changes nothing; switching away quits.
        ASSERT_TRUE(logind.setActive(false));
        // The counter is read with `load()` in a loop, since the session change reaches the
        // controller over the bus and is only seen while events are served.
        EXPECT_TRUE(waitUntil([&] { return controller.terminations.load() == 1; }));
        ASSERT_TRUE(logind.setActive(true));
        ASSERT_TRUE(logind.setActive(false));
        EXPECT_TRUE(waitUntil([&] { return controller.terminations.load() == 2; }));
    }
}

// The plist is written before the controller exists, so `closeThisWindow` has a computer type to
// archive.
TEST_F(LaunchTest, ClosingTheWindowEndsTheClientOnlyThroughItsCloseButton) {
    QWidget window;
    window.show();
    storePlist({{"pcTypeSession", "STUDENT"}});
    LaunchProbe controller;
    controller.setWizardWindow(&window);

    // Before any close: the application must not end on its last window closing, and no archive
    // has been written yet.
    EXPECT_FALSE(controller.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_FALSE(QFileInfo::exists(GeneralModel::storedPlistFile()));

    controller.closeThisWindow();
    EXPECT_FALSE(window.isVisible());
    // The close by the controller turns the answer to true exactly once. The second query at the
    // end of this block is false again, so the answer is consumed by one query.
    EXPECT_TRUE(controller.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(SessionFlags::shared().windowClosedByButton.load(), 0);
    ASSERT_TRUE(QFileInfo::exists(GeneralModel::storedPlistFile()));
    EXPECT_EQ(GeneralModel().getStoredDataFromDisk()->value("pcTypeSession").toString(), "STUDENT");
    EXPECT_FALSE(controller.applicationShouldTerminateAfterLastWindowClosed());

    // Quitting refreshes the archive from the plist as it stands.
    storePlist({{"pcTypeSession", "LABUSER"}});
    controller.applicationWillTerminate();
    EXPECT_EQ(GeneralModel().getStoredDataFromDisk()->value("pcTypeSession").toString(), "LABUSER");
}

// Each case stores a school code and a computer type, each present, empty or missing. The status
// item is made unless a present key is an empty string.
TEST_F(LaunchTest, StatusItemIsMadeWhenSchoolAndComputerTypeAreNotEmpty) {
    struct Case {
        std::optional<QString> schoolCode; // none: the key is missing
        std::optional<QString> pcType;
        bool statusItem;
    };
    // For example, `{"", "STUDENT"}` gives no status item, while `{missing, "STUDENT"}` gives one.
    // A missing key counts as not empty.
    const Case cases[] = {
        {QString("S1"), QString("STUDENT"), true}, {QString(""), QString("STUDENT"), false},
        {std::nullopt, QString("STUDENT"), true},  {QString("S1"), QString(""), false},
        {QString("S1"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        // The trace label shows "(missing)" for an absent key, so a failing case can be told from
        // an empty-string case.
        SCOPED_TRACE(QStringLiteral("%1 / %2")
                         .arg(c.schoolCode.value_or("(missing)"), c.pcType.value_or("(missing)"))
                         .toStdString());
        // A fresh environment and state reset per case keep one case's plist from leaking into the
        // next. `env_` is left untouched.
        TestEnvironment env;
        resetClientState();
        storePlist({{"schoolCodeSession", c.schoolCode ? QVariant(*c.schoolCode) : QVariant()},
                    {"pcTypeSession", c.pcType ? QVariant(*c.pcType) : QVariant()}});
        LaunchProbe controller;
        controller.applicationDidFinishLaunching();
        EXPECT_TRUE(controller.exits.empty());
        EXPECT_EQ(controller.menubarController() != nullptr, c.statusItem);
        if (controller.menubarController() != nullptr) {
            QSystemTrayIcon* item = controller.menubarController()->statusItem();
            EXPECT_FALSE(item->icon().isNull());
            EXPECT_EQ(item->property("imageName").toString(),
                      MenubarController::isDarkAppearance() ? "DuzidUdi_White" : "DuzidUdi_Black");
            EXPECT_EQ(item->toolTip(), "Quor \rNot Logged in");
        }
        // `syncOnFirstUpload` is "yes" in every case, whether or not the status item was made.
        EXPECT_EQ(SessionFlags::shared().syncOnFirstUpload.get(), "yes");
    }
}

// Another `SingleInstance` claims the client first. The launched controller must see it and exit
// with status 0 before it changes any state.
TEST_F(LaunchTest, SecondClientEndsBeforeItStartsAnything) {
    storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", "STUDENT"}});
    storeSignIn("alice");
    SingleInstance running;
    ASSERT_TRUE(running.claim());

    LaunchProbe controller;
    controller.applicationDidFinishLaunching();
    EXPECT_EQ(controller.exits, std::vector<int>{0});
    EXPECT_EQ(controller.menubarController(), nullptr);
    // Both sync flags stay "no", which shows the launch stopped before its job and upload set-up.
    EXPECT_EQ(SessionFlags::shared().syncOnFirstUpload.get(), "no");
    EXPECT_EQ(SessionFlags::shared().syncAfterLaunchJob.get(), "no");
    // The running client's sign-in is left alone.
    EXPECT_EQ(UserDefaults::string("usernameSession"), "alice");
}

TEST_F(LaunchTest, SignedInUserIsResumedAndAWaitingJobHandedOn) {
    storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", "STUDENT"}});
    storeSignIn("alice");
    // Without a stored user id the retry of unuploaded jobs finds nothing to send.
    UserDefaults::remove("userIdSession");
    // A job left waiting by the last run, its file a few seconds old.
    const QString spool = Folders::spoolFolder(GeneralModel::userName());
    const QString job = spool + "/Report.ps";
    ASSERT_TRUE(TestEnvironment::writeFile(job, "%!PS-Adobe-3.0\nshowpage\n"));
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-10),
                                 QFileDevice::FileModificationTime));
    file.close();
    DatabaseController().addNewFileDetails(job);
    // Exactly one row with status "N" must exist before the launch. The final check that none
    // remain shows the launch took it.
    ASSERT_EQ(DatabaseController().fetchFileDetailsWithStatusIn("N").size(), 1u);

    LaunchProbe controller;
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(controller.exits.empty());
    // Resumed: the sign-in stays, the status item is there and the panel opened.
    EXPECT_EQ(UserDefaults::string("usernameSession"), "alice");
    ASSERT_NE(controller.menubarController(), nullptr);
    // `networkAlertCount` of 0 and `changeSchool` not "yes" separate this resume path from the
    // sign-out path in the lab test below.
    EXPECT_TRUE(controller.menubarController()->hasActiveIcon());
    EXPECT_EQ(SessionFlags::shared().networkAlertCount.load(), 0);
    EXPECT_NE(SessionFlags::shared().changeSchool.get(), "yes");

    // The job is handed on asynchronously, so the test waits for the probe's `startOperation`
    // count. It then checks the path `CurrentJob` held at that moment.
    ASSERT_TRUE(waitUntil([&] { return controller.operations.load() >= 1; }));
    EXPECT_EQ(controller.operatedPath.get(), job);
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn("N").empty());
}

// A lab computer whose `LabUserType` is empty takes the sign-out branch. The stored user and
// password are removed, `changeSchool` becomes "yes", the window is shown, and the status item is
// made without the active picture.
TEST_F(LaunchTest, LabComputerSignsOutAtLaunchAndBringsTheWindowForward) {
    storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", "LABUSER"}, {"LabUserType", ""}});
    storeSignIn("bob");
    QWidget window;
    LaunchProbe controller;
    controller.setWizardWindow(&window);
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(controller.exits.empty());
    EXPECT_FALSE(UserDefaults::value("usernameSession").isValid());
    EXPECT_FALSE(UserDefaults::value("passwordSession").isValid());
    EXPECT_EQ(SessionFlags::shared().changeSchool.get(), "yes");
    EXPECT_TRUE(window.isVisible());
    ASSERT_NE(controller.menubarController(), nullptr);
    EXPECT_FALSE(controller.menubarController()->hasActiveIcon());
}

// The same lab computer with `LabUserType` "AD" keeps the stored sign-in and shows the active
// picture, like a student computer.
TEST_F(LaunchTest, DirectoryLabUserIsResumed) {
    storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", "LABUSER"}, {"LabUserType", "AD"}});
    storeSignIn("carol");
    LaunchProbe controller;
    controller.applicationDidFinishLaunching();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol");
    ASSERT_NE(controller.menubarController(), nullptr);
    EXPECT_TRUE(controller.menubarController()->hasActiveIcon());
}

TEST_F(LaunchTest, LaunchTellsARunningLoginHelperToQuit) {
    SessionBusPeer bus;
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    // `QUOR_SESSION_BUS` points the controller's session-bus connection at the private bus, where
    // `HelperStandIn` has registered the helper's name.
    qputenv("QUOR_SESSION_BUS", bus.address().toUtf8());
    HelperStandIn helper(bus.address());
    ASSERT_TRUE(helper.ownsName());

    LaunchProbe controller;
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(controller.exits.empty());
    // The signal travels over the bus and is only delivered while events are served. The check
    // asserts exactly one signal, carrying the client's identifier.
    ASSERT_TRUE(waitUntil([&] { return !helper.objects.isEmpty(); }));
    EXPECT_EQ(helper.objects, QStringList{LoginItem::kClientIdentifier});
}

namespace {

// A job taken before the launch finished: its file outside the spool folder, its row taken.
QString takeJobInHand(const QString& root) {
    // The job lies under a separate "in-hand" folder of the given root, outside the spool folder.
    const QString job = root + "/in-hand/Report.ps";
    TestEnvironment::writeFile(job, "%!PS-Adobe-3.0\nshowpage\n");
    DatabaseController store;
    store.addNewFileDetails(job);
    const auto rows = store.fetchFileDetailsWithStatusIn("N");
    // Anything other than exactly one "N" row returns an empty uuid, which each caller asserts
    // against.
    if (rows.size() != 1) {
        return {};
    }
    // The row is moved from "N" to "Y" and its path and uuid are put in `CurrentJob`. The launch
    // therefore finds the job already in hand rather than waiting in the spool.
    store.updateStatusIn(rows[0].uuid, "Y");
    CurrentJob::shared().currentFilePath = job;
    CurrentJob::shared().currentUuid = rows[0].uuid;
    return rows[0].uuid;
}

} // namespace

TEST_F(LaunchTest, JobInHandAtLaunchRunsOnAThreadOfItsOwn) {
    storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", "STUDENT"}});
    storeSignIn("alice");
    const QString uuid = takeJobInHand(env_.root());
    ASSERT_FALSE(uuid.isEmpty());

    LaunchProbe controller;
    controller.applicationDidFinishLaunching();
    EXPECT_TRUE(controller.exits.empty());
    // `syncAfterLaunchJob` is "yes" only on this path. The second-client test shows it stays "no"
    // when the launch stops early.
    EXPECT_EQ(SessionFlags::shared().syncAfterLaunchJob.get(), "yes");
    ASSERT_TRUE(waitUntil([&] { return controller.operations.load() == 1; }));
    EXPECT_EQ(controller.operatedPath.get(), env_.root() + "/in-hand/Report.ps");
    const auto rows = DatabaseController().fetchFileDetails(uuid);
    ASSERT_EQ(rows.size(), 1u);
    // The row's `user_id` becomes "42", the id `storeSignIn` stored, once the job is taken on.
    EXPECT_EQ(rows[0].user_id, "42");
    ASSERT_NE(controller.menubarController(), nullptr);
    EXPECT_TRUE(controller.menubarController()->hasActiveIcon());
}

// Both branches must leave the job to the running client. The path and uuid are saved as
// one-element string lists under keys that differ by branch: the "Session" keys for the resume
// branch, the plain keys for the sign-out branch.
TEST_F(LaunchTest, SecondClientWithAJobInHandLeavesItToTheRunningOne) {
    struct Case {
        QString pcType;
        QString pathsKey;
        QString uuidsKey;
    };
    const Case cases[] = {
        {"STUDENT", "tableViewDataTextSession", "uniqueIdDataSession"}, // resume branch
        {"LABUSER", "tableViewDataText", "uniqueIdData"},               // sign-out branch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcType.toStdString());
        TestEnvironment env;
        resetClientState();
        storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", c.pcType}});
        storeSignIn("alice");
        const QString uuid = takeJobInHand(env.root());
        ASSERT_FALSE(uuid.isEmpty());
        // The claim comes after the job is taken, so the second client meets a job in hand and an
        // already running client together.
        SingleInstance running;
        ASSERT_TRUE(running.claim());

        LaunchProbe controller;
        controller.applicationDidFinishLaunching();
        EXPECT_EQ(controller.exits, std::vector<int>{0});
        EXPECT_EQ(controller.operations.load(), 0);
        EXPECT_EQ(UserDefaults::value(c.pathsKey).toStringList(),
                  QStringList{env.root() + "/in-hand/Report.ps"});
        EXPECT_EQ(UserDefaults::value(c.uuidsKey).toStringList(), QStringList{uuid});
    }
}

TEST_F(LaunchTest, PageMoveNotificationsReplaceThePageOnScreenByItsLink) {
    LaunchProbe controller;
    // The page is shown again after `awakeFromNib`, so the selection page is on screen when the
    // notifications are posted, whatever `awakeFromNib` showed.
    WizardWindow* window = controller.makeWizardWindow();
    QWidget* selection = window->page("userTypeSelectionScreen");
    window->showPage(selection);
    controller.awakeFromNib();
    window->showPage(selection);
    // Not the page on screen: nothing moves.
    NotificationCenter::defaultCenter().post("schoolToUserSelection");
    EXPECT_TRUE(selection->isVisibleTo(window->viewTemplate()));
    NotificationCenter::defaultCenter().post("userToSchoolSelection");
    // `finishMovesNow` is called before the checks, so the move to the school page is complete
    // when visibility and `currentPage` are compared.
    window->finishMovesNow();
    EXPECT_FALSE(selection->isVisibleTo(window->viewTemplate()));
    EXPECT_EQ(window->currentPage(), window->page("schoolSelectionScreen"));
}

// `awakeFromNib` then `applicationDidFinishLaunching` is the full launch order. With no plist and
// no sign-in, the window is shown.
TEST_F(LaunchTest, WizardWindowCloseButtonEndsTheClientAfterTheLaunch) {
    LaunchProbe controller;
    QWidget* window = controller.makeWizardWindow();
    controller.awakeFromNib();
    controller.applicationDidFinishLaunching();
    ASSERT_TRUE(window->isVisible()); // nobody signed in: the window comes forward
    auto* close = window->findChild<QPushButton*>("closeButton");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(window->isVisible());
    // After the launch, the close button makes the application end on its last window closing.
    EXPECT_TRUE(controller.applicationShouldTerminateAfterLastWindowClosed());
    // The release-code field carries its tip.
    auto* releaseCode = window->findChild<QWidget*>("releaseCodeValue");
    ASSERT_NE(releaseCode, nullptr);
    EXPECT_EQ(releaseCode->toolTip(),
              "Log in at the print station to release all of your jobs at once");
}

namespace {

// The application controller with its own quit, only the end of the event loop recorded.
class QuitProbe : public ViewNavigation {
public:
    // `terminate` is left to `ViewNavigation`, so the real quit flow and its notice window run.
    // Only the process exit and the end of the event loop are recorded.
    void exitProcess(int status) override { exits.push_back(status); }
    void quitApplication() override { ++quits; }
    std::vector<int> exits;
    std::atomic<int> quits{0};
};

// Returns the first top-level widget with the given object name, or `nullptr` if none has it.
QWidget* topLevel(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

// A quit while a job is sending says so in a window that stays until the job ended; the jobs
// still queued are not sent by a client the user quit (they stay for the next start).
TEST_F(LaunchTest, AQuitWithAJobRunningSaysSoAndEndsWhenTheJobEnds) {
    // The first job sets the document name and then spins until `release`. This keeps it running
    // while the quit is checked.
    QuitProbe controller;
    PipelineExecutor& executor = PipelineExecutor::shared();
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> queuedRan{false};
    executor.submit(QStringLiteral("quit test: running"), QStringLiteral("test"), [&] {
        JobSettings::shared().docName.set(QStringLiteral("Essay.pdf"));
        started = true;
        while (!release.load()) {
            QThread::msleep(2);
        }
    });
    const auto queued = executor.submit(QStringLiteral("quit test: queued"), QStringLiteral("test"),
                                        [&] { queuedRan = true; });
    // The job must be running before `terminate`, or the quit would find nothing in progress.
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    controller.terminate();
    EXPECT_TRUE(controller.terminationRequested());
    // The queued job counts as finished right after the quit. `queuedRan` staying false at the end
    // shows it was never run.
    EXPECT_TRUE(queued->finished());
    // A `QPointer` becomes null if the notice is deleted, so the later wait accepts either
    // deletion or hiding.
    QPointer<QWidget> notice = topLevel(QStringLiteral("quitNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    auto* text = notice->findChild<QLabel*>(QStringLiteral("quitNoticeText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("\u201cEssay.pdf\u201d")));
    EXPECT_EQ(controller.quits.load(), 0);

    // Letting the running job end is what leads to exactly one event-loop quit.
    release = true;
    EXPECT_TRUE(waitUntil([&] { return controller.quits.load() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return notice == nullptr || !notice->isVisible(); }));
    EXPECT_FALSE(queuedRan.load());
    // Reopens the shared executor after the quit, so later tests can submit work to it.
    executor.acceptWorkAgainForTesting();
}

// The quit's window has no parent of its own but follows its controller's job: a controller that
// goes while the window is up takes the window with it, so the window's watch never calls into a
// controller that is gone.
TEST_F(LaunchTest, TheQuitsWindowGoesWithItsController) {
    auto controller = std::make_unique<QuitProbe>();
    PipelineExecutor& executor = PipelineExecutor::shared();
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    executor.submit(QStringLiteral("quit test: running"), QStringLiteral("test"), [&] {
        started = true;
        while (!release.load()) {
            QThread::msleep(2);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    controller->terminate();
    QPointer<QWidget> notice = topLevel(QStringLiteral("quitNotice"));
    ASSERT_NE(notice, nullptr);

    // Destroying the controller while its notice is up must take the notice with it. The notice's
    // deletion arrives as a posted deferred delete, so those events are flushed inside the wait.
    controller.reset();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return notice == nullptr;
    }));
    // The job is released only after the controller is gone, so it ends with no controller to
    // report to.
    release = true;
    ASSERT_TRUE(executor.waitUntilIdle(10000));
    executor.acceptWorkAgainForTesting();
}

// The quit's window says what it waits for and offers "Quit now"; it ends with what happened
// to each document, the one being sent and those left in the queue, and its close button
// never leaves a client working without a window.
TEST_F(LaunchTest, QuitNowOrTheCloseButtonEndTheQuitWithWhatHappenedToEachDocument) {
    enum class Way { JobEnds, JobFailsForTheStudent, QuitNow, CloseButton };
    const struct {
        const char* name;
        Way way;
        const char* runningLine;
    } cases[] = {
        {"the job ends and is sent", Way::JobEnds, "\u201cEssay.pdf\u201d: sent"},
        // A failure told as the student's to act on is final: the next start does not send it.
        {"the job fails and waits for the student's Retry", Way::JobFailsForTheStudent,
         "\u201cEssay.pdf\u201d: not sent; retry it from the Quor menu"},
        {"quit now", Way::QuitNow, "\u201cEssay.pdf\u201d: kept; sent at the next start"},
        {"the close button while it waits", Way::CloseButton,
         "\u201cEssay.pdf\u201d: kept; sent at the next start"},
    };
    // `round` gives each case its own file names, so rows registered in earlier cases are never
    // matched again.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString runningPath = env_.root() + QStringLiteral("/running%1.ps").arg(round);
        const QString queuedPath = env_.root() + QStringLiteral("/queued%1.ps").arg(round);
        QuitProbe controller;
        PipelineExecutor& executor = PipelineExecutor::shared();
        DatabaseController store;
        const QString running = store.registerFileDetails(runningPath);
        const QString queued = store.registerFileDetails(queuedPath);
        ASSERT_FALSE(running.isEmpty() || queued.isEmpty());
        // The queued job is given the document name "Notes.pdf" that the summary quotes.
        store.fileNameUpdate(0, queued, QStringLiteral("Notes.pdf"), QStringLiteral("0"),
                             QStringLiteral("1"));
        // Recording the running job at step `RegistrationSent` is what makes the notice's first
        // line read "waiting for the print service to register it".
        JobRoadRecord record;
        record.uuid = running;
        record.step = JobRoadRecord::Step::RegistrationSent;
        record.fileId = 77;
        ASSERT_TRUE(store.recordJobRoad(record));
        std::atomic<bool> started{false};
        std::atomic<bool> release{false};
        const auto job = executor.submitJob(running, runningPath, QStringLiteral("test"), [&] {
            JobSettings::shared().docName.set(QStringLiteral("Essay.pdf"));
            started = true;
            while (!release.load()) {
                QThread::msleep(2);
            }
            // After release, the way chosen decides the job's final state: `COMPLETED` at 100
            // gives "sent"; `markWaitsForUser` gives "not sent; retry…". QuitNow and CloseButton
            // do not release before the summary, so the job is still running and is "kept".
            if (c.way == Way::JobEnds) {
                DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), running,
                                                          QStringLiteral("100"));
            } else if (c.way == Way::JobFailsForTheStudent) {
                DatabaseController().markWaitsForUser(running);
            }
        });
        executor.submitJob(queued, queuedPath, QStringLiteral("test"), [] {});
        ASSERT_TRUE(waitUntil([&] { return started.load(); }));

        controller.terminate();
        QPointer<QWidget> notice;
        // Earlier cases may leave hidden notices behind, so only a visible one is taken.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("quitNotice") && widget->isVisible()) {
                notice = widget;
            }
        }
        ASSERT_NE(notice, nullptr);
        auto* waitsFor = notice->findChild<QLabel*>(QStringLiteral("quitNoticeWaitsFor"));
        auto* kept = notice->findChild<QLabel*>(QStringLiteral("quitNoticeKept"));
        auto* summary = notice->findChild<QLabel*>(QStringLiteral("quitNoticeSummary"));
        auto* quitNow = notice->findChild<QPushButton*>(QStringLiteral("quitNowButton"));
        auto* close = notice->findChild<QPushButton*>(QStringLiteral("quitCloseButton"));
        ASSERT_TRUE(waitsFor && kept && summary && quitNow && close);
        EXPECT_TRUE(waitUntil([&] {
            return waitsFor->text() == "Now: waiting for the print service to register it.";
        })) << waitsFor->text().toStdString();
        // One document remains queued behind the running job, hence "1 more document".
        EXPECT_EQ(kept->text(), "1 more document waits: it is kept and sent at the next start.");
        EXPECT_TRUE(quitNow->isVisible());

        switch (c.way) {
        case Way::JobEnds:
        case Way::JobFailsForTheStudent:
            release = true;
            break;
        case Way::QuitNow:
            quitNow->click();
            break;
        case Way::CloseButton:
            // Closing the notice while it waits does not remove it. `showRunningClient`, as a
            // later start would call, finds it still visible.
            notice->close();
            // A later start brings the window forward: it never went.
            controller.showRunningClient();
            EXPECT_TRUE(notice->isVisible());
            break;
        }
        const QString expected =
            QString::fromUtf8(c.runningLine) +
            QStringLiteral("\n\u201cNotes.pdf\u201d: kept; sent at the next start");
        // The summary and its close button appear only once the outcome is known. The wait covers
        // both the release and the quit-now paths.
        EXPECT_TRUE(waitUntil([&] { return close->isVisible() && summary->text() == expected; }))
            << summary->text().toStdString();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_FALSE(quitNow->isVisible());
        // While the summary is shown, the client has neither quit nor exited. Only the closing
        // below ends it.
        EXPECT_EQ(controller.quits.load(), 0);
        EXPECT_TRUE(controller.exits.empty());

        if (c.way == Way::CloseButton) {
            notice->close();
        } else {
            close->click();
        }
        // A job that ended leads to an ordinary event-loop quit. A job still running leads to exit
        // status 0 with the job left in place.
        if (c.way == Way::JobEnds || c.way == Way::JobFailsForTheStudent) {
            // Ended: the event loop ends as usual.
            EXPECT_TRUE(waitUntil([&] { return controller.quits.load() == 1; }));
            EXPECT_TRUE(controller.exits.empty());
        } else {
            // Still running: left as a kill leaves it, for the next start.
            EXPECT_EQ(controller.exits, std::vector<int>{0});
            EXPECT_EQ(controller.quits.load(), 0);
        }
        EXPECT_TRUE(waitUntil([&] { return notice == nullptr || !notice->isVisible(); }));
        // Release comes last in every case, so the blocking job can end and the executor go idle
        // before the next case reuses it.
        release = true;
        ASSERT_TRUE(job->wait(10000));
        ASSERT_TRUE(executor.waitUntilIdle(10000));
        executor.acceptWorkAgainForTesting();
    }
}

// The quit's outcome names every document alike: a job still waiting for its turn, not read
// yet, by the name its file carries, quoted as the one being sent.
TEST_F(LaunchTest, TheQuitsOutcomeNamesEveryDocumentByItsName) {
    // No name is stored for the queued job.
    const QString runningPath = env_.root() + QStringLiteral("/running-named.ps");
    const QString queuedPath = env_.root() + QStringLiteral("/queued-named.ps");
    // The queued file begins with a PJL header whose `JOB NAME` is the name the summary must
    // quote. With no name stored for it, that name can only come from the file itself.
    ASSERT_TRUE(TestEnvironment::writeFile(
        queuedPath, "\x1b%-12345X@PJL JOB NAME=\"Field Notes\"\n%!PS-Adobe-3.0\nshowpage\n"));
    QuitProbe controller;
    PipelineExecutor& executor = PipelineExecutor::shared();
    DatabaseController store;
    const QString running = store.registerFileDetails(runningPath);
    const QString queued = store.registerFileDetails(queuedPath);
    ASSERT_FALSE(running.isEmpty() || queued.isEmpty());
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    const auto job = executor.submitJob(running, runningPath, QStringLiteral("test"), [&] {
        JobSettings::shared().docName.set(QStringLiteral("Essay.pdf"));
        started = true;
        while (!release.load()) {
            QThread::msleep(2);
        }
        DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), running,
                                                  QStringLiteral("100"));
    });
    executor.submitJob(queued, queuedPath, QStringLiteral("test"), [] {});
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    controller.terminate();
    QPointer<QWidget> notice;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("quitNotice") && widget->isVisible()) {
            notice = widget;
        }
    }
    ASSERT_NE(notice, nullptr);
    auto* summary = notice->findChild<QLabel*>(QStringLiteral("quitNoticeSummary"));
    auto* close = notice->findChild<QPushButton*>(QStringLiteral("quitCloseButton"));
    ASSERT_TRUE(summary && close);
    release = true;
    const QString expected = QStringLiteral("\u201cEssay.pdf\u201d: sent\n\u201cField Notes\u201d: "
                                            "kept; sent at the next start");
    EXPECT_TRUE(waitUntil([&] { return close->isVisible() && summary->text() == expected; }))
        << summary->text().toStdString();
    close->click();
    EXPECT_TRUE(waitUntil([&] { return controller.quits.load() == 1; }));
    // The window follows its controller's job: it goes before the controller does.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return notice == nullptr;
    }));
    ASSERT_TRUE(job->wait(10000));
    ASSERT_TRUE(executor.waitUntilIdle(10000));
    executor.acceptWorkAgainForTesting();
}

// "Change Preferences" is left by its close button or Escape: the window closes and the client
// runs on (status item, jobs, notifications). Only the first-start window's close ends it.
TEST_F(LaunchTest, ChangePreferencesClosesWithoutEndingTheClient) {
    // A configured computer and a full launch: with no sign-in stored the window comes forward,
    // and `openWindow` is then what sets `changeSchool` to "yes".
    storePlist({{"schoolCodeSession", "S1"}, {"pcTypeSession", "STUDENT"}});
    LaunchProbe controller;
    QWidget* window = controller.makeWizardWindow();
    controller.awakeFromNib();
    controller.applicationDidFinishLaunching();
    auto* close = window->findChild<QPushButton*>("closeButton");
    ASSERT_NE(close, nullptr);

    // The two ways out are the close button and Escape. Escape only reaches the window once it is
    // active, so activation is awaited first.
    const std::function<void()> ways[] = {
        [&] { close->click(); },
        [&] {
            window->activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
            QTest::keyClick(window, Qt::Key_Escape);
        },
    };
    for (const auto& leave : ways) {
        controller.openWindow();
        ASSERT_TRUE(window->isVisible());
        ASSERT_TRUE(SessionFlags::shared().changeSchool.isYes());
        leave();
        EXPECT_FALSE(window->isVisible());
        // Leaving "Change Preferences" must not make the application end on its last window, and
        // it resets `changeSchool` to "no".
        EXPECT_FALSE(controller.applicationShouldTerminateAfterLastWindowClosed());
        EXPECT_TRUE(SessionFlags::shared().changeSchool.isNo());
    }

    // Shown without `openWindow`, `changeSchool` stays "no", so this close is treated as ending
    // the client.
    window->show();
    close->click();
    EXPECT_TRUE(controller.applicationShouldTerminateAfterLastWindowClosed());
}

// A later start shows nothing itself; the running client comes forward instead.
TEST_F(LaunchTest, ALaterStartBringsTheRunningClientForward) {
    QuitProbe controller;
    QWidget* window = controller.makeWizardWindow();
    controller.awakeFromNib();
    // The controller's own `SingleInstance` claims first. The later instance below then counts two
    // running instances.
    ASSERT_TRUE(controller.singleInstance().claim());
    window->hide();

    SingleInstance later;
    EXPECT_EQ(later.runningInstances(), 2);
    // The window was hidden beforehand, so its becoming visible shows the running client reacted
    // to the later start. That reaction arrives only while events are served.
    EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
}
