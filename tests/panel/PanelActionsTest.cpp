/*
 * Exercises PanelController's actions against a store of jobs: copying a release code, deleting,
 * cancelling and retrying rows, the service links, the gear menu's enabled items, balance
 * formatting, sign-out and quit. Row actions read their row from properties on the clicked button,
 * so rowButton stands in for a row's button by setting those properties. Alerts are answered
 * through the answerer hook. Notifications are captured by ClientRecorders, which SetUp installs
 * and TearDown removes together with the hooks. Shared singletons such as CurrentJob, SessionFlags
 * and PipelineExecutor carry state from one step of a test to the next.
 */
#include "PanelFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/shell/panel/DeskNSTableView.h"
#include "client/shell/panel/MessagePopover.h"
#include "client/state/ClientState.h"
#include "client/state/JobRetryWatch.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ClientRecorders.h"
#include "support/LogCapture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <clocale>

namespace {

class PanelActionsTest : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        recorders_.install();
    }
    void TearDown() override {
        Alerts::setAnswerer({});
        UrlOpener::setOpener({});
        // The recorders and hooks are removed before the base teardown runs.
        recorders_.remove();
        PanelFixture::TearDown();
    }

    // A button that carries a row, as the job list's buttons do.
    static std::unique_ptr<QPushButton> rowButton(const QString& alternateTitle,
                                                  const QString& identifier = {}) {
        // In these tests alternateTitle holds the release code for copy and the job uuid for
        // delete, cancel and retry; identifier holds the spool path for retry.
        auto button = std::make_unique<QPushButton>();
        button->setProperty("alternateTitle", alternateTitle);
        button->setProperty("identifier", identifier);
        return button;
    }

    // Answer 0 is taken as "Yes" and 1 as "No", as the calls below note.
    static void answer(int button) {
        Alerts::setAnswerer([button](const Alert&) { return button; });
    }

    // Writes the job's spool file where its row says it is.
    QString spoolFile(const QString& uuid) {
        // The path comes from the first file-detail row of the job, and its directories are made
        // before the file is written. A job without rows records a failure and gives an empty
        // path.
        const std::vector<FileDetail> rows = store_->fetchFileDetails(uuid);
        EXPECT_FALSE(rows.empty());
        if (rows.empty()) {
            return QString();
        }
        const QString path = rows.front().file_path;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%!PS\n");
        return path;
    }

    ClientRecorders recorders_;
};

TEST_F(PanelActionsTest, CopyPutsTheReleaseCodeOnTheClipboard) {
    PanelController panel;
    const auto button = rowButton(QStringLiteral("RC-4711"));
    panel.copyPrintBoard(button.get());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "RC-4711");
    // The copy leaves the button enabled, unlike a retry, which disables its button.
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(PanelActionsTest, DeleteRemovesOnlyTheClickedJobAndSaysSoOnlyWhenItDid) {
    signIn();
    const QString kept = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Kept.pdf");
    const QString gone = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Gone.pdf");
    const QString keptFile = spoolFile(kept);
    const QString goneFile = spoolFile(gone);
    PanelController panel;

    // The refusal comes first to show that "No" leaves the job in the store.
    answer(1); // "No"
    panel.deleteDocuments(rowButton(gone).get());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(store_->checkUUID(gone));

    answer(0); // "Yes"
    panel.deleteDocuments(rowButton(gone).get());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(store_->checkUUID(gone));
    EXPECT_FALSE(QFile::exists(goneFile));
    EXPECT_TRUE(store_->checkUUID(kept));
    EXPECT_TRUE(QFile::exists(keptFile));

    // A ready-to-print row has no uuid; a job already gone is not deleted again.
    panel.deleteDocuments(rowButton(QString()).get());
    ASSERT_TRUE(settle());
    panel.deleteDocuments(rowButton(gone).get());
    ASSERT_TRUE(settle());
    EXPECT_EQ(recorders_.notifications(), (QStringList{"Notification|File deleted successfully"}));
}

