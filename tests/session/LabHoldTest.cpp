#include "LabPrinting.h"
#include "SessionWorld.h"
#include "support/LogCapture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/session/LoginView.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/RunLoop.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

namespace {

// A held job is not read yet: it is named by when it was printed, as the panel lists it.
const QString kCanceled = QStringLiteral(
    "Print canceled|Your print job \u201cDocument printed at 09:00\u201d is canceled");
// Printed a moment before the poll found them.
const QString kBothCanceled =
    QStringLiteral("Print canceled|Your 2 print jobs are canceled: \u201cDocument printed at "
                   "08:59\u201d, \u201cDocument printed at 08:59\u201d");

class LabHold : public SessionWorld {
protected:
    // What the poll does for a job that arrived while nobody was signed in.
    void hold(const QString& path) {
        SessionFlags::shared().labPrintHeld.setYes();
        CurrentJob::shared().heldPrintPath.set(path);
        window->controller().showPrintAlert();
    }
    QString countdown() const {
        // The seconds of the sentence "… canceled in 55 s."
        return QRegularExpression(QStringLiteral("(\\d+) s\\.$"))
            .match(qobject_cast<QLabel*>(window->outlet("timerLabel"))->text())
            .captured(1);
    }
    bool countdownShown() const {
        return !window->outlet("timerLabel")->isHidden() &&
               !window->outlet("cancelTimerButton")->isHidden();
    }
    static bool stored(const QString& path) {
        for (const FileDetail& row : DatabaseController().fetchFileDetailsWithStatusIn("N")) {
            if (row.file_path == path) {
                return true;
            }
        }
        return false;
    }
    QString print(const QString& name) {
        return LabPrinting::print(name, "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n");
    }
    void poll() { LabPrinting::poll(window->controller()); }
};

} // namespace

TEST_F(LabHold, CountsDownEachSecondAndDeletesTheJobWhenNobodySignsIn) {
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    window->window().hide();
    hold(job);
    EXPECT_TRUE(window->window().isVisible());
    EXPECT_TRUE(countdownShown());
    EXPECT_EQ(countdown(), "60");

    advance(1000);
    EXPECT_EQ(countdown(), "59");
    advance(58000);
    EXPECT_EQ(countdown(), "1");
    EXPECT_TRUE(QFile::exists(job));
    EXPECT_TRUE(recorders.notifications().isEmpty());

    advance(1000);
    EXPECT_FALSE(QFile::exists(job));
    EXPECT_FALSE(stored(job));
    EXPECT_FALSE(countdownShown());
    EXPECT_EQ(SessionFlags::shared().windowTimer.get(), nullptr);
    EXPECT_EQ(recorders.notifications(), QStringList{kCanceled});
    advance(120000);
    EXPECT_EQ(recorders.notifications().size(), 1);
}

// The countdown's ticks repeat each other: they leave the log alone after the first.
TEST_F(LabHold, TheCountdownDoesNotFillTheLog) {
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    hold(job);
    LogCapture log;
    advance(10000);
    EXPECT_EQ(countdown(), "50");
    EXPECT_LE(log.text().count(QStringLiteral("updateWindowTimer: starts")), 1);
}

