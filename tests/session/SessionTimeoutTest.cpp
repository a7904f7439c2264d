#include "SessionWorld.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "client/state/JobOwner.h"
#include "client/state/LoginModal.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

const QString kWarning = QString();
const QString kLoggedOut =
    QStringLiteral("Signed out|Quor signed you out after a time without use, so that nobody else "
                   "can print as you.");
const QString kCancelPrint = QStringLiteral("Cancel print process");
const QString kLabPrompt = QStringLiteral("Would you like to log out now or stay signed in?");
constexpr int kStay = 0;
constexpr int kLogOut = 1;
// The question before a sign-out that would cancel prints.
constexpr int kYes = 0;

QString sentence(int seconds) {
    return QStringLiteral("You will be logged out in %1 seconds. Do you want to stay signed in or "
                          "log out now?")
        .arg(seconds);
}

class SessionTimeout : public SessionWorld {
protected:
    void signInAsLabUser() {
        storeSignedInUser();
        qobject_cast<QLineEdit*>(window->outlet("username"))->setText("ann");
        window->controller().loginasLabUser(QStringLiteral("loginasLabUser"), {});
    }
    ViewNavigation& nav() { return window->controller(); }
    int warnings() const {
        int count = 0;
        for (const QString& shown : alerts->shown) {
            count += shown.startsWith(QLatin1Char('@')) ? 1 : 0;
        }
        return count;
    }
};

} // namespace

// "TimeoutSession" 2: armed for 45 s, warned at 1:00 with a countdown from 60, signed out at
// 2:00. The warning's "Stay Signed In" after the countdown ran out changes nothing more.
TEST_F(SessionTimeout, TwoMinutesWarnAtOneMinuteAndSignOutAtTwo) {
    QStringList texts;
    alerts->answer(kWarning, [&] {
        texts << nav().timeoutAlertText();
        advance(1000);
        texts << nav().timeoutAlertText();
        advance(58000);
        texts << nav().timeoutAlertText();
        EXPECT_TRUE(signedIn());
        advance(1000);
        EXPECT_FALSE(signedIn());
        return kStay;
    });
    signInAsLabUser();
    EXPECT_EQ(nav().checkLogoutScreen.get(), "no");
    advance(44999);
    EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    advance(1);
    EXPECT_NE(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    advance(14999);
    EXPECT_TRUE(alerts->shown.isEmpty());
    advance(1);

    EXPECT_EQ(alerts->shown, QStringList{"@60000"});
    EXPECT_EQ(texts, (QStringList{sentence(60), sentence(59), sentence(1)}));
    EXPECT_EQ(elapsedMs(), 120000);
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(recorders.notifications(), QStringList{kLoggedOut});
    EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->outlet("username"))->text(), "");
    EXPECT_TRUE(window->window().isVisible());
    EXPECT_EQ(nav().checkLogoutScreen.get(), "yes");
    advance(600000);
    EXPECT_EQ(warnings(), 1);
}