// A ready-to-print job is the service's: the panel cannot delete it, and says so at once
// instead of asking and then doing nothing.
TEST_F(PanelActionsTest, DeleteOfAReadyToPrintRowSaysWhyNothingIsDeleted) {
    signIn();
    const QString kept = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Kept.pdf");
    QList<Alert> asked;
    Alerts::setAnswerer([&](const Alert& alert) {
        asked << alert;
        return 0;
    });
    PanelController panel;
    const auto button = rowButton(QString());
    button->setToolTip(QStringLiteral("File Name: Essay.pdf \n Pages: 2 \n Color: Color "));
    panel.deleteDocuments(button.get());
    ASSERT_TRUE(settle());
    // The alert is asked once, with only OK, and nothing is deleted or announced.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked.front().messageText.contains("Are you sure"));
    EXPECT_TRUE(asked.front().messageText.contains("cannot be deleted"));
    EXPECT_TRUE(asked.front().messageText.contains("Essay.pdf"));
    EXPECT_FALSE(asked.front().informativeText.isEmpty());
    EXPECT_EQ(asked.front().buttons, QStringList{"OK"});
    EXPECT_TRUE(store_->checkUUID(kept));
    EXPECT_TRUE(recorders_.notifications().isEmpty());
}

TEST_F(PanelActionsTest, CancelStopsOnlyTheClickedJobsUpload) {
    signIn();
    const QString inFlight =
        addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), "Essay.doc", "40");
    const QString other =
        addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), "Other.doc", "10");
    CurrentJob& job = CurrentJob::shared();
    job.currentUuid.set(inFlight);
    PanelController panel;

    // A declined cancel touches neither the cancel flags nor the store.
    answer(1);
    panel.cancelPrinting(rowButton(inFlight).get());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(job.cancelUpload.isYes());
    EXPECT_TRUE(store_->checkUUID(inFlight));

    answer(0);
    // Another processing row goes, but the running upload goes on.
    panel.cancelPrinting(rowButton(other).get());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(store_->checkUUID(other));
    EXPECT_FALSE(job.cancelUpload.isYes());
    EXPECT_EQ(job.jobCancelRequested.load(), 0);

    // The removal's report of abandoned ids runs on the pipeline's thread, as work without a
    // job in flight (it clears the job in flight when it starts); once it ran, the upload is in
    // flight again.
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(20000));
    job.currentUuid.set(inFlight);
    panel.cancelPrinting(rowButton(inFlight).get());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(job.cancelUpload.isYes());
    EXPECT_EQ(job.jobCancelRequested.load(), 1);
    EXPECT_FALSE(store_->checkUUID(inFlight));

    // Once the job is no longer uploading, the cancel comes too late.
    panel.cancelPrinting(rowButton(inFlight).get());
    ASSERT_TRUE(settle());
    // The other row's cancel is told by the panel; the upload's by its own road, here none.
    EXPECT_EQ(recorders_.notifications(),
              (QStringList{"Print canceled|Your print job is canceled",
                           "Print uploaded|Your print job has already completed"}));
}

// A job the client retries on its own was last told "not sent yet … sent on its own": its
// cancel tells what became of it, naming it, so that is not the desktop's last word.
TEST_F(PanelActionsTest, TheCancelOfARetryingJobTellsItIsCanceled) {
    signIn();
    const QString retrying =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Field Trip.doc", "0");
    JobRetryWatch::markRetrying(retrying);
    PanelController panel;
    answer(0);
    const auto button = rowButton(retrying);
    button->setProperty("documentName", QStringLiteral("Field Trip"));
    panel.cancelPrinting(button.get());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(store_->checkUUID(retrying));
    EXPECT_EQ(recorders_.notifications(),
              QStringList{"Print canceled|Your print job \u201cField Trip\u201d is canceled"});
    // The retry watch is static, so it is reset so that the next test does not see this job as
    // retrying.
    JobRetryWatch::reset();
}

