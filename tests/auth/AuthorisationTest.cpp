#include "AuthFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/state/ClientState.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace {
const QByteArray kJob = "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n";

QJsonObject good(QJsonObject extra = {}) {
    extra.insert(QStringLiteral("mode"), QStringLiteral("good"));
    return extra;
}
} // namespace

class Authorisation : public AuthFixture {
protected:
    // A signed-in user's PostScript job on Letter, as the poll hands it to the print start.
    QString startLetterJob() {
        storeSignedInUser(QStringLiteral("ann"), QStringLiteral("s3cret pass"));
        const QString uuid = registerJob(QStringLiteral("job%1.prn").arg(++jobs_), kJob);
        JobSettings::shared().printerType.set(QStringLiteral("R450"));
        JobSettings::shared().defPageSize.set(QStringLiteral("Letter"));
        JobSettings::shared().docName.set(QStringLiteral("Quarterly Report"));
        return uuid;
    }

private:
    int jobs_ = 0;
};

TEST_F(Authorisation, AGoodReplyFillsTheReplyAndStartsCompressionAndUpload) {
    for (const char* form : {"elements", "escaped"}) {
        SCOPED_TRACE(form);
        // The release code prints the job at any print station: the log, which the support
        // mail sends, never holds it.
        LogCapture log;
        upload->compressed.clear();
        upload->uploads = 0;
        standIn.setReply(QStringLiteral("generateID"), good({{"fileId", 4242},
                                                             {"releaseCode", "RC77"},
                                                             {"pSIPs", "127.0.0.1^127.0.0.2"},
                                                             {"form", form}}));
        const QString uuid = startLetterJob();
        const QString path = CurrentJob::shared().currentFilePath.get();

        ViewNavigation().checkingR450Papersize();

        const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
        ASSERT_FALSE(requests.isEmpty());
        const QJsonObject& sent = requests.last();
        EXPECT_EQ(field(sent, "username"), "ann@school.edu");
        EXPECT_EQ(field(sent, "password"), "s3cret pass");
        EXPECT_EQ(field(sent, "locationID"), "SCH01");
        EXPECT_EQ(field(sent, "sublocationID"), "DEFAULT");
        EXPECT_EQ(field(sent, "isLab"), "0");
        EXPECT_EQ(field(sent, "userOS"), "MAC");
        EXPECT_EQ(field(sent, "reserved1"), "LETTER");

        const AuthReply& reply = AuthReply::shared();
        EXPECT_EQ(reply.fileId.load(), 4242);
        EXPECT_EQ(reply.releaseCode.get(), "RC77");
        EXPECT_TRUE(log.text().contains(QStringLiteral("generateIDResponse")));
        EXPECT_FALSE(log.text().contains(QStringLiteral("RC77")));
        EXPECT_EQ(reply.valid.get(), "true");
        EXPECT_EQ(reply.pSSelectionLogic.get(), "RANDOM");
        EXPECT_EQ(PrintServerList::shared().ips.get(), (QStringList{"127.0.0.1", "127.0.0.2"}));
        EXPECT_FALSE(ServiceEndpoints::shared().dr.load());

        EXPECT_EQ(upload->compressed, QStringList{path + "#1"});
        EXPECT_EQ(upload->uploads, 1);
        const auto row = jobRow(uuid);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->file_id, "4242");
        EXPECT_EQ(row->file_status, "PROCESSING");
        EXPECT_EQ(row->school_code, "SCH01");
        EXPECT_EQ(row->pc_type, "STUDENT");
        const QStringList words = trackingWords(uuid);
        for (const char* word :
             {"USER_REQUEST_VALID", "WS_ACCESS_SUCCESS", "WS1_AUTH_RES_SUCCESS"}) {
            EXPECT_TRUE(words.contains(word)) << word << " in " << words.join(",").toStdString();
        }
        EXPECT_FALSE(words.contains("WS_ACCESS_FAILED"));
        // The user stays signed in, with the password stored in its protected form.
        EXPECT_EQ(UserDefaults::string("usernameSession"), "ann@school.edu");
        EXPECT_NE(UserDefaults::string("passwordSession"), "s3cret pass");
        EXPECT_TRUE(notifications().contains("Processing|Quarterly Report"));
        EXPECT_TRUE(posted.contains("updateMenuIcon"));
    }
}

