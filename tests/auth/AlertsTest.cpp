/*
 * Tests the Alerts front end: alerts asked for from a worker thread are recorded at once and
 * answered on the main thread, post returns before its alert is answered and hands the answer to
 * its callback later, and with no answerer a real QMessageBox appears and runModal reports the
 * index of the button pressed. ScriptedAlerts installs a recorder and an answerer for the length
 * of one test and removes both when destroyed, so the last test sees the real box.
 */
#include "platform/appkit/Alerts.h"
#include "platform/foundation/RunLoop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {
// Records alerts as they are asked for and answers them from a script, noting the thread.
struct ScriptedAlerts {
    std::mutex mutex;
    QList<Alert> asked;
    QList<Alert> answered;
    // Set once any answer runs on a thread other than the application's.
    bool answeredOffMain = false;
    int answer = 0;

    ScriptedAlerts() {
        // Both callbacks lock the mutex because alerts can be asked for from the worker thread
        // while the main thread reads the lists.
        Alerts::setRecorder([this](const Alert& alert) {
            std::lock_guard lock(mutex);
            asked << alert;
        });
        Alerts::setAnswerer([this](const Alert& alert) {
            std::lock_guard lock(mutex);
            answered << alert;
            answeredOffMain |= QThread::currentThread() != qApp->thread();
            return answer;
        });
    }
    ~ScriptedAlerts() {
        // Empty functions restore the default, so tests without a script show real message boxes.
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
    }
    int answeredCount() {
        std::lock_guard lock(mutex);
        return answered.size();
    }
};
} // namespace

TEST(Alerts, AlertsAskedOffTheMainThreadAreAnsweredOnIt) {
    ScriptedAlerts script;
    script.answer = 1;
    // -2 is no button index, so a result left unchanged shows runModal never delivered one.
    int modalAnswer = -2;
    std::thread worker([&] {
        // post does not block the worker; runModal then waits for the main thread to answer.
        Alerts::post(Alert::acknowledgement(QStringLiteral("queued")));
        modalAnswer =
            Alerts::runModal(Alert{QStringLiteral("Quit?"), QStringLiteral("why"), {"Yes", "No"}});
    });
    // The worker's modal alert needs the main thread, which keeps serving its events here.
    ASSERT_TRUE(RunLoop::spinUntil([&] { return script.answeredCount() == 2; }, 10000));
    // Joined only after both alerts are answered, so modalAnswer is written by then.
    worker.join();
    EXPECT_EQ(modalAnswer, 1);
    EXPECT_FALSE(script.answeredOffMain);
    ASSERT_EQ(script.asked.size(), 2);
    EXPECT_EQ(script.asked[0].messageText, "queued");
    // An acknowledgement carries a single OK button.
    EXPECT_EQ(script.asked[0].buttons, QStringList{"OK"});
    EXPECT_EQ(script.asked[1].informativeText, "why");
}

TEST(Alerts, PostReturnsBeforeTheAlertIsAnswered) {
    ScriptedAlerts script;
    int delivered = -2;
    // No buttons given; the script answers with its default of 0.
    Alerts::post(Alert{QStringLiteral("later"), {}, {}}, [&](int answer) { delivered = answer; });
    // Recorded at once, answered only once the main loop runs.
    EXPECT_EQ(script.asked.size(), 1);
    EXPECT_EQ(script.answeredCount(), 0);
    // The callback fires only when the main loop runs, delivering the script's 0.
    ASSERT_TRUE(RunLoop::spinUntil([&] { return delivered == 0; }, 5000));
}

TEST(Alerts, TheMessageBoxShowsTheTextsAndReportsTheButtonPressed) {
    // Without an answerer the real box is shown; press its second button once it is up.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                EXPECT_EQ(box->text(), "Save changes?");
                EXPECT_EQ(box->informativeText(), "They will be lost.");
                EXPECT_EQ(box->buttons().size(), 2);
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == "Discard") {
                        // Discard is the second button, so runModal answers 1.
                        button->click();
                    }
                }
            }
        }
    });
    EXPECT_EQ(Alerts::runModal(Alert{QStringLiteral("Save changes?"),
                                     QStringLiteral("They will be lost."),
                                     {"Save", "Discard"}}),
              1);
}