TEST_F(PanelActionsTest, RetryOfAJobWhoseSpoolFileIsGoneDropsItsRows) {
    signIn();
    const QString uuid = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Lost.pdf");
    PanelController panel;
    // The identifier names a spool file that does not exist, which makes the retry drop the job's
    // rows.
    const auto button = rowButton(uuid, env_->root() + QStringLiteral("/spool/nothing.ps"));
    // The retry is expected to reset the failure count to 0.
    SessionFlags::shared().loginFailureCount = 3;
    panel.retryUpload(button.get());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(SessionFlags::shared().loginFailureCount.load(), 0);
    EXPECT_FALSE(store_->checkUUID(uuid));
}

TEST_F(PanelActionsTest, RetryHandsTheJobToThePipelineOnceAndLeavesTheRunningJobAlone) {
    signIn();
    const QString uuid = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Essay.pdf");
    const QString path = spoolFile(uuid);
    PipelineExecutor& executor = PipelineExecutor::shared();
    // Another job holds the pipeline's thread while the retry is clicked; it puts itself in
    // flight in its own turn, as every job does.
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    // The held job spins in 2 ms sleeps until release is set, and it sets currentUuid itself, as a
    // job in its turn does.
    executor.submit(QStringLiteral("held job"), QStringLiteral("test"), [&release, &holding] {
        CurrentJob::shared().currentUuid.set(QStringLiteral("RUNNING-JOB"));
        holding = true;
        while (!release.load()) {
            QThread::msleep(2);
        }
    });
    // Waiting until the held job runs puts the retry in the queue behind it.
    ASSERT_TRUE(waitFor([&holding] { return holding.load(); }));
    CurrentJob& job = CurrentJob::shared();
    // No service here: the retried job stops before its authorisation.
    job.stopCurrentPrint = 1;
    LogCapture log;
    PanelController panel;
    const auto first = rowButton(uuid, path);
    const auto second = rowButton(uuid, path);
    panel.retryUpload(first.get());
    // A second click on the same job must not queue it again: the log line is counted once below.
    panel.retryUpload(second.get());
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(executor.isQueuedOrRunning(uuid));
    // While queued, the retry leaves the running job's uuid in place.
    EXPECT_EQ(job.currentUuid.get(), "RUNNING-JOB");

    release = true;
    ASSERT_TRUE(executor.waitUntilIdle(15000));
    EXPECT_EQ(job.currentUuid.get(), uuid);
    EXPECT_EQ(job.currentFilePath.get(), path);
    EXPECT_EQ(log.text().count(QStringLiteral("PanelController:: retryOperation: starts")), 1);
    EXPECT_EQ(job.stopCurrentPrint.load(), 0);
    EXPECT_TRUE(store_->checkUUID(uuid));
}

TEST_F(PanelActionsTest, LinksOpenTheServicesPages) {
    QStringList opened;
    UrlOpener::setOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    // Four links are built on this base; the support link does not derive from it.
    UserDefaults::setValue(QStringLiteral("serviceWebSite"),
                           QStringLiteral("https://web.quor.test"));
    PanelController panel;
    panel.gotoQUOR();
    panel.gotoQuorRegister();
    panel.gotoQuorForgotPassword();
    panel.gotoQUORDownload();
    panel.callQuor();
    EXPECT_EQ(opened,
              (QStringList{"https://web.quor.test", "https://web.quor.test/login",
                           "https://web.quor.test/user/forgot-password",
                           "https://web.quor.test/software/", "http://support.quor.example"}));
}

// Each case sets the sign-in, the computer type, the directory user type and whether a failed job
// exists, then gives the expected enabled state of the retry and preferences items.
struct MenuCase {
    const char* name;
    bool signedIn;
    const char* pcType;
    const char* labUserType;
    bool failedJob;
    bool syncingEnabled;
    bool preferencesEnabled;
};