// The signed-in account is refused (its password changed during the session): its session ends
// whole, as a sign-out ends it, and the job stays the account's, failed and told once by name,
// for its next sign-in; it never waits for whoever signs in next.
TEST_F(Authorisation, ARefusedSignedInUserIsSignedOutAndTheJobStaysTheirs) {
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    const QString uuid = startLetterJob();
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("u-1"));
    DatabaseController().updateUUIDUserId(QStringLiteral("u-1"), uuid);
    const SignInSession::Generation session = SignInSession::current();
    LogCapture log;

    ViewNavigation().checkingR450Papersize();

    EXPECT_EQ(AuthReply::shared().valid.get(), "false");
    for (const char* key :
         {"usernameSession", "passwordSession", "userIdSession", "signInSessionToken"}) {
        EXPECT_FALSE(UserDefaults::contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_NE(SignInSession::current(), session);
    EXPECT_FALSE(log.text().contains("Authentication success")) << log.text().toStdString();
    const auto row = jobRow(uuid);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status_in, "Y");
    EXPECT_EQ(row->file_status, "FAILED");
    EXPECT_EQ(row->user_id, "u-1");
    EXPECT_TRUE(trackingWords(uuid).contains("WS1_AUTH_RES_FAILED"));
    EXPECT_TRUE(upload->compressed.isEmpty());
    EXPECT_EQ(alertTexts(),
              QStringList{"Invalid Credentials. Please enter valid username and password"});
    EXPECT_TRUE(notifications().contains(
        "Print job not sent|\u201cQuarterly Report\u201d was not sent: the print service did not "
        "accept the password of ann (Invalid user). It is sent when you sign in again."))
        << notifications().join('\n').toStdString();
    EXPECT_EQ(analytics("event", 1),
              QStringList{"Login|Login Failed for ann@school.edu|Login screen"});
    EXPECT_EQ(SessionFlags::shared().loginFailureCount.load(), 1);

    // A second refusal in a row signs out again but tells the user only once.
    storeSignedInUser(QStringLiteral("ann"), QStringLiteral("s3cret pass"));
    ViewNavigation().startPrintProcess();
    EXPECT_FALSE(UserDefaults::contains("usernameSession"));
    EXPECT_EQ(alertTexts().size(), 1);
    EXPECT_EQ(SessionFlags::shared().loginFailureCount.load(), 2);
}

TEST_F(Authorisation, TriesAndDelaysFollowTheSettingsAndTheLastTryUsesTheAlternateServer) {
    // The alternate server of the test environment is the same stand-in under another name.
    BundleConfig::shared().Environment.set(QStringLiteral("TEST"));
    UserDefaults::setValue(QStringLiteral("serviceHostPreStagingAlternate"),
                           QStringLiteral("localhost:%1").arg(standIn.port()));
    const QJsonObject unavailable{{"mode", "status"}, {"status", 503}, {"body", "busy"}};
    standIn.setReply(QStringLiteral("generateID"), QJsonArray{unavailable, unavailable, good()});
    const QString uuid = startLetterJob();
    setRetries(QStringLiteral("3"), QStringLiteral("2"));
    BundleConfig::shared().Environment.set(QStringLiteral("TEST"));

    ViewNavigation().checkingR450Papersize();

    const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(ServiceStandIn::header(requests[0], "Host"), standIn.authority());
    EXPECT_EQ(ServiceStandIn::header(requests[1], "Host"), standIn.authority());
    EXPECT_EQ(ServiceStandIn::header(requests[2], "Host"),
              QStringLiteral("localhost:%1").arg(standIn.port()));
    EXPECT_TRUE(ServiceEndpoints::shared().dr.load());
    EXPECT_EQ(sleeps, (QList<int>{2, 2}));
    EXPECT_EQ(trackingWords(uuid).count("WS_ACCESS_FAILED"), 2);
    // Only the second failure is one of the last two tries: one report each way.
    const QStringList exceptions = analytics("exception", 1);
    ASSERT_EQ(exceptions.size(), 1);
    EXPECT_TRUE(exceptions[0].startsWith("EXC01-")) << exceptions[0].toStdString();
    EXPECT_TRUE(exceptions[0].endsWith("|0|Login Action"));
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("reportError")).isEmpty(); }, 10000));
    EXPECT_EQ(upload->uploads, 1);
}

