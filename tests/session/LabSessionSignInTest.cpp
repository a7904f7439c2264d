#include "LabPrinting.h"
#include "auth/AuthFixture.h"
#include "login/LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// A lab computer with a 60 s print hold and a 2 minute session time-out, its login window on a
// fixed clock, signing in against the service stand-in.
class LabSession : public AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        writePreferences({{QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")},
                          {QStringLiteral("TimeoutSession"), 2},
                          {QStringLiteral("LabTimeout"), 60}});
        Clock::setNowForTesting(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0)));
        window = std::make_unique<LoginWindow>();
        window->window().show();
        // The application controller arms the time-out when a lab user has signed in.
        labSignIn = NotificationObserver(QStringLiteral("loginasLabUser"),
                                         [this](const QString& name, const QVariantMap& info) {
                                             window->controller().loginasLabUser(name, info);
                                         });
    }
    void TearDown() override {
        labSignIn = NotificationObserver();
        window.reset();
        Clock::setNowForTesting(std::nullopt);
        AuthFixture::TearDown();
    }

    void signIn(const QString& user, const QString& password) {
        auto* userField = qobject_cast<QLineEdit*>(window->outlet("username"));
        auto* passwordField = qobject_cast<QLineEdit*>(window->outlet("password"));
        userField->clear();
        passwordField->clear();
        QTest::keyClicks(userField, user);
        QTest::keyClicks(passwordField, password);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(window->outlet("SignBut")),
                          Qt::LeftButton);
        ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
    }
    QString countdown() const {
        return window->outlet("timerLabel")->isHidden()
                   ? QStringLiteral("hidden")
                   : QRegularExpression(QStringLiteral("(\\d+) s\\.$"))
                         .match(qobject_cast<QLabel*>(window->outlet("timerLabel"))->text())
                         .captured(1);
    }
    static void advance(int seconds) { Clock::advanceForTesting(std::chrono::seconds(seconds)); }
    static QString print(const QString& name) {
        return LabPrinting::print(name,
                                  TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                                            "/fixtures/jobs/postscript-queue.prn"));
    }
    void poll() {
        LabPrinting::poll(window->controller());
        // Registration reads the bundle configuration, whose environment and tries are not ours.
        BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
        setRetries(QStringLiteral("3"));
    }

    std::unique_ptr<LoginWindow> window;
    NotificationObserver labSignIn;
};

} // namespace

// The job printed while nobody was signed in is held; a refused sign-in shows the countdown
// again from 59, a good one prints the job for the user who signed in and ends the hold; the
// lab session then times out.
TEST_F(LabSession, AHeldJobIsPrintedForWhoeverSignsInAndTheSessionTimesOut) {
    const QString job =
        registerJob(QStringLiteral("essay.prn"),
                    TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                              "/fixtures/jobs/postscript-queue.prn"));
    const QString path = CurrentJob::shared().currentFilePath.get();
    DatabaseController().updateStatusIn(job, QStringLiteral("N"));
    SessionFlags::shared().labPrintHeld.setYes();
    CurrentJob::shared().heldPrintPath.set(path);
    window->controller().showPrintAlert();
    advance(10);
    EXPECT_EQ(countdown(), "50");

    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    signIn(QStringLiteral("bob"), QStringLiteral("wrong"));
    EXPECT_EQ(countdown(), "59");
    EXPECT_TRUE(upload->compressed.isEmpty());

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4242}, {"releaseCode", "RC-9"}});
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(field(requests[1], "username"), "bob@school.edu");
    EXPECT_EQ(upload->compressed, QStringList{path + "#1"});
    EXPECT_EQ(jobRow(job)->file_id, "4242");
    EXPECT_EQ(countdown(), "hidden");
    EXPECT_EQ(SessionFlags::shared().windowTimer.get(), nullptr);
    EXPECT_EQ(UserDefaults::string("usernameSession"), "bob@school.edu");

    // The upload is recorded here, so the registration that completes the job is played.
    DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), job,
                                              QStringLiteral("100"));

    // Signed in on a lab computer: warned at 1:00, signed out at 2:00 unless someone answers.
    QStringList warnings;
    Alerts::setAnswerer([&](const Alert& alert) {
        if (!alert.messageText.isEmpty()) {
            return 0;
        }
        warnings << alert.accessoryText;
        advance(60);
        return 0;
    });
    advance(59);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(UserDefaults::contains(QStringLiteral("usernameSession")));
    advance(1);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_TRUE(
        notifications().contains("Notification|You have been logged out for security feature."));
    // The held job was printed, never cancelled.
    EXPECT_FALSE(notifications().contains("Print canceled|Your print job is canceled"));
    EXPECT_TRUE(jobRow(job).has_value());
}

// Two documents printed 10 s apart while nobody is signed in are both held; the person who signs
// in 5 s later gets both printed on their account, and nothing is cancelled under them.
TEST_F(LabSession, EveryDocumentOfTheHoldIsPrintedForWhoeverSignsInWithinIt) {
    const QString first = print(QStringLiteral("first.ps"));
    poll();
    advance(10);
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    EXPECT_EQ(countdown(), "60");
    advance(5);

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4242}, {"releaseCode", "RC-9"}});
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject& request : requests) {
        EXPECT_EQ(field(request, "username"), "bob@school.edu");
    }
    EXPECT_EQ(upload->compressed, (QStringList{first + "#1", second + "#1"}));
    EXPECT_EQ(countdown(), "hidden");
    advance(120);
    EXPECT_FALSE(notifications().join("\n").contains("Print canceled"));
}

// Two documents in one poll with nobody signing in are both cancelled when the countdown ends,
// in one message; the next person to sign in gets nothing of theirs printed.
TEST_F(LabSession, AtTheEndOfTheHoldEveryHeldDocumentIsCancelled) {
    const QString first = print(QStringLiteral("first.ps"));
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    advance(60);
    EXPECT_EQ(countdown(), "hidden");
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(notifications().contains("Print canceled|Your 2 print jobs are canceled"));

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4243}, {"releaseCode", "RC-10"}});
    signIn(QStringLiteral("carol"), QStringLiteral("pw 3"));
    EXPECT_TRUE(upload->compressed.isEmpty());
    poll();
    EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
    EXPECT_TRUE(upload->compressed.isEmpty());
}