class PreferencesMenu : public PanelActionsTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PreferencesMenu, ItemsFollowTheSignInAndTheComputer) {
    const MenuCase& c = GetParam();
    if (c.signedIn) {
        signIn();
    }
    setPlist({{QStringLiteral("pcTypeSession"), QString::fromLatin1(c.pcType)},
              {QStringLiteral("LabUserType"), QString::fromLatin1(c.labUserType)}});
    if (c.failedJob) {
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Lab.pdf");
    }
    PanelController panel;
    panel.setHasActivePanel(true);
    QWidget* anchor = outlet(panel, "buttonname");
    panel.validate(qobject_cast<QAbstractButton*>(anchor));
    ASSERT_TRUE(waitFor([] { return MessagePopover::current() != nullptr; }));
    ASSERT_TRUE(settle());
    QWidget* menu = MessagePopover::current();
    auto* retry = menu->findChild<QAbstractButton*>(QStringLiteral("Syncing"));
    EXPECT_EQ(retry->isEnabled(), c.syncingEnabled);
    // Enabled or not, it says what it does, to the eye and to a screen reader.
    EXPECT_EQ(retry->text(), "Retry failed jobs");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(retry)->text(QAccessible::Name),
              "Retry failed jobs");
    EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("ChangePreferences"))->isEnabled(),
              c.preferencesEnabled);
    // Never set: notifications on, open at login off.
    EXPECT_TRUE(menu->findChild<QWidget*>(QStringLiteral("NotificationSwitch"))
                    ->findChild<QPushButton*>(QStringLiteral("On"))
                    ->isChecked());
    EXPECT_TRUE(menu->findChild<QWidget*>(QStringLiteral("OpenAtLogin"))
                    ->findChild<QPushButton*>(QStringLiteral("Off"))
                    ->isChecked());
    menu->close();
}