TEST_F(Authorisation, ZeroTriesMeansOneThatUsesTheAlternateServerAndReports) {
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "status"}, {"status", 500}, {"body", "down"}});
    const QString uuid = startLetterJob();
    setRetries(QStringLiteral("0"));
    AuthReply::shared().fileId.store(0x100000007LL);

    ViewNavigation().checkingR450Papersize();

    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_EQ(BundleConfig::shared().maxTriesForUploading.get(), "1");
    EXPECT_TRUE(ServiceEndpoints::shared().dr.load());
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_EQ(analytics("exception", 1).size(), 1);
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("reportError")).isEmpty(); }, 10000));
    const QJsonObject report = standIn.requestsFor(QStringLiteral("reportError")).first();
    EXPECT_EQ(field(report, "fileId"), "7");
    EXPECT_TRUE(field(report, "message").startsWith("Program Version "));
    EXPECT_EQ(jobRow(uuid)->file_status, "FAILED");
    EXPECT_EQ(SessionFlags::shared().networkAlertCount.load(), 1);
}

TEST_F(Authorisation, CompressionIsTriedTwiceThenTheJobFailsVisibly) {
    LoginUtil::setCompressionRetryDelayMs(0);
    upload->compressSucceeds = false;
    const QString uuid = startLetterJob();
    const QString path = CurrentJob::shared().currentFilePath.get();

    ViewNavigation().checkingR450Papersize();
    // The second try runs after the delay inside the job's own run, on this job's file.
    EXPECT_EQ(jobRow(uuid)->file_status, "FAILED");

    EXPECT_EQ(upload->compressed, (QStringList{path + "#1", path + "#2"}));
    EXPECT_EQ(upload->uploads, 0);
    EXPECT_TRUE(trackingWords(uuid).contains("SFTP_UPLOAD_FILE_FAILED"));
    // Signed in, the retry of unfinished jobs compresses it again: told as not sent yet.
    EXPECT_TRUE(notifications().contains(
        "Not sent yet|\u201cQuarterly Report\u201d is not sent yet: it could not be prepared for "
        "sending. Quor sends it on its own as soon as it can."))
        << notifications().join('\n').toStdString();

    // A full disk is said as such, once, naming the document; the job and its file stay for
    // the retry, which sends it once there is space.
    upload->diskFull = true;
    const QString full = startLetterJob();
    ViewNavigation().checkingR450Papersize();
    EXPECT_EQ(jobRow(full)->file_status, "FAILED");
    EXPECT_TRUE(QFile::exists(CurrentJob::shared().currentFilePath.get()));
    EXPECT_TRUE(notifications().contains(
        "Not sent yet|\u201cQuarterly Report\u201d is not sent yet: the disk of this computer is "
        "full. Quor sends it once there is space."))
        << notifications().join('\n').toStdString();
    upload->diskFull = false;

    // Without a compression and upload step the job fails the same way rather than waiting.
    UploadStep::setFactory({});
    const QString second = startLetterJob();
    ViewNavigation().checkingR450Papersize();
    EXPECT_EQ(jobRow(second)->file_status, "FAILED");
}