TEST_F(LabHold, TheCancelButtonDeletesTheJobAtOnce) {
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    const QString other = spoolJob(QStringLiteral("other.ps"));
    hold(job);
    advance(5000);
    QTest::mouseClick(qobject_cast<QAbstractButton*>(window->outlet("cancelTimerButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(job));
    EXPECT_FALSE(stored(job));
    EXPECT_FALSE(countdownShown());
    EXPECT_EQ(recorders.notifications(), QStringList{kCanceled});
    advance(120000);
    EXPECT_EQ(recorders.notifications().size(), 1);
    // Only the held job went.
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(stored(other));
}

// A second document while the countdown runs only starts the countdown again: the first one
// stays held with it, and both go when the countdown ends, told in one message.
TEST_F(LabHold, ANewerJobRestartsTheCountdownAndBothAreCancelledAtItsEnd) {
    const QString first = print(QStringLiteral("first.ps"));
    poll();
    EXPECT_EQ(countdown(), "60");
    advance(30000);
    EXPECT_EQ(countdown(), "30");
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    EXPECT_EQ(countdown(), "60");
    EXPECT_EQ(qobject_cast<QLabel*>(window->outlet("timerLabel"))->text(),
              "Sign in to print your 2 jobs.\nThey are canceled in 60 s.");
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(stored(first));
    EXPECT_TRUE(stored(second));
    EXPECT_TRUE(recorders.notifications().isEmpty());
    EXPECT_EQ(CurrentJob::shared().heldPrintPath.get(), second);
    advance(59000);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    advance(1000);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(stored(first));
    EXPECT_FALSE(stored(second));
    EXPECT_EQ(recorders.notifications(),
              QStringList{"Print canceled|Your 2 print jobs are canceled: \u201cDocument printed "
                          "at 08:59\u201d, \u201cDocument printed at 09:00\u201d"});
    EXPECT_FALSE(countdownShown());
}

// Two documents in one poll are both held; Cancel deletes both and says how many.
TEST_F(LabHold, CancelDeletesEveryHeldJob) {
    const QString first = print(QStringLiteral("first.ps"));
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    EXPECT_TRUE(countdownShown());
    QTest::mouseClick(qobject_cast<QAbstractButton*>(window->outlet("cancelTimerButton")),
                      Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn("N").empty());
    EXPECT_EQ(recorders.notifications(), QStringList{kBothCanceled});
    // Nothing is left for the next poll to hold or for a sign-in to take.
    poll();
    EXPECT_FALSE(countdownShown());
}

// A sign-in that has taken the held jobs owns them while it runs: neither a newer document nor
// the end of the countdown deletes them under it.
TEST_F(LabHold, AJobASignInHasTakenIsNeverDeleted) {
    const QString taken = print(QStringLiteral("taken.ps"));
    poll();
    advance(20000);
    // The sign-in is running: it has taken the waiting job, which waits its turn on the
    // pipeline's thread behind the job in hand there.
    std::atomic<bool> release{false};
    PipelineExecutor::shared().submit(
        QStringLiteral("job in hand"), QStringLiteral("test"),
        [&release] { RunLoop::spinUntil([&release] { return release.load(); }, 60000); });
    for (const FileDetail& row : DatabaseController().fetchFileDetailsWithStatusIn("N")) {
        DatabaseController().updateStatusIn(row.uuid, QStringLiteral("Y"));
        PipelineExecutor::shared().submitJob(row.uuid, row.file_path, QStringLiteral("sign-in"),
                                             [] {});
    }
    const QString newer = print(QStringLiteral("newer.ps"));
    poll();
    EXPECT_TRUE(QFile::exists(taken));
    advance(60000);
    EXPECT_TRUE(QFile::exists(taken));
    EXPECT_FALSE(QFile::exists(newer));
    EXPECT_EQ(recorders.notifications(), QStringList{kCanceled});
    release = true;
    EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
}

// Without a hold ("LabTimeout" 0) a document printed while nobody is signed in is cancelled at
// once: waiting, it would be printed for whoever signs in next.
TEST_F(LabHold, WithoutAHoldWaitingJobsAreCancelledAtOnce) {
    labPreferences({{QStringLiteral("LabTimeout"), 0}});
    const QString first = print(QStringLiteral("first.ps"));
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    EXPECT_FALSE(countdownShown());
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn("N").empty());
    EXPECT_EQ(recorders.notifications(), QStringList{kBothCanceled});
}

// The sign-in's view commands: a good sign-in ends the hold and keeps the job; a refused one
// shows the countdown again from 59.
TEST_F(LabHold, SignInEndsTheHoldAndARefusedSignInRestartsTheCountdown) {
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    hold(job);
    advance(20000);
    LoginWindow::post(QStringLiteral("fireWindowTimer"));
    EXPECT_TRUE(countdownShown());
    EXPECT_EQ(countdown(), "59");
    advance(1000);
    EXPECT_EQ(countdown(), "58");

    LoginWindow::post(QStringLiteral("hideTimer"));
    LoginWindow::post(QStringLiteral("invalidateWindowTimer"));
    EXPECT_FALSE(countdownShown());
    advance(300000);
    EXPECT_TRUE(QFile::exists(job));
    EXPECT_TRUE(recorders.notifications().isEmpty());
}

TEST_F(LabHold, AHoldDuringAGuestsReleaseCodeEndsTheGuestSession) {
    SessionFlags::shared().guestReturnToLogin.setYes();
    SessionFlags::shared().guestSession.setYes();
    hold(spoolJob(QStringLiteral("essay.ps")));
    EXPECT_EQ(SessionFlags::shared().guestReturnToLogin.get(), "no");
    EXPECT_EQ(SessionFlags::shared().guestSession.get(), "no");
    EXPECT_TRUE(countdownShown());
}

// After a failed sign-in the page kept its red message and the dots of the typed password
// through a guest print and past the guest's code, for whoever came to the computer next.
TEST_F(LabHold, TheLoginPageIsClearedForTheNextStudentAfterAGuestPrint) {
    WizardWindow& wizard = window->window();
    wizard.showPage(wizard.page(QStringLiteral("loginScreen")));
    wizard.finishMovesNow();
    const auto field = [this](const char* name) {
        return qobject_cast<QLineEdit*>(window->outlet(QString::fromLatin1(name)));
    };
    auto* errors = qobject_cast<QLabel*>(window->outlet("loginErrors"));
    auto* remember = qobject_cast<QAbstractButton*>(window->outlet("rememberMe"));
    // A student types a password, no user name, ticks "Remember me" and signs in.
    QTest::keyClicks(field("password"), "s3cret");
    remember->setChecked(true);
    wizard.loginScreen()->login();
    ASSERT_EQ(errors->text(), "Student ID should not be empty");

    // Then prints as a guest instead; the guest's code shows, and goes after a minute.
    window->controller().guestPrint();
    qobject_cast<QLabel*>(window->outlet("releaseCodeValue"))->setText("RC-GUEST-1");
    SessionFlags::shared().guestReturnToLogin.setYes();
    SessionFlags::shared().guestSession.setYes();
    wizard.showPage(wizard.page(QStringLiteral("guestSuccessMessageScreen")));
    wizard.finishMovesNow();
    advance(60000);
    wizard.finishMovesNow();

    ASSERT_EQ(wizard.currentPage()->objectName(), "loginScreen");
    EXPECT_EQ(errors->text(), "");
    EXPECT_EQ(field("password")->text(), "");
    EXPECT_EQ(field("username")->text(), "");
    EXPECT_FALSE(remember->isChecked());
    SessionFlags::shared().guestPrintPending.setNo();
}

// A guest's release code on a shared computer is not for the next person: it leaves the
// screen a minute after it came, or at the next print if that comes first, and the page keeps
// no trace of it (it stayed until someone pressed Done).
TEST_F(LabHold, AGuestsReleaseCodeLeavesTheScreenAfterAMinuteOrAtTheNextPrint) {
    const struct {
        const char* ending;
        std::function<void()> end;
    } cases[] = {
        {"a minute", [] { advance(60000); }},
        {"the next print", [this] { hold(spoolJob(QStringLiteral("next.ps"))); }},
    };
    WizardWindow& wizard = window->window();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        wizard.showPage(wizard.page(QStringLiteral("loginScreen")));
        wizard.finishMovesNow();
        // As the guest print's completion leaves it.
        qobject_cast<QLabel*>(window->outlet("releaseCodeValue"))->setText("RC-GUEST-1");
        SessionFlags::shared().guestReturnToLogin.setYes();
        SessionFlags::shared().guestSession.setYes();
        wizard.showPage(wizard.page(QStringLiteral("guestSuccessMessageScreen")));
        wizard.finishMovesNow();
        advance(59000);
        ASSERT_EQ(wizard.currentPage()->objectName(), "guestSuccessMessageScreen");

        c.end();
        wizard.finishMovesNow();
        EXPECT_EQ(wizard.currentPage()->objectName(), "loginScreen");
        EXPECT_EQ(qobject_cast<QLabel*>(window->outlet("releaseCodeValue"))->text(), "");
        EXPECT_EQ(SessionFlags::shared().guestSession.get(), "no");
        LoginWindow::post(QStringLiteral("invalidateWindowTimer"));
        LoginWindow::post(QStringLiteral("hideTimerCancel"));
    }
}
