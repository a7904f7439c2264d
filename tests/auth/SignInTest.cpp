#include "AuthFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/DirectoryAccount.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QSettings>

#include <string>

namespace {
QByteArray fixtureJob(const char* name) {
    return TestEnvironment::readFile(TestEnvironment::sourceFolder() + "/fixtures/jobs/" + name);
}

// The keys of the settings file on disk whose value is the password, in the clear or in its
// stored form, and whether the file's bytes hold it in the clear anywhere; one text.
std::string keysHoldingThePassword(const QString& password) {
    QSettings settings(QStringLiteral("Quor"), QStringLiteral("quor-duzidudi"));
    settings.sync();
    QStringList keys;
    for (const QString& key : settings.allKeys()) {
        const QString value = settings.value(key).toString();
        if (value.contains(password) || StoredPassword::decryptedText(value) == password) {
            keys << key;
        }
    }
    if (TestEnvironment::readFile(settings.fileName()).contains(password.toUtf8())) {
        keys << QStringLiteral("(the file's bytes)");
    }
    keys.sort();
    return keys.join(QStringLiteral(", ")).toStdString();
}
} // namespace

class SignIn : public AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        AuthHandOffs::shared().loggedShowStatusbar.set(
            [this](LoginUtil& util, const QString& userId) {
                std::lock_guard lock(statusbarMutex);
                statusbarCalls << userId + "|" + util.statusLogin + "|" + util.changeSchool;
            });
    }
    // A job spooled while nobody was signed in: it waits ("N").
    QString waitingJob(const QString& name, const QByteArray& content) {
        const QString uuid = registerJob(name, content);
        DatabaseController().updateStatusIn(uuid, QStringLiteral("N"));
        return uuid;
    }
    std::mutex statusbarMutex;
    QStringList statusbarCalls;
};

TEST_F(SignIn, SigningInFromTheLoginWindowPrintsTheJobsThatWaited) {
    const QString first = waitingJob("report.prn", fixtureJob("postscript-queue.prn"));
    const QString firstPath = CurrentJob::shared().currentFilePath.get();
    // A job on a paper size the service refuses is stopped after the reply.
    QByteArray a3 = fixtureJob("postscript-queue.prn");
    a3.replace("PageSize Letter", "PageSize A3");
    const QString second = waitingJob("poster.prn", a3);
    const QString secondPath = CurrentJob::shared().currentFilePath.get();
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}, {"fileId", 77}});
    UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("  bob  "));
    SharedInstances::shared().typedLoginModal.set(
        std::make_shared<LoginModal>(QString(), QStringLiteral("pw 2")));

    LoginController().loginFlow();
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));

    const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject& request : requests) {
        EXPECT_EQ(field(request, "username"), "bob@school.edu");
        EXPECT_EQ(field(request, "password"), "pw 2");
    }
    EXPECT_EQ(upload->compressed, QStringList{firstPath + "#1"});
    EXPECT_EQ(jobRow(first)->status_in, "Y");
    EXPECT_EQ(jobRow(first)->file_id, "77");
    EXPECT_FALSE(jobRow(second));
    EXPECT_FALSE(QFile::exists(secondPath));
    EXPECT_EQ(alertTexts(),
              QStringList{"Upload failed. Paper size other than Letter, Tabloid, Tabloid Oversize "
                          "& Legal is not allowed at this time."});
    EXPECT_EQ(UserDefaults::string("usernameSession"), "bob@school.edu");
    EXPECT_EQ(UserDefaults::string("displaynameSession"), "  bob  ");
    EXPECT_EQ(UserDefaults::string("userName"), "bob");
    // "Processing" is shown once for the jobs that waited.
    EXPECT_EQ(notifications().filter("Processing|").size(), 1);
    EXPECT_TRUE(viewCommands.contains("hideWebView"));
    EXPECT_TRUE(viewCommands.contains("clearErrorMsg"));
    EXPECT_TRUE(viewCommands.contains("displayWebViewContent"));
}