// Each way a reply can fail ends the wait, says so (for the signed-in user's job: that job,
// named, with the reason), reports it and marks the job failed; none of them is taken for a
// refused user.
TEST_F(Authorisation, FaultErrorTimeOutAndUnreadableRepliesEndTheWaitAsServiceFailures) {
    const struct {
        const char* name;
        QJsonObject spec;
        int requests;
        const char* notification;
        const char* exception;
    } cases[] = {
        {"fault",
         {{"mode", "fault"}, {"faultstring", "Database offline"}},
         1,
         "Print job not sent|\u201cQuarterly Report\u201d was not sent: the print service reported "
         "an "
         "error (",
         "Database offline"},
        // The service answered, with an error status: it is not said to be out of reach.
        {"error",
         {{"mode", "status"}, {"status", 502}, {"body", "gateway"}},
         2,
         "Print job not sent|\u201cQuarterly Report\u201d was not sent: the print service is not "
         "available just now.",
         "EXC01-"},
        {"time-out",
         {{"mode", "noanswer"}},
         2,
         "Print job not sent|\u201cQuarterly Report\u201d was not sent: the print service could "
         "not be "
         "reached.",
         "EXC01-"},
        // An answer that is no reply is the service failing, as an unreadable reply is: not
        // tried again as a service out of reach.
        {"not XML",
         {{"mode", "notxml"}},
         1,
         "Print job not sent|\u201cQuarterly Report\u201d was not sent: the print service sent a "
         "reply "
         "that could not be read (",
         "is not XML"},
        {"no valid element",
         {{"mode", "good"}, {"valid", QJsonValue::Null}},
         1,
         "Print job not sent|\u201cQuarterly Report\u201d was not sent: the print service sent a "
         "reply "
         "that could not be read (",
         "does not say whether the user is valid"},
    };
    UserDefaults::setValue(NetworkSettings::kSoapTimeoutKey, 0.5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int reportsBefore = standIn.requestsFor(QStringLiteral("reportError")).size();
        const int generateBefore = standIn.requestsFor(QStringLiteral("generateID")).size();
        const int exceptionsBefore = analytics("exception", 0).size();
        standIn.setReply(QStringLiteral("generateID"), c.spec);
        const QString uuid = startLetterJob();
        setRetries(QStringLiteral("2"));
        // A guest job's page learns of the failure too.
        SessionFlags::shared().guestUploadActive.setYes();
        CurrentJob::shared().guestJobStatus.set(QStringLiteral("processing"));
        posted.clear();

        ViewNavigation().checkingR450Papersize();

        EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size() - generateBefore,
                  c.requests);
        const QStringList shown = notifications();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& n) {
            return n.startsWith(c.notification);
        })) << shown.join("\n").toStdString();
        EXPECT_FALSE(shown.contains("Login Failed|Invalid Credentials. Please enter valid "
                                    "username and password"));
        const QStringList exceptions = analytics("exception", exceptionsBefore + c.requests);
        ASSERT_EQ(exceptions.size() - exceptionsBefore, c.requests);
        EXPECT_TRUE(exceptions.last().contains(c.exception)) << exceptions.last().toStdString();
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] {
                return standIn.requestsFor(QStringLiteral("reportError")).size() ==
                       reportsBefore + c.requests;
            },
            10000));
        EXPECT_EQ(jobRow(uuid)->file_status, "FAILED");
        EXPECT_EQ(CurrentJob::shared().guestJobStatus.get(), "FAILED");
        EXPECT_TRUE(posted.contains("uploadNotify"));
        EXPECT_TRUE(upload->compressed.isEmpty());
        EXPECT_TRUE(alertTexts().isEmpty());
        // The service failed, not the user: the stored credentials stay.
        EXPECT_EQ(UserDefaults::string("usernameSession"), "ann");
    }
}

TEST_F(Authorisation, WithoutNetworkTheUserIsToldAndTheJobMarked) {
    LoginController::setNetworkCheck([] { return false; });
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "status"}, {"status", 503}, {"body", "x"}});
    const QString uuid = startLetterJob();
    setRetries(QStringLiteral("1"));

    ViewNavigation().checkingR450Papersize();

    EXPECT_TRUE(notifications().contains(
        "Connection Problem|Please connect to the Internet to upload your print job"));
    EXPECT_EQ(alertTexts(), QStringList{"Please connect to the Internet to upload your print job"});
    const auto row = jobRow(uuid);
    EXPECT_EQ(row->isIconnected, "NO");
    EXPECT_EQ(row->file_status, "FAILED");
    EXPECT_TRUE(trackingWords(uuid).contains("USER_ISAUTHEN_INVALID"));

    // The alert is shown once until a new sign-in or poll resets the count.
    ViewNavigation().startPrintProcess();
    EXPECT_EQ(alertTexts().size(), 1);
}

TEST_F(Authorisation, AStopRequestSkipsOneAuthorisation) {
    startLetterJob();
    CurrentJob::shared().stopCurrentPrint.store(1);
    LoginController().ws1Auth(QStringLiteral("ann"), QStringLiteral("pw"));
    EXPECT_EQ(CurrentJob::shared().stopCurrentPrint.load(), 0);
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    LoginController().ws1Auth(QStringLiteral("ann@other.org"), QStringLiteral("pw"));
    ASSERT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_EQ(field(standIn.requestsFor(QStringLiteral("generateID"))[0], "username"),
              "ann@other.org");
}
