#include "SessionWorld.h"

#include "client/app/ViewNavigation.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace {

const QString kCanceled = QStringLiteral("Print canceled|Your print job is canceled");

class LabHold : public SessionWorld {
protected:
    // What the poll does for a job that arrived while nobody was signed in.
    void hold(const QString& path) {
        SessionFlags::shared().labPrintHeld.setYes();
        CurrentJob::shared().heldPrintPath.set(path);
        window->controller().showPrintAlert();
    }
    QString countdown() const {
        return qobject_cast<QLabel*>(window->outlet("timerLabel"))->text();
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

// A second job while the countdown runs restarts the countdown for it; the job it replaces is
// cancelled, so it cannot be printed later under whoever signs in next.
TEST_F(LabHold, ANewerJobRestartsTheCountdownAndTheJobItReplacesIsCancelled) {
    const QString first = spoolJob(QStringLiteral("first.ps"));
    hold(first);
    advance(30000);
    EXPECT_EQ(countdown(), "30");
    const QString second = spoolJob(QStringLiteral("second.ps"));
    hold(second);
    EXPECT_EQ(countdown(), "60");
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(stored(first));
    EXPECT_TRUE(stored(second));
    EXPECT_EQ(recorders.notifications(), QStringList{kCanceled});
    advance(59000);
    EXPECT_TRUE(QFile::exists(second));
    advance(1000);
    EXPECT_FALSE(QFile::exists(second));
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