// A refused sign-in puts the job back to wait for the next sign-in; it is not a failed job,
// so the retry of unuploaded jobs leaves it to that sign-in.
TEST_F(SignIn, ARefusedJobWaitsAndIsNotFailed) {
    const QString uuid = waitingJob("report.prn", fixtureJob("postscript-queue.prn"));
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("bob"));
    SharedInstances::shared().typedLoginModal.set(
        std::make_shared<LoginModal>(QString(), QStringLiteral("wrong")));
    LoginController().loginFlow();
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));

    ASSERT_TRUE(jobRow(uuid));
    EXPECT_EQ(jobRow(uuid)->status_in, "N");
    EXPECT_EQ(jobRow(uuid)->file_status, "PROCESSING");
    EXPECT_TRUE(trackingWords(uuid).contains("WS1_AUTH_RES_FAILED"));

    storeSignedInUser(QStringLiteral("bob@school.edu"), QStringLiteral("right"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("U-7"));
    DatabaseController().updateUUIDUserId(QStringLiteral("U-7"), uuid);
    EXPECT_TRUE(DatabaseController().getFailedTrackingDetailsId().empty());
    ViewNavigation().doSyncingOperation();
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_EQ(jobRow(uuid)->status_in, "N");
}

// The same sign-in pressed again while it, or a job it took, still runs is not run twice.
TEST_F(SignIn, ASignInPressedTwiceRunsOnce) {
    const QString first = waitingJob("one.prn", fixtureJob("postscript-queue.prn"));
    const QString second = waitingJob("two.prn", fixtureJob("postscript-queue.prn"));
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonArray{QJsonObject{{"mode", "good"}, {"fileId", 501}, {"delay", 0.3}},
                                QJsonObject{{"mode", "good"}, {"fileId", 502}, {"delay", 0.3}},
                                QJsonObject{{"mode", "good"}, {"fileId", 503}}});
    for (int press = 0; press < 2; ++press) {
        UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("bob"));
        SharedInstances::shared().typedLoginModal.set(
            std::make_shared<LoginModal>(QString(), QStringLiteral("pw")));
        LoginController().loginFlow();
    }
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));

    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 2);
    EXPECT_EQ(upload->compressed.size(), 2);
    const QStringList ids{jobRow(first)->file_id, jobRow(second)->file_id};
    EXPECT_TRUE(ids == QStringList({"501", "502"}) || ids == QStringList({"502", "501"}))
        << ids.join(",").toStdString();
}

// A job that failed before any sign-in completed has no user; the sign-in gives it to the
// user, so the retry and the panel take it instead of leaving its spool file behind.
TEST_F(SignIn, JobsStoredWithoutAUserBecomeTheSignedInUsers) {
    const QString orphan = registerJob("orphan.prn", fixtureJob("postscript-queue.prn"));
    DatabaseController().updateFilePercentage(0, QStringLiteral("FAILED"), orphan,
                                              QStringLiteral("40"));
    ASSERT_TRUE(jobRow(orphan)->user_id.isNull());
    UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("carol@uni.org"));
    SharedInstances::shared().typedLoginModal.set(
        std::make_shared<LoginModal>(QString(), QStringLiteral("pw")));
    LoginController().loginFlow();
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));

    const QString userId = UserDefaults::string("userIdSession");
    ASSERT_FALSE(userId.isEmpty());
    EXPECT_EQ(jobRow(orphan)->user_id, userId);
    const auto unuploaded = DatabaseController().getUnuploadedTrackingDetailsId();
    ASSERT_EQ(unuploaded.size(), 1u);
    EXPECT_EQ(unuploaded.front().uuid, orphan);
}

TEST_F(SignIn, WithoutAWaitingJobTheSignInIsFinishedByTheLoginWindow) {
    UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("carol@uni.org"));
    SharedInstances::shared().typedLoginModal.set(
        std::make_shared<LoginModal>(QString(), QStringLiteral("pw")));
    LoginController().loginFlow();
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));

    ASSERT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_EQ(field(standIn.requestsFor(QStringLiteral("generateID"))[0], "username"),
              "carol@uni.org");
    const QString userId = UserDefaults::string("userIdSession");
    EXPECT_FALSE(userId.isEmpty());
    EXPECT_EQ(DatabaseController().getUserInfoDetails("carol@uni.org"), userId);
    EXPECT_EQ(statusbarCalls, QStringList{userId + "|yes|"});
    EXPECT_TRUE(upload->compressed.isEmpty());
}

