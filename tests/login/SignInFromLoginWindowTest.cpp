#include "LoginWindow.h"
#include "auth/AuthFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/session/LoginView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Fixture files are read from the jobs folder under the source tree, not from the build directory.
QByteArray fixtureJob(const char* name) {
    return TestEnvironment::readFile(TestEnvironment::sourceFolder() + "/fixtures/jobs/" + name);
}

class SignInFromLoginWindow : public AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        window = std::make_unique<LoginWindow>();
        window->window().show();
    }
    void TearDown() override {
        // The window goes before the fixture, so its announcer and opener hooks are removed while
        // the fixture still stands.
        window.reset();
        AuthFixture::TearDown();
    }

    // A job spooled while nobody was signed in: it waits ("N").
    QString waitingJob(const QString& name) {
        const QString uuid = registerJob(name, fixtureJob("postscript-queue.prn"));
        // "N" marks the job as waiting; a successful sign-in turns it to "Y".
        DatabaseController().updateStatusIn(uuid, QStringLiteral("N"));
        return uuid;
    }

    // Types the credentials and presses the sign-in button, then waits for the sign-in.
    void signIn(const QString& user, const QString& password) {
        auto* userField = qobject_cast<QLineEdit*>(window->outlet("username"));
        auto* passwordField = qobject_cast<QLineEdit*>(window->outlet("password"));
        // Clearing first keeps repeated sign-ins in one test from appending to the earlier text.
        userField->clear();
        passwordField->clear();
        QTest::keyClicks(userField, user);
        QTest::keyClicks(passwordField, password);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(window->outlet("SignBut")),
                          Qt::LeftButton);
        // Waits up to 60 s; because it is a fatal assertion inside a helper, a timeout fails the
        // test but returns only from signIn.
        ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
    }

    QString errorLine() const {
        return qobject_cast<QLabel*>(window->outlet("loginErrors"))->text();
    }

    std::unique_ptr<LoginWindow> window;
};

} // namespace

TEST_F(SignInFromLoginWindow, TypedSignInPrintsTheWaitingJobAndLeavesTheWindowSignedIn) {
    const QString uuid = waitingJob("essay.prn");
    // The current file path is read after registering, because the compressed name expected below
    // is this path with "#1" appended.
    const QString path = CurrentJob::shared().currentFilePath.get();
    // Marking the first login as done makes success close the window instead of showing the
    // introduction.
    UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4242}, {"releaseCode", "RC-9"}});

    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));

    const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(requests.size(), 1);
    // The bare user name is sent with a domain appended, and the password, space included, is sent
    // unchanged.
    EXPECT_EQ(field(requests[0], "username"), "bob@school.edu");
    EXPECT_EQ(field(requests[0], "password"), "pw 2");
    // The job went on to compression and upload.
    EXPECT_EQ(upload->compressed, QStringList{path + "#1"});
    EXPECT_EQ(upload->uploads, 1);
    // Success turns the job's status from "N" to "Y" and stores the service's fileId on it as a
    // string.
    EXPECT_EQ(jobRow(uuid)->status_in, "Y");
    EXPECT_EQ(jobRow(uuid)->file_id, "4242");
    // Signed in: the user is stored, the form is no longer busy and the window has closed.
    EXPECT_EQ(UserDefaults::string("usernameSession"), "bob@school.edu");
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passWord")));
    EXPECT_EQ(errorLine(), "");
    EXPECT_TRUE(window->outlet("SignBut")->isEnabled());
    EXPECT_TRUE(window->outlet("loginProcess")->isHidden());
    EXPECT_FALSE(window->window().isVisible());
    EXPECT_TRUE(viewCommands.contains("getUserName"));
    EXPECT_TRUE(viewCommands.contains("hideWebView"));
    EXPECT_TRUE(viewCommands.contains("closeWindow"));
    // Exactly one Processing notification is sent for the job.
    EXPECT_EQ(notifications().filter("Processing|").size(), 1);
}

TEST_F(SignInFromLoginWindow, ARefusedSignInKeepsTheJobWaitingAndTheWindowOpen) {
    const QString uuid = waitingJob("memo.prn");
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});

    // A refused answer must leave everything untouched: no upload, the job still waiting, and no
    // user stored.
    signIn(QStringLiteral("bob"), QStringLiteral("wrong"));

    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_TRUE(upload->compressed.isEmpty());
    EXPECT_EQ(jobRow(uuid)->status_in, "N");
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_EQ(alertTexts(),
              QStringList{"Invalid Credentials. Please enter valid username and password"});
    EXPECT_TRUE(notifications().contains("Authentication|Failed. Please try again"));
    EXPECT_TRUE(window->window().isVisible());
    EXPECT_FALSE(viewCommands.contains("closeWindow"));
}