// Only the last arming can start the warning.
TEST_F(SessionTimeout, ArmingTwiceLeavesOnlyTheSecondArmingAbleToWarn) {
    alerts->answer(kWarning, kStay);
    signInAsLabUser();
    advance(30000);
    nav().clearSessVal(QStringLiteral("clearSessValue"), {});
    advance(15000);
    EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    EXPECT_EQ(SessionFlags::shared().sessionTimeoutDue.get(), "no");
    advance(30000);
    EXPECT_NE(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    advance(15000);
    EXPECT_EQ(alerts->shown, QStringList{"@90000"});
}

// "Stay Signed In" during the countdown stops the checks and arms the full delay again.
TEST_F(SessionTimeout, StaySignedInReArmsTheFullDelay) {
    alerts->answer(kWarning, [] {
        advance(10000);
        return kStay;
    });
    signInAsLabUser();
    const int firstToken = SessionFlags::shared().sessionTimeoutToken.load();
    advance(60000);
    EXPECT_EQ(alerts->shown, QStringList{"@60000"});
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    EXPECT_NE(SessionFlags::shared().sessionTimeoutToken.load(), firstToken);
    // The answered warning's countdown is over; nobody is signed out before the next warning.
    advance(59999);
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(recorders.notifications().isEmpty());
    advance(1);
    EXPECT_EQ(alerts->shown, (QStringList{"@60000", "@130000"}));
}

// An answer at the very moment the warning opens: its countdown must not outlive it and sign the
// user out as the next warning comes due.
TEST_F(SessionTimeout, AnInstantStaySignedInLeavesNoCountdownBehind) {
    alerts->answer(kWarning, kStay);
    signInAsLabUser();
    advance(120000);
    EXPECT_EQ(alerts->shown, (QStringList{"@60000", "@120000"}));
    EXPECT_TRUE(signedIn());
    EXPECT_EQ(nav().timerWindowCountDown(), 60);
}

// "Log Out" in the warning signs out at once (no job pending, so no question).
TEST_F(SessionTimeout, LogOutInTheWarningSignsOutAtOnce) {
    alerts->answer(kWarning, kLogOut);
    signInAsLabUser();
    advance(60000);
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(alerts->shown, QStringList{"@60000"});
    EXPECT_TRUE(recorders.notifications().isEmpty());
    advance(120000);
    EXPECT_EQ(warnings(), 1);
}

// A job of this session at the end of the delay keeps the user signed in without a warning;
// rows left "PROCESSING" by another user or from before the store's window do not.
TEST_F(SessionTimeout, OnlyALiveJobOfThisSessionPostponesTheTimeOut) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool warned;
    };
    auto row = [this](const QString& userId, int daysAgo) {
        const QDateTime now = Clock::now();
        Clock::setNowForTesting(now.addDays(-daysAgo));
        const QString path = env.root() + "/jobs/" + userId + ".prn";
        TestEnvironment::writeFile(path, "%!PS\n");
        DatabaseController().addNewFileDetails(path);
        DatabaseController().updateUUIDUserId(userId, CurrentJob::shared().currentUuid.get());
        Clock::setNowForTesting(now);
    };
    const std::vector<Case> cases{
        {"job file in the spool folder", [this] { spoolJob(QStringLiteral("waiting.ps")); }, false},
        {"this user's live job", [&] { row(QStringLiteral("7"), 0); }, false},
        {"another user's row", [&] { row(QStringLiteral("8"), 0); }, true},
        {"this user's row from before the window", [&] { row(QStringLiteral("7"), 5); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        DatabaseController().deleteProcessList();
        GeneralModel().deletePsFile();
        alerts->answer(kWarning, kStay);
        signInAsLabUser();
        c.arrange();
        advance(60000);
        EXPECT_EQ(warnings(), c.warned ? 1 : 0);
        EXPECT_TRUE(signedIn());
        if (!c.warned) {
            EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
        }
    }
}

// A job live when the time-out falls due only postpones it: printed at 0:40 and completed at
// 0:50, the warning still comes (15 s after the next check finds nothing live) and the
// countdown still signs the user out, with the password gone from memory too.
TEST_F(SessionTimeout, AJobLiveWhenTheTimeOutIsDueOnlyPostponesIt) {
    alerts->answer(kWarning, [] {
        advance(60000);
        return kStay;
    });
    signInAsLabUser();
    SharedInstances::shared().sharedLoginModal.set(
        std::make_shared<LoginModal>(QStringLiteral("ann"), QStringLiteral("secret")));
    advance(40000);
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    const QString uuid = CurrentJob::shared().currentUuid.get();
    advance(10000);
    ASSERT_TRUE(QFile::remove(job));
    DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), uuid,
                                              QStringLiteral("100"));
    advance(24999);
    EXPECT_TRUE(alerts->shown.isEmpty());
    advance(1);
    EXPECT_EQ(alerts->shown, QStringList{"@75000"});
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(elapsedMs(), 135000);
    EXPECT_EQ(recorders.notifications(), QStringList{kLoggedOut});
    EXPECT_EQ(SharedInstances::shared().sharedLoginModal.get(), nullptr);
}