TEST_F(SignIn, EmptyFieldsAreReportedWithTheSchoolsLabels) {
    writePreferences({{"schoolUserLabelSession", "Student ID"}, {"schoolPwdLabelSession", "PIN"}});
    const struct {
        const char* user;
        const char* password;
        const char* key;
        const char* text;
    } cases[] = {{" \n", "pw", "emptyUserName", "Student ID should not be empty"},
                 {"dan", "", "emptyPassword", "PIN should not be empty"}};
    for (const auto& c : cases) {
        viewCommands.clear();
        UserDefaults::setValue(QStringLiteral("userName"), QString::fromLatin1(c.user));
        SharedInstances::shared().typedLoginModal.set(
            std::make_shared<LoginModal>(QString(), QString::fromLatin1(c.password)));
        LoginController().loginFlow();
        EXPECT_EQ(UserDefaults::string(QString::fromLatin1(c.key)), c.text);
        EXPECT_EQ(viewCommands.last(), "showErrorMsgForEmptyField");
        EXPECT_FALSE(viewCommands.contains("clearErrorMsg"));
    }
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(1000));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
}

TEST_F(SignIn, ADirectorySignInSendsTheAccountIdentifierInTheServicesForm) {
    const QString tool = env.root() + "/bin/fake-wbinfo";
    ASSERT_TRUE(TestEnvironment::writeFile(
        tool, "#!/bin/sh\n[ \"$1\" = --name-to-sid ] || exit 2\n"
              "echo 'S-1-5-21-3623811015-3361044348-30300820-1013 SID_USER (1)'\n"));
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    UserDefaults::setValue(DirectoryAccount::kToolPathKey, tool);

    // The school's domain text comes with or without its "@".
    for (const char* domain : {"@school.edu", "school.edu"}) {
        SCOPED_TRACE(domain);
        writePreferences(
            {{"pcTypeSession", "LABUSER"}, {"LabUserType", "AD"}, {"schoolDomainSession", domain}});
        const qsizetype before = standIn.requestsFor(QStringLiteral("generateID")).size();
        statusbarCalls.clear();
        posted.clear();

        LoginController().loginForAD();

        const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
        ASSERT_EQ(requests.size(), before + 1);
        const QString login = DirectoryAccount::currentLoginName();
        EXPECT_EQ(field(requests.last(), "username"), login + "@school.edu");
        EXPECT_EQ(field(requests.last(), "password"),
                  "OBJSID^S-1-5-21-3623811015-3361044348-30300820-1013^OBJSID");
        EXPECT_EQ(field(requests.last(), "isLab"), "1");
        EXPECT_EQ(UserDefaults::string("displaynameSession"), login + "@school.edu");
        EXPECT_EQ(UserDefaults::string("usernameSession"), login + "@school.edu");
        ASSERT_EQ(statusbarCalls.size(), 1);
        EXPECT_TRUE(statusbarCalls[0].endsWith("|yes|yes"));
        // A lab user's sign-in arms the inactivity timer instead of pre-filling the login
        // window.
        EXPECT_TRUE(posted.contains("loginasLabUser"));
        EXPECT_FALSE(UserDefaults::contains("usernamePrePopulateVal"));
    }
    UserDefaults::remove(DirectoryAccount::kToolPathKey);
}

TEST_F(SignIn, ARefusedDirectoryUserSignsThePanelOutAndResetsTheForm) {
    writePreferences(
        {{"pcTypeSession", "LABUSER"}, {"LabUserType", "AD"}, {"enableGuestSession", 1}});
    int signedOut = 0;
    AuthHandOffs::shared().signinPanel.set([&] { ++signedOut; });
    UserDefaults::setValue(QStringLiteral("typeAD"), QStringLiteral("AD"));
    UserDefaults::setValue(DirectoryAccount::kToolPathKey, env.root() + "/missing-tool");
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});

    LoginController().loginForAD();

    ASSERT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_EQ(field(standIn.requestsFor(QStringLiteral("generateID"))[0], "password"),
              "OBJSID^^OBJSID");
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(UserDefaults::contains("typeAD"));
    EXPECT_TRUE(viewCommands.contains("enableTheViewLoginFailed"));
    EXPECT_EQ(viewCommands.last(), "enableGuest");
    EXPECT_TRUE(alertTexts().isEmpty());
    UserDefaults::remove(DirectoryAccount::kToolPathKey);
}