// Without a stored first login, success posts loginToFirstIntro and stores "yes" instead of
// closing; the next sign-in then takes the closing path.
TEST_F(SignInFromLoginWindow, FirstSignInWithoutAJobShowsTheIntroductionThenLaterOnesClose) {
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}});

    signIn(QStringLiteral("carol@uni.org"), QStringLiteral("pw"));
    EXPECT_TRUE(posted.contains("loginToFirstIntro"));
    EXPECT_EQ(UserDefaults::string("firstLoginSession"), "yes");
    EXPECT_FALSE(viewCommands.contains("closeWindow"));
    EXPECT_TRUE(notifications().contains("Notification|You are now logged into Quor."));
    EXPECT_TRUE(
        analytics("event", 1).contains("Login|Login success for carol@uni.org|Login screen"));
    EXPECT_TRUE(SessionFlags::shared().statusLogin.get().isNull());

    posted.clear();
    window->window().show();
    // The posted list was cleared, so its check below looks only at this second sign-in.
    signIn(QStringLiteral("carol@uni.org"), QStringLiteral("pw"));
    EXPECT_FALSE(posted.contains("loginToFirstIntro"));
    EXPECT_TRUE(viewCommands.contains("closeWindow"));
    EXPECT_TRUE(SessionFlags::shared().closeWindowAtNextPoll.isYes());
    EXPECT_FALSE(window->window().isVisible());
}

TEST_F(SignInFromLoginWindow, SignInOnALabComputerClosesTheWindowAndKeepsTheFirstLoginUnset) {
    // A lab computer never takes the introduction path and leaves firstLoginSession unset.
    writePreferences({{"pcTypeSession", "LABUSER"}});
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}});
    signIn(QStringLiteral("dave"), QStringLiteral("pw"));
    EXPECT_FALSE(posted.contains("loginToFirstIntro"));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("firstLoginSession")));
    EXPECT_TRUE(viewCommands.contains("closeWindow"));
}

TEST_F(SignInFromLoginWindow, AServiceThatCannotBeReachedEndsTheBusyStateSoTheUserCanRetry) {
    // With the network check failing and the service answering 503, generateID is sent three times
    // before the sign-in gives up.
    LoginController::setNetworkCheck([] { return false; });
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "status"}, {"status", 503}});

    signIn(QStringLiteral("bob"), QStringLiteral("pw"));

    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 3);
    EXPECT_TRUE(alertTexts().contains("Please connect to the Internet to upload your print job"));
    auto* spinner = qobject_cast<ProgressIndicator*>(window->outlet("progressingBar"));
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(window->outlet("backBut")->isEnabled());
    EXPECT_TRUE(window->outlet("SignBut")->isEnabled());
    EXPECT_TRUE(window->window().isVisible());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
}

// A sign-in the service could not answer, or answered with a failure, says so in the login
// window the user is looking at, with what to do, not only in a desktop notification.
TEST_F(SignInFromLoginWindow, ASignInTheServiceFailedSaysWhatHappenedInTheWindow) {
    // 503 answers are retried up to three requests whether or not the network check passes, while
    // a fault or an answer that is no reply gives up after one request.
    const struct {
        const char* name;
        bool online;
        QJsonObject reply;
        int requests;
        const char* text;
    } cases[] = {
        {"service down",
         true,
         {{"mode", "status"}, {"status", 503}},
         3,
         "The print service is not available just now. Please try again in a few minutes."},
        {"no network",
         false,
         {{"mode", "status"}, {"status", 503}},
         3,
         "This computer is not connected to the Internet. Connect it, then sign in again."},
        {"fault",
         true,
         {{"mode", "fault"}},
         1,
         "The print service reported a problem. Please try again in a few minutes, or contact "
         "our support."},
        {"an answer that is no reply",
         true,
         {{"mode", "notxml"}},
         1,
         "The print service reported a problem. Please try again in a few minutes, or contact "
         "our support."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool online = c.online;
        // The flag is captured by value, so the check keeps this case's answer after the loop
        // variable changes.
        LoginController::setNetworkCheck([online] { return online; });
        standIn.setReply(QStringLiteral("generateID"), c.reply);
        // Requests accumulate across the cases, so only the difference made by this sign-in is
        // compared.
        const int before = standIn.requestsFor(QStringLiteral("generateID")).size();
        signIn(QStringLiteral("bob"), QStringLiteral("pw"));
        EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size() - before, c.requests);
        // Waits up to 10 s, because the message can reach the label after the background sign-in
        // has finished.
        EXPECT_TRUE(QTest::qWaitFor([&] { return errorLine() == QLatin1String(c.text); }, 10000))
            << errorLine().toStdString();
        auto* label = qobject_cast<QLabel*>(window->outlet("loginErrors"));
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(window->outlet("SignBut")->isEnabled());
        EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    }
}

TEST_F(SignInFromLoginWindow, TheBusySpinnerStopsWhateverTheServiceAnswers) {
    auto* spinner = qobject_cast<ProgressIndicator*>(window->outlet("progressingBar"));
    ASSERT_NE(spinner, nullptr);
    UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
    // good comes last: with the first login already done it closes the window, and the loop ends
    // after it.
    for (const char* mode : {"refused", "fault", "good"}) {
        SCOPED_TRACE(mode);
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", mode}});
        signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_TRUE(spinner->isHidden());
        // The window is shown again in case the answer just handled closed it.
        window->window().show();
    }
}
