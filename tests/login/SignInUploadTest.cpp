#include "LoginWindow.h"
#include "upload/WholeRoadFixture.h"

#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/UploadStep.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The whole road of a job printed before anyone signed in: the user types a user name and
// password into the login page and presses sign in; the job that waited is authorised by the
// service stand-in, compressed, uploaded to the real sshd and registered, and the login window
// ends signed in.
class SignInUpload : public WholeRoadFixture {};

TEST_F(SignInUpload, TypedSignInUploadsTheWaitingJobAndLeavesTheWindowSignedIn) {
    const QByteArray content = TestEnvironment::readFile(
        TestEnvironment::sourceFolder() + QStringLiteral("/fixtures/jobs/postscript-queue.prn"));
    ASSERT_FALSE(content.isEmpty());
    spoolPath = env.root() + QStringLiteral("/spool/essay.prn");
    ASSERT_TRUE(TestEnvironment::writeFile(spoolPath, content));
    DatabaseController().addNewFileDetails(spoolPath);
    uuid = CurrentJob::shared().currentUuid.get();
    // Nobody is signed in: the job waits for the sign-in.
    DatabaseController().updateStatusIn(uuid, QStringLiteral("N"));
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    setRetries(QStringLiteral("3"));
    BundleConfig::shared().alwaysDeleteFiles.set(QStringLiteral("false"));
    UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                               {"fileId", 5151},
                                                               {"releaseCode", "RC51"},
                                                               {"pSIPs", "127.0.0.1"},
                                                               {"pSSelectionLogic", "FIRST"}});

    LoginWindow window;
    window.window().show();
    QTest::keyClicks(qobject_cast<QLineEdit*>(window.outlet("username")), QStringLiteral("gus"));
    QTest::keyClicks(qobject_cast<QLineEdit*>(window.outlet("password")),
                     QStringLiteral("pass word"));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(window.outlet("SignBut")), Qt::LeftButton);
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(120000));

    const QList<QJsonObject> auth = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(auth.size(), 1);
    EXPECT_EQ(field(auth.first(), "username"), "gus@school.edu");
    EXPECT_EQ(field(auth.first(), "password"), "pass word");
    // On the print server: the gzip of the spool file, named after the file id.
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(TestEnvironment::readFile(uploaded("5151.prn.zip")), &ok),
              content);
    EXPECT_TRUE(ok);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).size(), 1);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size(), 1);
    const auto row = jobRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status_in, "Y");
    EXPECT_EQ(row->file_status, "COMPLETED");
    EXPECT_TRUE(trackingWords().contains("PROCESS_COMPLETED"));
    // The login window in its signed-in state.
    EXPECT_EQ(UserDefaults::string(QStringLiteral("usernameSession")), "gus@school.edu");
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passWord")));
    EXPECT_EQ(qobject_cast<QLabel*>(window.outlet("loginErrors"))->text(), "");
    EXPECT_TRUE(window.outlet("SignBut")->isEnabled());
    EXPECT_FALSE(window.window().isVisible());
    EXPECT_TRUE(SessionFlags::shared().closeWindowAtNextPoll.get().isNull());
}