// The name a user signs in with is the name every later job is sent and stored with: the
// school's domain is added to a bare name once, never to an address, whatever its top-level
// domain. (Stored as sent, an address the client did not take for one grew by the domain on
// every job.)
TEST_F(SignIn, TheSignInNameStaysTheSameOverManyJobs) {
    const struct {
        const char* name;
        const char* domain;
        const char* typed;   // typed in the login window
        const char* webUser; // or read from the school's sign-on page
        const char* expected;
    } cases[] = {
        {"bare name", "@north.example", "ann", nullptr, "ann@north.example"},
        {"domain text without its @", "north.example", "ann", nullptr, "ann@north.example"},
        {"address, domain text without its @", "north.example", "ann@north.example", nullptr,
         "ann@north.example"},
        {"address", "@north.example", "ann@north.example", nullptr, "ann@north.example"},
        {"long top-level domain", "@north.academy", "ann@north.academy", nullptr,
         "ann@north.academy"},
        {"other school's address", "@north.college", "ann@south.school", nullptr,
         "ann@south.school"},
        {"web sign-on", "@west.example", nullptr, "ada@west.example", "ada@west.example"},
    };
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}, {"fileId", 90}});
    int jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writePreferences({{"schoolDomainSession", c.domain}});
        UserDefaults::remove(QStringLiteral("usernameSession"));
        if (c.typed != nullptr) {
            UserDefaults::setValue(QStringLiteral("userName"), QString::fromUtf8(c.typed));
            SharedInstances::shared().typedLoginModal.set(
                std::make_shared<LoginModal>(QString(), QStringLiteral("pw")));
            LoginController().loginFlow();
        } else {
            // What the web sign-on starts with the page's address and session value.
            SharedInstances::shared().sharedLoginModal.set(std::make_shared<LoginModal>(
                QString::fromUtf8(c.webUser), QStringLiteral("sess-1")));
            LoginController().loadDataWithOperation();
        }
        ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
        EXPECT_EQ(UserDefaults::string("usernameSession").toStdString(), c.expected);

        // Each job is authorised with the stored name, as the print start does.
        for (int job = 0; job < 3; ++job) {
            registerJob(QStringLiteral("job%1.prn").arg(++jobs),
                        fixtureJob("postscript-queue.prn"));
            JobSettings::shared().printerType.set(QStringLiteral("R450"));
            JobSettings::shared().defPageSize.set(QStringLiteral("Letter"));
            ViewNavigation().checkingR450Papersize();
            const QList<QJsonObject> sent = standIn.requestsFor(QStringLiteral("generateID"));
            ASSERT_FALSE(sent.isEmpty());
            EXPECT_EQ(field(sent.last(), "username").toStdString(), c.expected)
                << "job " << job + 1;
            EXPECT_EQ(UserDefaults::string("usernameSession").toStdString(), c.expected)
                << "job " << job + 1;
        }
    }
}

// A sign-in on a personal computer keeps the password only as the signed-in session's
// ("passwordSession"); once the session ends (sign-out, time-out: both end it here) no copy is
// left in the settings, neither in the clear nor in its stored form, which can be turned back.
// An earlier version's copy goes with the session too.
TEST_F(SignIn, NoCopyOfThePasswordStaysInTheSettingsOnceTheSessionEnds) {
    const QString password = QStringLiteral("pw Secret 41");
    for (const bool earlierCopy : {false, true}) {
        SCOPED_TRACE(earlierCopy ? "with an earlier version's copy" : "signed in here");
        UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("dana@uni.org"));
        SharedInstances::shared().typedLoginModal.set(
            std::make_shared<LoginModal>(QString(), password));
        LoginController().loginFlow();
        ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
        ASSERT_EQ(UserDefaults::string("usernameSession"), "dana@uni.org");
        if (earlierCopy) {
            UserDefaults::setValue(QStringLiteral("passwordPrePopulateVal"),
                                   StoredPassword::encryptedText(password));
        }
        EXPECT_EQ(keysHoldingThePassword(password),
                  earlierCopy ? "passwordPrePopulateVal, passwordSession" : "passwordSession");
        // The user name is still offered to the next sign-in.
        EXPECT_EQ(UserDefaults::string("usernamePrePopulateVal"), "dana@uni.org");

        SignInSession::end();

        EXPECT_EQ(keysHoldingThePassword(password), "");
        EXPECT_EQ(UserDefaults::string("usernamePrePopulateVal"), "dana@uni.org");
    }
}