TEST_F(SessionTimeout, ShortTimeOutsAndDirectoryLabUsersAreNeverArmed) {
    for (const QVariantMap& extra :
         {QVariantMap{{"TimeoutSession", 1}}, QVariantMap{{"TimeoutSession", 0}},
          QVariantMap{{"LabUserType", "AD"}}}) {
        labPreferences(extra);
        signInAsLabUser();
        advance(600000);
        EXPECT_TRUE(alerts->shown.isEmpty());
        EXPECT_TRUE(signedIn());
    }
}

// The prompt after a completed lab print: "Stay Signed In" arms the time-out, "Log Out" with
// nothing pending signs out at once.
TEST_F(SessionTimeout, TheLabPromptArmsTheTimeOutOrSignsOut) {
    alerts->answer(kWarning, kStay);
    alerts->answer(kLabPrompt, kStay);
    storeSignedInUser();
    nav().showCompleteAlertInDelegate();
    EXPECT_EQ(SessionFlags::shared().labPromptClosed.get(), "yes");
    advance(60000);
    EXPECT_EQ(alerts->shown, (QStringList{kLabPrompt + "@0", "@60000"}));

    alerts->answer(kLabPrompt, kLogOut);
    nav().showCompleteAlertInDelegate();
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(SessionFlags::shared().clearLoginAtNextPoll.get(), "yes");
    EXPECT_EQ(nav().checkLogoutScreen.get(), "yes");
    EXPECT_EQ(alerts->shown.filter(kCancelPrint).size(), 0);
}

// The warning ends an open lab prompt; the lab prompt ends an open warning.
TEST_F(SessionTimeout, TheWarningAndTheLabPromptCloseEachOther) {
    int promptAnswers = 0;
    alerts->answer(kLabPrompt, [&] {
        ++promptAnswers;
        if (promptAnswers == 1) {
            advance(60000); // the warning opens over the prompt and closes it
        }
        return kLogOut;
    });
    alerts->answer(kWarning, [&] {
        nav().showCompleteAlertInDelegate(); // a completed print's prompt closes the warning
        return kStay;
    });
    signInAsLabUser();
    nav().showCompleteAlertInDelegate();
    // The first prompt and the warning were ended: only the last prompt's "Log Out" counted.
    EXPECT_EQ(promptAnswers, 2);
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(SessionFlags::shared().timeoutAlertClosed.get(), "yes");
    EXPECT_EQ(SessionFlags::shared().labPromptClosed.get(), "yes");
}