// In these cases, retry is enabled only for a signed-in user with a failed job. Preferences are
// disabled when nobody is signed in, on a LABUSER computer, or for LabUserType "AD".
INSTANTIATE_TEST_SUITE_P(
    Panel, PreferencesMenu,
    ::testing::Values(MenuCase{"NobodySignedIn", false, "STUDENT", "", true, false, false},
                      MenuCase{"SignedInWithoutFailedJobs", true, "STUDENT", "", false, false,
                               true},
                      MenuCase{"SignedInWithAFailedJob", true, "STUDENT", "", true, true, true},
                      MenuCase{"LabComputer", true, "LABUSER", "", true, true, false},
                      MenuCase{"DirectoryUser", true, "STUDENT", "AD", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both the Qt and the C locale are switched to German, yet the text keeps a dot, two decimals, no
// grouping and the sign after the dollar. Both locales are restored before the test ends.
TEST_F(PanelActionsTest, TheBalanceReadsTheSameInAnyLanguage) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(PanelController::balanceText(3.5), "$3.50");
    EXPECT_EQ(PanelController::balanceText(-2.25), "$-2.25");
    EXPECT_EQ(PanelController::balanceText(1234.5), "$1234.50");
    std::setlocale(LC_ALL, cBefore.c_str());
    QLocale::setDefault(before);
}

TEST_F(PanelActionsTest, SignOutConfirmationNoKeepsTheUserAndYesSignsOut) {
    signIn();
    ViewNavigation controller;
    PanelController* panel = controller.panelController();
    // The panel opens, and the window system has made it the active window, before a click.
    const auto open = [&] {
        panel->setHasActivePanel(true);
        // The predicate is never true, so this is a fixed 300 ms wait.
        waitFor([] { return false; }, 300);
    };
    const auto ask = [&]() -> QWidget* {
        open();
        qobject_cast<QPushButton*>(outlet(*panel, "signIn"))->click();
        EXPECT_TRUE(settle());
        return MessagePopover::current();
    };

    QWidget* popover = ask();
    ASSERT_NE(popover, nullptr);
    popover->findChild<QPushButton*>(QStringLiteral("No"))->click();
    EXPECT_TRUE(waitFor([] { return MessagePopover::current() == nullptr; }));
    // "No" closes the panel too, but the saved user name and password remain.
    EXPECT_FALSE(panel->hasActivePanel());
    EXPECT_EQ(UserDefaults::string(QStringLiteral("usernameSession")), "ada@school.example");
    EXPECT_TRUE(UserDefaults::value(QStringLiteral("passwordSession")).isValid());

    // The question was answered: the preferences button shows the menu again.
    open();
    panel->validate(qobject_cast<QAbstractButton*>(outlet(*panel, "buttonname")));
    ASSERT_TRUE(waitFor([] { return MessagePopover::current() != nullptr; }));
    EXPECT_NE(MessagePopover::current()->findChild<QWidget*>(QStringLiteral("Quit")), nullptr);
    MessagePopover::current()->close();
    ASSERT_TRUE(waitFor([] { return MessagePopover::current() == nullptr; }));

    popover = ask();
    ASSERT_NE(popover, nullptr);
    popover->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
    // "Yes" clears the credentials before click returns, so there is no waiting.
    EXPECT_FALSE(UserDefaults::value(QStringLiteral("usernameSession")).isValid());
    EXPECT_FALSE(UserDefaults::value(QStringLiteral("passwordSession")).isValid());
}

struct QuitCase {
    const char* name;
    const char* pcType;
    bool guest;
    bool signInKept;
};

class QuitSequence : public PanelActionsTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitSequence, SharedComputersAndGuestsForgetTheSignIn) {
    const QuitCase& c = GetParam();
    signIn();
    setPlist({{QStringLiteral("pcTypeSession"), QString::fromLatin1(c.pcType)}});
    if (c.guest) {
        SessionFlags::shared().guestSession.setYes();
    }
    ViewNavigation controller;
    EXPECT_TRUE(controller.applicationShouldTerminate());
    EXPECT_EQ(UserDefaults::value(QStringLiteral("usernameSession")).isValid(), c.signInKept);
    EXPECT_EQ(UserDefaults::value(QStringLiteral("passwordSession")).isValid(), c.signInKept);
    EXPECT_EQ(UserDefaults::value(QStringLiteral("userIdSession")).isValid(), c.signInKept);
    EXPECT_EQ(SessionFlags::shared().clearReadyForPrint.isYes(), !c.signInKept);
}

// Only the personal, non-guest case keeps the sign-in. clearReadyForPrint is set exactly when the
// sign-in is forgotten.
INSTANTIATE_TEST_SUITE_P(Panel, QuitSequence,
                         ::testing::Values(QuitCase{"PersonalComputer", "STUDENT", false, true},
                                           QuitCase{"SharedComputer", "LABUSER", false, false},
                                           QuitCase{"GuestPrinting", "STUDENT", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelActionsTest, QuitWithAStoreThatCannotBeSavedAsksAndCancelKeepsEverything) {
    signIn();
    setPlist({{QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")}});
    const QString kept = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), "Kept.pdf");
    // The store's file was replaced by something it cannot be opened as.
    const QString storeFile = store_->storeFile();
    // The store file is moved aside and a directory takes its path, so saving at quit fails.
    ASSERT_TRUE(QFile::rename(storeFile, storeFile + QStringLiteral(".moved")));
    ASSERT_TRUE(QDir().mkpath(storeFile + QStringLiteral("/blocked")));
    QStringList asked;
    Alerts::setAnswerer([&](const Alert& alert) {
        asked << alert.messageText + "|" + alert.buttons.join(',');
        // Answer 1 is Cancel: quitting is refused and the sign-in is kept.
        return 1; // "Cancel"
    });
    ViewNavigation controller;
    EXPECT_FALSE(controller.applicationShouldTerminate());
    EXPECT_EQ(asked, (QStringList{"Could not save changes while quitting. Quit anyway?|"
                                  "Quit anyway,Cancel"}));
    EXPECT_TRUE(UserDefaults::value(QStringLiteral("usernameSession")).isValid());

    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Quit anyway"
    // With "Quit anyway" the quit goes ahead, and this LABUSER computer forgets the sign-in.
    EXPECT_TRUE(controller.applicationShouldTerminate());
    EXPECT_FALSE(UserDefaults::value(QStringLiteral("usernameSession")).isValid());
    // The store file is put back, and a fresh DatabaseController confirms the job survived the
    // failed save.
    QDir(storeFile).removeRecursively();
    ASSERT_TRUE(QFile::rename(storeFile + QStringLiteral(".moved"), storeFile));
    EXPECT_TRUE(DatabaseController().checkUUID(kept));
}

} // namespace