// On a shared computer the box is the last student's choice, not the next one's: after a
// time-out or a sign-out the login page and the panel's form offer it unticked.
TEST_F(SessionTimeout, OnALabComputerTheNextStudentFindsRememberMeUnticked) {
    const struct {
        const char* ending;
        std::function<void()> signOut;
    } cases[] = {
        {"time-out",
         [this] {
             alerts->answer(kWarning, [] {
                 advance(60000);
                 return kStay;
             });
             advance(120000);
         }},
        {"sign-out", [this] { nav().forceSignout(QStringLiteral("forceSignout"), {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        auto* box = qobject_cast<QAbstractButton*>(window->outlet("rememberMe"));
        ASSERT_NE(box, nullptr);
        signInAsLabUser();
        box->setChecked(true);
        nav().rememberState();
        EXPECT_EQ(UserDefaults::string(QStringLiteral("rememberMeSession")), "yes");
        PanelController panel;
        auto* panelBox = panel.window()->findChild<QCheckBox*>(QStringLiteral("rememberMeMenu"));
        ASSERT_NE(panelBox, nullptr);
        panelBox->setChecked(true);
        c.signOut();
        ASSERT_FALSE(signedIn());
        EXPECT_FALSE(box->isChecked());
        panel.setHasActivePanel(true);
        EXPECT_TRUE(panelBox->isVisibleTo(panel.window()));
        EXPECT_FALSE(panelBox->isChecked());
        panel.setHasActivePanel(false);
    }
}

// A job the start's rule put back for the next session (nobody signed in now printed it) is
// not the signed-in student's: her sign-out's question does not name it, her Yes does not
// cancel it, whether she signs out from the panel or with the time-out's Log Out, and alone it
// asks nothing. It stays, row, owner and file, for the first sign-in after her session.
TEST_F(SessionTimeout, AJobHeldForTheNextSessionIsNeitherNamedNorCancelledBySignOut) {
    const struct {
        const char* road;
        bool ownJob; // the student printed a document of her own
        bool timeOut;
    } cases[] = {
        {"the panel's Sign Out, with her own document", true, false},
        {"the time-out's Log Out, with her own document", true, true},
        {"the panel's Sign Out, without one", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        TearDown();
        SetUp();
        DatabaseController().deleteProcessList();
        GeneralModel().deletePsFile();
        const auto print = [this](const QString& file, const QString& name) {
            const QString path = spoolJob(file);
            const QString uuid = CurrentJob::shared().currentUuid.get();
            DatabaseController().fileNameUpdate(0, uuid, name, QStringLiteral("B/W"),
                                                QStringLiteral("1"));
            return std::make_pair(uuid, path);
        };
        signInAsLabUser();
        if (SignInSession::signedInToken().isEmpty()) {
            ASSERT_TRUE(SignInSession::recordSignedIn(SignInSession::current()));
        }
        const QString session = SignInSession::signedInToken();
        ASSERT_FALSE(session.isEmpty());
        const auto [held, heldPath] =
            print(QStringLiteral("earlier.ps"), QStringLiteral("Earlier"));
        DatabaseController().returnJobsToWaiting(
            {{held, JobOwner::waitingForTheNextSession(session)}});
        std::pair<QString, QString> own;
        if (c.ownJob && !c.timeOut) {
            own = print(QStringLiteral("essay.ps"), QStringLiteral("Essay"));
        }
        alerts->answer(kCancelPrint, kYes);
        if (c.timeOut) {
            // Her document comes while the warning is open: the question follows its Log Out.
            alerts->answer(kWarning, [&] {
                own = print(QStringLiteral("essay.ps"), QStringLiteral("Essay"));
                return kLogOut;
            });
            advance(60000);
            ASSERT_EQ(alerts->shown.filter(QRegularExpression(QStringLiteral("^@"))).size(), 1)
                << alerts->shown.join(' ').toStdString();
        } else {
            nav().forceSignout(QStringLiteral("forceSignout"), {});
        }

        EXPECT_FALSE(signedIn());
        if (c.ownJob) {
            EXPECT_EQ(alerts->texts.filter(kCancelPrint),
                      QStringList{kCancelPrint +
                                  "|Do you want to cancel your print \u201cEssay\u201d "
                                  "and log out?"})
                << alerts->texts.join('\n').toStdString();
            EXPECT_TRUE(DatabaseController().fetchFileDetails(own.first).empty());
            EXPECT_FALSE(QFile::exists(own.second));
        } else {
            EXPECT_TRUE(alerts->texts.filter(kCancelPrint).isEmpty())
                << alerts->texts.join('\n').toStdString();
        }
        const std::vector<FileDetail> heldRows = DatabaseController().fetchFileDetails(held);
        ASSERT_EQ(heldRows.size(), 1u);
        EXPECT_EQ(heldRows.front().status_in, "N");
        EXPECT_EQ(heldRows.front().file_status, "PROCESSING");
        EXPECT_TRUE(QFile::exists(heldPath));
        const std::optional<JobOwner> owner = DatabaseController().fetchJobOwner(held);
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->kind(), JobOwner::Kind::Waiting);
        EXPECT_EQ(owner->session(), session);
        for (const QString& told : recorders.notifications()) {
            EXPECT_FALSE(told.contains(QStringLiteral("Earlier"))) << told.toStdString();
        }
    }
}
