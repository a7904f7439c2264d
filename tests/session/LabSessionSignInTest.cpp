#include "EarlierRun.h"
#include "LabPrinting.h"
#include "auth/AuthFixture.h"
#include "login/LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/service/StoredPassword.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DirectoryAccount.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ClientRecorders.h"
#include "support/LogCapture.h"
#include "support/RemovalsRefused.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>

namespace {

// A lab computer with a 60 s print hold and a 2 minute session time-out, its login window on a
// fixed clock, signing in against the service stand-in.
class LabSession : public AuthFixture {
protected:
    // The job of the spool file `path` as an earlier run of the client left it: under way on
    // The job's owner as a session of an earlier run (`session`, its lasting name) stored it.
    static void setOwnersSession(const QString& uuid, const QString& session) {
        SQLite::Database db(QFile::encodeName(Folders::jobStoreFile()).toStdString(),
                            SQLite::OPEN_READWRITE);
        SQLite::Statement update(db, "UPDATE JobOwner SET session = ? WHERE uuid = ?");
        update.bind(1, session.toStdString());
        update.bind(2, uuid.toStdString());
        EXPECT_EQ(update.exec(), 1);
    }
    // ann@school.edu's account, its road at `step` with the file id `fileId`. Its uuid.
    QString leftByAnEarlierRun(const QString& path, JobRoadRecord::Step step, qint64 fileId) {
        DatabaseController store;
        const QString uuid = store.registerFileDetails(path);
        EXPECT_FALSE(uuid.isEmpty());
        EXPECT_TRUE(
            store.takeJob(uuid, JobOwner::account(QStringLiteral("ann@school.edu"),
                                                  QStringLiteral("7"), SignInSession::kNone)));
        setOwnersSession(uuid, QStringLiteral("an-earlier-run-1"));
        store.updateFilePercentage(QStringLiteral("PROCESSING"), uuid, QStringLiteral("50"));
        JobRoadRecord record;
        record.uuid = uuid;
        record.step = step;
        record.fileId = fileId;
        record.releaseCode = QStringLiteral("RC-%1").arg(fileId);
        record.printServers = QStringLiteral("127.0.0.1");
        record.selectionLogic = QStringLiteral("FIRST");
        record.compressedPath = env.root() + QStringLiteral("/gone.prn.zip");
        EXPECT_TRUE(store.recordJobRoad(record));
        return uuid;
    }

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
        pressSignIn(user, password);
        ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
    }
    // Types the credentials and presses Sign In; the sign-in runs on.
    void pressSignIn(const QString& user, const QString& password) {
        auto* userField = qobject_cast<QLineEdit*>(window->outlet("username"));
        auto* passwordField = qobject_cast<QLineEdit*>(window->outlet("password"));
        userField->clear();
        passwordField->clear();
        QTest::keyClicks(userField, user);
        QTest::keyClicks(passwordField, password);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(window->outlet("SignBut")),
                          Qt::LeftButton);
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

    // Every time-out warning is recorded and left unanswered until its countdown has run out.
    static void letTimeOutWarningsRunOut(QStringList& warnings) {
        Alerts::setAnswerer([&warnings](const Alert& alert) {
            if (!alert.messageText.isEmpty()) {
                return 0;
            }
            warnings << alert.accessoryText;
            advance(60);
            return 0;
        });
    }
    // The user names of every generateID request so far.
    QStringList authorisedUsers() const {
        QStringList users;
        for (const QJsonObject& request : standIn.requestsFor(QStringLiteral("generateID"))) {
            users << field(request, "username");
        }
        return users;
    }
    void answerGood(int fileId) {
        standIn.setReply(QStringLiteral("generateID"),
                         QJsonObject{{"mode", "good"}, {"fileId", fileId}, {"releaseCode", "RC"}});
    }
    static void settle() { ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000)); }
    // The next person signs in and stays a while: their own retry of unfinished jobs comes due
    // and runs.
    void nextPersonSignsInAndStays() {
        answerGood(5001);
        signIn(QStringLiteral("carol"), QStringLiteral("pw 3"));
        pollWhileTheRetryComesDue();
    }
    // Polls on while the retry of unfinished jobs would come due (its pause, 30 s at first, is
    // the process's: an earlier test may have doubled it).
    void pollWhileTheRetryComesDue() {
        poll();
        for (int seconds : {31, 61, 121, 241}) {
            advance(seconds);
            poll();
            settle();
        }
    }

    // A document printed ten minutes ago, found only now.
    static QString printedLongAgo(const QString& name) {
        const QString path = print(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(
            file.setFileTime(Clock::now().addSecs(-600), QFileDevice::FileModificationTime));
        return path;
    }
    void walkAwayAfterAFailedSignIn(const QJsonObject& reply, const QStringList& names);
    void stayAwayWithAJobFileKept(const std::function<void()>& leaveAJobFile);
    void findAFileTooOldWhile(const std::function<void()>& raiseAMarker);
    void refuseASignedInStudentsJob(bool lab);
    void killDuringASignIn();
    // The client starts while another process holds the job store whole, which is free again
    // once this returns.
    void launchWhileAnotherProcessHoldsTheStore();
    // A document printed, then a kill during the sign-in typed as "bob"; the started client
    // holds the document again, and `name` signs in 10 s into the hold. `path` is the document.
    void signInWithinTheHoldOfAKilledSignIn(const QString& name, const QString& password,
                                            QString& path);
    // Every byte of the job store's files (the store, its journal, the rows kept for it).
    QByteArray storeFiles() const {
        QByteArray all;
        const QDir folder(QFileInfo(DatabaseController().storeFile()).absolutePath());
        for (const QString& name : folder.entryList(QDir::Files)) {
            if (name.startsWith(QStringLiteral("FileTracking.sqlite"))) {
                all += TestEnvironment::readFile(folder.filePath(name));
            }
        }
        return all;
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
    letTimeOutWarningsRunOut(warnings);
    advance(59);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(UserDefaults::contains(QStringLiteral("usernameSession")));
    advance(1);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_TRUE(
        notifications().contains("Signed out|Quor signed you out after a time without use, so "
                                 "that nobody else can print as you."));
    // The held job was printed, never cancelled.
    EXPECT_TRUE(notifications().filter("Print canceled").isEmpty());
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
    EXPECT_EQ(notifications().filter("Print canceled"),
              QStringList{"Print canceled|Your 2 print jobs are canceled: \u201cQuarterly Report "
                          "\u00e9t\u00e9\u201d, \u201cQuarterly Report \u00e9t\u00e9\u201d"});

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4243}, {"releaseCode", "RC-10"}});
    signIn(QStringLiteral("carol"), QStringLiteral("pw 3"));
    EXPECT_TRUE(upload->compressed.isEmpty());
    poll();
    EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
    EXPECT_TRUE(upload->compressed.isEmpty());
}

// Nobody signed in, two documents wait; a student signs in and, while the first job is being
// authorised, signs out and agrees to cancel. The sign-out ends every job of that sign-in: the
// second is never authorised, the late reply to the first signs nobody in again, and nothing
// of theirs is printed.
TEST_F(LabSession, ASignOutEndsEveryJobOfTheSignInItEnds) {
    const QString first = print(QStringLiteral("first.ps"));
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4242}, {"delay", 2}});
    pressSignIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return authorisedUsers().size() == 1; }, 30000));

    window->controller().doSignOut(); // "Yes" to "Cancel print process"
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
    settle();

    EXPECT_TRUE(alertTexts().contains("Cancel print process"))
        << alertTexts().join('\n').toStdString();
    EXPECT_EQ(authorisedUsers(), QStringList{"bob@school.edu"});
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_EQ(SharedInstances::shared().sharedLoginModal.get(), nullptr);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("Y")).empty());
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());
    // The service hears that the id it issued for the first job will never be used.
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] {
            for (const QJsonObject& request : standIn.requestsFor(QStringLiteral("reportError"))) {
                if (field(request, "message").contains(QStringLiteral("file id 4242 abandoned"))) {
                    return true;
                }
            }
            return false;
        },
        15000));
}

// The student presses Sign In while the pipeline's thread is still busy, then signs out before
// the sign-in's turn: the sign-in never starts, and nobody is signed in behind their back.
TEST_F(LabSession, ASignInAskedForBeforeASignOutNeverStarts) {
    const QString document = print(QStringLiteral("essay.ps"));
    poll();
    std::atomic<bool> release{false};
    PipelineExecutor::shared().submit(
        QStringLiteral("job in hand"), QStringLiteral("test"),
        [&release] { RunLoop::spinUntil([&release] { return release.load(); }, 60000); });
    answerGood(4242);
    pressSignIn(QStringLiteral("bob"), QStringLiteral("pw 2"));

    window->controller().doSignOut(); // "Yes" to "Cancel print process"
    release = true;
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));

    EXPECT_TRUE(authorisedUsers().isEmpty());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_EQ(SharedInstances::shared().sharedLoginModal.get(), nullptr);
    EXPECT_FALSE(QFile::exists(document));
    EXPECT_TRUE(upload->compressed.isEmpty());
}

// A student whose sign-in is refused or fails at the service walks away: the hold's end
// cancels every document they printed, and the next person's sign-in and retry print nothing
// of theirs.
void LabSession::walkAwayAfterAFailedSignIn(const QJsonObject& reply, const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
        paths << print(name);
    }
    poll();
    standIn.setReply(QStringLiteral("generateID"), reply);
    signIn(QStringLiteral("bob"), QStringLiteral("wrong"));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    advance(60);
    EXPECT_EQ(countdown(), "hidden");
    for (const QString& path : paths) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }

    advance(600);
    nextPersonSignsInAndStays();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers().count("carol@school.edu"), 1);
}

TEST_F(LabSession, TwoDocumentsOfARefusedSignInArePrintedForNobody) {
    walkAwayAfterAFailedSignIn(QJsonObject{{"mode", "refused"}}, {"first.ps", "second.ps"});
}

TEST_F(LabSession, ADocumentOfASignInTheServiceFailedIsPrintedForNobody) {
    walkAwayAfterAFailedSignIn(QJsonObject{{"mode", "fault"}, {"status", 500}}, {"only.ps"});
}

// A lab user's job that failed keeps its file for the retry, and a file found too old stays
// until the user retries it: neither keeps the user signed in. Warned at 1:00, signed out at
// 2:00.
void LabSession::stayAwayWithAJobFileKept(const std::function<void()>& leaveAJobFile) {
    answerGood(4242);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    ASSERT_TRUE(UserDefaults::contains(QStringLiteral("usernameSession")));
    leaveAJobFile();
    ASSERT_EQ(GeneralModel().getPSfile().size(), 1);
    ASSERT_EQ(DatabaseController().getFailedTrackingDetailsId().size(), 1u);

    QStringList warnings;
    letTimeOutWarningsRunOut(warnings);
    advance(120);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
}

TEST_F(LabSession, AFailedJobsKeptFileDoesNotKeepTheLabUserSignedIn) {
    stayAwayWithAJobFileKept([this] {
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
        print(QStringLiteral("essay.ps"));
        poll();
        settle();
    });
}

TEST_F(LabSession, AFileFoundTooOldDoesNotKeepTheLabUserSignedIn) {
    stayAwayWithAJobFileKept([this] {
        printedLongAgo(QStringLiteral("old.ps"));
        poll();
        settle();
    });
}

// A file found too old is never sent on its own, whatever sign-in marker is up when the poll
// finds it.
void LabSession::findAFileTooOldWhile(const std::function<void()>& raiseAMarker) {
    answerGood(4242);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    raiseAMarker();
    const qsizetype requestsBefore = authorisedUsers().size();
    printedLongAgo(QStringLiteral("old.ps"));
    poll();
    EXPECT_TRUE(notifications().contains(QStringLiteral(
        "Process|Not sent, printed more than 3 minutes ago: old.ps. Retry it from the Quor "
        "menu to print it.")));
    pollWhileTheRetryComesDue();
    EXPECT_EQ(authorisedUsers().size(), requestsBefore);
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
}

TEST_F(LabSession, AFileFoundTooOldWhileChangePreferencesIsOpenIsNotSentOnItsOwn) {
    findAFileTooOldWhile([] {
        // What the panel's Change Preferences raises while its window is open.
        SessionFlags::shared().changeSchool.setYes();
    });
}

// A directory sign-in that failed at the service lowers the markers it raised; the file found
// too old afterwards is not sent on its own.
TEST_F(LabSession, AFileFoundTooOldAfterAFailedDirectorySignInIsNotSentOnItsOwn) {
    findAFileTooOldWhile([this] {
        const QString tool = env.root() + "/bin/fake-wbinfo";
        ASSERT_TRUE(TestEnvironment::writeFile(
            tool, "#!/bin/sh\necho 'S-1-5-21-1-2-3-512 SID_USER (1)'\n"));
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UserDefaults::setValue(DirectoryAccount::kToolPathKey, tool);
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
        LoginController().loginForAD();
        UserDefaults::remove(DirectoryAccount::kToolPathKey);
        EXPECT_FALSE(SessionFlags::shared().changeSchool.isYes());
        EXPECT_FALSE(SessionFlags::shared().statusLogin.isYes());
        answerGood(4343);
    });
}

// A hold longer than the poll's 180 s window: at 200 s a web sign-on ends the hold and its
// sign-in is refused, so the job waits again with a file no poll finds fresh. It is held again
// at once and cancelled at the hold's end; the next person's sign-in prints nothing of it.
TEST_F(LabSession, AJobWaitingAgainAfterItsFileAgedIsHeldAgain) {
    writePreferences({{QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")},
                      {QStringLiteral("TimeoutSession"), 2},
                      {QStringLiteral("LabTimeout"), 300}});
    const QString path = print(QStringLiteral("essay.ps"));
    poll();
    EXPECT_EQ(countdown(), "300");
    advance(200);
    // What the web sign-on's end page does before its sign-in starts.
    window->controller().invalidateWindowTimer();
    window->controller().hideTimer();
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    signIn(QStringLiteral("bob"), QStringLiteral("wrong"));
    ASSERT_EQ(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("N")).size(), 1u);

    poll();
    EXPECT_EQ(countdown(), "300");
    advance(300);
    EXPECT_EQ(countdown(), "hidden");
    EXPECT_FALSE(QFile::exists(path));

    nextPersonSignsInAndStays();
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
}

// The retry of unfinished jobs also takes a job that has no user yet (credentials restored
// without their user id); on a lab computer such a job is another student's and never goes
// under the next person's account.
TEST_F(LabSession, TheRetryLeavesAnotherStudentsJobWithoutAUserAlone) {
    const QString path = print(QStringLiteral("left.ps"));
    DatabaseController store;
    const QString uuid = store.registerFileDetails(path);
    ASSERT_FALSE(uuid.isEmpty());
    store.updateStatusIn(uuid, QStringLiteral("Y"));
    store.updateFilePercentage(QStringLiteral("FAILED"), uuid, QStringLiteral("0"));

    nextPersonSignsInAndStays();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers().count("carol@school.edu"), 1);
}

namespace {

// One poll of the spool folder on a thread of its own, as the client's poll thread runs it: it
// waits for the jobs it hands on while this thread serves the windows.
class PollOnItsThread {
public:
    explicit PollOnItsThread(ViewNavigation& navigation)
        : done_(std::async(std::launch::async, [&navigation] { navigation.startPrintJob(); })) {}
    ~PollOnItsThread() { ended(); }
    bool ended() {
        return !done_.valid() ||
               RunLoop::spinUntil(
                   [this] {
                       return done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                   },
                   120000);
    }

private:
    std::future<void> done_;
};

QString userIdOf(const QString& userName) {
    return DatabaseController().getUserInfoDetails(userName);
}

} // namespace

// A signed-in lab student's document is being authorised when the student signs out and agrees
// to cancel; the reply arrives late, good or a fault. It signs nobody in (no session stored, no
// time-out armed, no "Login Failed"), the document is cancelled, and the next document printed
// is held, not sent on the signed-out student's name.
TEST_F(LabSession, ALateReplyToASignedOutStudentsJobChangesNothingOfTheSession) {
    for (const char* mode : {"good", "fault"}) {
        SCOPED_TRACE(mode);
        answerGood(4242);
        signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
        ASSERT_EQ(UserDefaults::string("usernameSession"), "bob@school.edu");
        standIn.setReply(QStringLiteral("generateID"),
                         QJsonObject{{"mode", mode}, {"fileId", 4343}, {"delay", 4}});
        const QString path = print(QStringLiteral("essay-%1.ps").arg(QLatin1String(mode)));
        const qsizetype before = authorisedUsers().size();
        const qsizetype notificationsBefore = notifications().size();
        {
            PollOnItsThread poll(window->controller());
            ASSERT_TRUE(
                RunLoop::spinUntil([&] { return authorisedUsers().size() == before + 1; }, 30000));
            window->controller().doSignOut(); // "Yes" to "Cancel print process"
            ASSERT_TRUE(poll.ended());
        }
        settle();

        EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
        EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
        EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
        EXPECT_FALSE(notifications().mid(notificationsBefore).join('\n').contains("Login Failed"))
            << notifications().mid(notificationsBefore).join('\n').toStdString();

        // The next student's document waits in a hold for its own sign-in.
        const QString next = print(QStringLiteral("next-%1.ps").arg(QLatin1String(mode)));
        poll();
        settle();
        EXPECT_EQ(countdown(), "60");
        EXPECT_EQ(authorisedUsers().size(), before + 1);
        EXPECT_TRUE(QFile::exists(next));
        advance(60);
        EXPECT_FALSE(QFile::exists(next));
    }
}

// The panel's Retry of a signed-in student's failed job is on its way to the service when the
// student signs out: its late reply signs nobody in, and the next document is held.
TEST_F(LabSession, ALateReplyToAPanelRetryAfterTheSignOutSignsNobodyIn) {
    answerGood(4242);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
    const QString path = print(QStringLiteral("essay.ps"));
    poll();
    settle();
    const std::vector<FileDetail> failed = DatabaseController().getFailedTrackingDetailsId();
    ASSERT_EQ(failed.size(), 1u);
    const qsizetype before = authorisedUsers().size();

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4343}, {"delay", 4}});
    // What the panel's Retry button queues.
    PipelineExecutor::shared().submitJob(failed.front().uuid, path, QStringLiteral("panel retry"),
                                         [] { PanelController::retryOperation(); });
    ASSERT_TRUE(RunLoop::spinUntil([&] { return authorisedUsers().size() == before + 1; }, 30000));
    window->controller().doSignOut();
    settle();

    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    EXPECT_EQ(SessionFlags::shared().sessionNotifyTimer.get(), nullptr);
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    const QString next = print(QStringLiteral("next.ps"));
    poll();
    settle();
    EXPECT_EQ(countdown(), "60");
    EXPECT_EQ(authorisedUsers().size(), before + 1);
    EXPECT_TRUE(QFile::exists(next));
}

// A student's failed job is being retried when he signs out (nothing is being printed, so he is
// not asked); the next student presses Sign In before the retry's reply arrives. Her sign-in
// goes on on its own, and his document, with the id issued for him, never carries her user id
// or her e-mail and is never sent on her account.
TEST_F(LabSession, ALateReplyNeverTakesTheNextStudentsCredentials) {
    answerGood(4242);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    // A failure the retry of unfinished jobs gets over (a fault would be final).
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "status"}, {"status", 503}});
    print(QStringLiteral("essay.ps"));
    poll();
    settle();
    const std::vector<FileDetail> failed = DatabaseController().getFailedTrackingDetailsId();
    ASSERT_EQ(failed.size(), 1u);
    const QString uuid = failed.front().uuid;
    const qsizetype before = authorisedUsers().size();

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonArray{QJsonObject{{"mode", "good"}, {"fileId", 4343}, {"delay", 4}},
                                QJsonObject{{"mode", "good"}, {"fileId", 5001}}});
    window->controller().syncing();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return authorisedUsers().size() == before + 1; }, 30000));
    window->controller().doSignOut();
    ASSERT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    pressSignIn(QStringLiteral("carol"), QStringLiteral("pw 3"));
    ASSERT_TRUE(LoginController::waitForBackgroundSignIns(60000));
    settle();

    EXPECT_EQ(authorisedUsers().mid(before), (QStringList{"bob@school.edu", "carol@school.edu"}));
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    const QString carol = userIdOf(QStringLiteral("carol@school.edu"));
    ASSERT_FALSE(carol.isEmpty());
    for (const char* statusIn : {"N", "Y"}) {
        for (const FileDetail& row :
             DatabaseController().fetchFileDetailsWithStatusIn(QString::fromLatin1(statusIn))) {
            EXPECT_NE(row.user_id, carol) << row.uuid.toStdString();
            EXPECT_NE(row.file_id, "4343") << row.uuid.toStdString();
            EXPECT_NE(row.email_id, "carol@school.edu") << row.uuid.toStdString();
        }
    }
    // On a lab computer the job of the ended session is cancelled.
    EXPECT_FALSE(jobRow(uuid).has_value());
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
}

// A student with two failed jobs; the retry starts and its first reply comes late; the student
// signs out meanwhile. The retry's other job never runs on nobody's credentials: it is neither
// authorised, held nor printed for the next student.
TEST_F(LabSession, ARetryQueuedBeforeASignOutEndsWithIt) {
    answerGood(4242);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    // A failure the retry of unfinished jobs gets over (a fault would be final).
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "status"}, {"status", 503}});
    print(QStringLiteral("first.ps"));
    print(QStringLiteral("second.ps"));
    poll();
    settle();
    ASSERT_EQ(DatabaseController().getFailedTrackingDetailsId().size(), 2u);
    const qsizetype before = authorisedUsers().size();

    standIn.setReply(QStringLiteral("generateID"),
                     QJsonArray{QJsonObject{{"mode", "good"}, {"fileId", 4343}, {"delay", 4}},
                                QJsonObject{{"mode", "good"}, {"fileId", 4344}}});
    window->controller().syncing();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return authorisedUsers().size() == before + 1; }, 30000));
    window->controller().doSignOut(); // "Yes" to "Cancel print process"
    settle();

    EXPECT_EQ(authorisedUsers().size(), before + 1);
    // The queued job is told cancelled by its document's name.
    EXPECT_TRUE(notifications().contains(
        "Print canceled|Your print job \u201cQuarterly Report \u00e9t\u00e9\u201d is canceled"))
        << notifications().join('\n').toStdString();
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());
    poll();
    EXPECT_EQ(countdown(), "hidden");
    advance(600);
    nextPersonSignsInAndStays();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers().mid(before + 1), QStringList{"carol@school.edu"});
}

// A sign-in's first job signs the student in; its second fails at the service. That job stays
// the student's, failed, for the retry; it neither waits unheld nor keeps the lab session alive.
TEST_F(LabSession, AFailedLaterJobOfACompletedSignInDoesNotKeepTheSessionAlive) {
    print(QStringLiteral("first.ps"));
    print(QStringLiteral("second.ps"));
    poll();
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonArray{QJsonObject{{"mode", "good"}, {"fileId", 4242}},
                                QJsonObject{{"mode", "fault"}}});
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    settle();
    ASSERT_EQ(authorisedUsers().size(), 2);
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());
    const std::vector<FileDetail> failed = DatabaseController().getFailedTrackingDetailsId();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().user_id, userIdOf(QStringLiteral("bob@school.edu")));
    // The completed job's upload is recorded here, so the session is idle.
    for (const FileDetail& row :
         DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("Y"))) {
        if (row.file_status == QLatin1String("PROCESSING")) {
            DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), row.uuid,
                                                      QStringLiteral("100"));
        }
    }

    QStringList warnings;
    letTimeOutWarningsRunOut(warnings);
    advance(120);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
}

// A personal computer whose credentials were restored without a user id: a job that fails is
// the restored account's. After that student signs out, another student signs in on the same
// desktop account; neither his sign-in nor his retry prints her document on his account.
TEST_F(LabSession, OnAPersonalComputerAJobWithoutAUserIdStaysItsStudents) {
    writePreferences({});
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("pw 1"));
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
    print(QStringLiteral("anns.ps"));
    poll();
    settle();
    ASSERT_EQ(authorisedUsers(), QStringList{"ann@school.edu"});
    ASSERT_EQ(DatabaseController().getUnownedUnuploadedDetails().size(), 1u);

    window->controller().doSignOut();
    ASSERT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    answerGood(5001);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    window->controller().syncing();
    settle();
    pollWhileTheRetryComesDue();

    EXPECT_EQ(UserDefaults::string("usernameSession"), "bob@school.edu");
    EXPECT_EQ(authorisedUsers(), (QStringList{"ann@school.edu", "bob@school.edu"}));
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    ASSERT_EQ(DatabaseController().getUnownedUnuploadedDetails().size(), 1u);
}

// A signed-in student's jobs whose authorisation fails with a fault are told once each, naming
// the document, and are final: the retries of unfinished jobs send them no more. "Login Failed"
// is said for a sign-in only.
TEST_F(LabSession, AFailedAuthorisationOfASignedInStudentsJobIsToldOncePerJob) {
    writePreferences({});
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("pw 1"));
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
    print(QStringLiteral("first.ps"));
    print(QStringLiteral("second.ps"));
    poll();
    settle();
    for (int retry = 0; retry < 2; ++retry) {
        window->controller().syncing();
        settle();
    }
    ASSERT_EQ(authorisedUsers().size(), 2);
    const QStringList told = notifications();
    EXPECT_FALSE(told.join('\n').contains("Login Failed")) << told.join('\n').toStdString();
    QStringList jobFailures;
    for (const QString& line : told) {
        if (line.startsWith(QStringLiteral("Print job not sent|"))) {
            jobFailures << line;
        }
    }
    EXPECT_EQ(jobFailures.size(), 2) << told.join('\n').toStdString();
    for (const QString& line : jobFailures) {
        EXPECT_TRUE(line.contains(QStringLiteral("the print service reported an error")))
            << line.toStdString();
    }
}

// A signed-in student's job is refused by the service: her password changed during the
// session. The refusal ends her session as a sign-out does (a session of its own for the next
// sign-in, no user id or session token left). The job stays hers, failed and told once by
// name: the next student's sign-in and retry, a guest or the lab hold neither print it on
// another account nor cancel it, and her own next sign-in sends it.
void LabSession::refuseASignedInStudentsJob(bool lab) {
    if (!lab) {
        writePreferences({});
    }
    answerGood(4242);
    signIn(QStringLiteral("ann"), QStringLiteral("pw 1"));
    ASSERT_EQ(UserDefaults::string("usernameSession"), "ann@school.edu");
    const SignInSession::Generation annsSession = SignInSession::current();
    const qsizetype notificationsBefore = notifications().size();
    const qsizetype requestsBefore = authorisedUsers().size();

    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    const QString path = print(QStringLiteral("field-trip.ps"));
    poll();
    settle();

    for (const char* key :
         {"usernameSession", "passwordSession", "userIdSession", "signInSessionToken"}) {
        EXPECT_FALSE(UserDefaults::contains(QString::fromLatin1(key))) << key;
    }
    EXPECT_NE(SignInSession::current(), annsSession);
    QStringList told;
    for (const QString& line : notifications().mid(notificationsBefore)) {
        if (line.startsWith(QStringLiteral("Print job not sent|"))) {
            told << line;
        }
    }
    EXPECT_EQ(told.size(), 1) << notifications().join('\n').toStdString();
    const QString ann = userIdOf(QStringLiteral("ann@school.edu"));
    std::optional<FileDetail> row;
    for (const FileDetail& candidate :
         DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("Y"))) {
        if (candidate.file_path == path) {
            row = candidate;
        }
    }
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->file_status, "FAILED");
    EXPECT_EQ(row->user_id, ann);
    const std::optional<JobOwner> owner = DatabaseController().fetchJobOwner(row->uuid);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->kind(), JobOwner::Kind::Account);
    EXPECT_EQ(owner->userName(), "ann@school.edu");

    // Nobody signs in for longer than the hold: nothing is held or cancelled.
    poll();
    advance(61);
    poll();
    EXPECT_EQ(countdown(), "hidden");
    EXPECT_TRUE(QFile::exists(path));

    // The next student signs in and stays: nothing of hers goes on his account.
    nextPersonSignsInAndStays();
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers().mid(requestsBefore),
              (QStringList{"ann@school.edu", "carol@school.edu"}));
    window->controller().doSignOut();
    settle();

    // Her own next sign-in sends it, on her account.
    answerGood(4343);
    signIn(QStringLiteral("ann"), QStringLiteral("pw 1 new"));
    pollWhileTheRetryComesDue();
    // (The recorded upload never completes the job, so the retry may send it more than once.)
    EXPECT_FALSE(upload->compressed.isEmpty());
    for (const QString& compressed : upload->compressed) {
        EXPECT_EQ(compressed, path + "#1");
    }
    EXPECT_EQ(authorisedUsers().last(), "ann@school.edu");
}

TEST_F(LabSession, ARefusedJobOfASignedInLabStudentStaysHers) {
    refuseASignedInStudentsJob(true);
}

TEST_F(LabSession, ARefusedJobOfAStudentOnHerOwnComputerStaysHers) {
    refuseASignedInStudentsJob(false);
}

namespace {

// The earlier runs of the client the kill tests below kill. Each runs only as such a run.
class EarlierRunOfTheClient : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EarlierRun::isThisProcess()) {
            GTEST_SKIP() << "runs only as the earlier run of a kill test";
        }
        Clock::setNowForTesting(EarlierRun::clock());
        recorders.install();
        Alerts::setAnswerer([](const Alert& alert) {
            if (alert.messageText == QLatin1String("Cancel print process")) {
                // Seen from outside: the student has answered "Yes".
                QFile answered(answeredFile());
                EXPECT_TRUE(answered.open(QIODevice::WriteOnly));
            }
            return 0;
        });
        LoginController::setSleeper([](int) {});
        window = std::make_unique<LoginWindow>();
        window->window().show();
    }
    static void readyToAuthorise() {
        BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
        BundleConfig::shared().maxTriesForUploading.set(QStringLiteral("3"));
        BundleConfig::shared().timeDelayForRetriesInSec.set(QStringLiteral("0"));
    }
    static void runUntilKilled() {
        RunLoop::spinUntil([] { return false; }, 600000);
    }

public:
    static QString answeredFile() { return QDir::homePath() + QStringLiteral("/answered-yes"); }
    static QString signOutNowFile() { return QDir::homePath() + QStringLiteral("/sign-out-now"); }

protected:
    ClientRecorders recorders;
    std::unique_ptr<LoginWindow> window;
};

} // namespace

TEST_F(EarlierRunOfTheClient, SignsInWhileADocumentIsHeld) {
    LabPrinting::poll(window->controller());
    readyToAuthorise();
    auto* userField = qobject_cast<QLineEdit*>(window->outlet("username"));
    auto* passwordField = qobject_cast<QLineEdit*>(window->outlet("password"));
    QTest::keyClicks(userField, QStringLiteral("bob"));
    QTest::keyClicks(passwordField, QStringLiteral("pw 2"));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(window->outlet("SignBut")), Qt::LeftButton);
    runUntilKilled();
}

TEST_F(EarlierRunOfTheClient, SignsOutWhileItsJobsAreAuthorised) {
    readyToAuthorise();
    PollOnItsThread poll(window->controller());
    // The test says when: the first job's generateID has reached the service.
    ASSERT_TRUE(RunLoop::spinUntil([] { return QFile::exists(signOutNowFile()); }, 120000));
    window->controller().doSignOut(); // "Yes" to "Cancel print process"
    runUntilKilled();
}

TEST_F(EarlierRunOfTheClient, EndsAHeldDocumentsHold) {
    LabPrinting::poll(window->controller());
    window->controller().cancelTimer(); // the hold's end deletes the held document
    runUntilKilled();
}

// Lab computer: the hold's end deletes the held document, and the client is killed after the
// delete landed and before its spool file went (its removal refused until then). After the
// restart the file is no new print: no hold shows, the file goes, and the next student signing
// in gets nothing of it.
TEST_F(LabSession, AKillBetweenAHoldsDeleteAndItsFilesRemovalLeavesNoPrint) {
    const QString path = print(QStringLiteral("essay.ps"));
    const QString log = env.root() + QStringLiteral("/earlier.out");
    {
        RemovalsRefused refused(Folders::spoolFolder(GeneralModel::userName()));
        if (!refused.active()) {
            GTEST_SKIP() << "this file system removes files whatever the test asks";
        }
        EarlierRun earlier;
        ASSERT_NO_FATAL_FAILURE(earlier.start(
            QStringLiteral("EarlierRunOfTheClient.EndsAHeldDocumentsHold"), Clock::now(), log));
        // Killed once its log says the delete landed and the file's removal came after it.
        ASSERT_TRUE(EarlierRun::waitUntil(
            [&log] {
                return TestEnvironment::readFile(log).contains("Failed to remove the PS file");
            },
            120000))
            << TestEnvironment::readFile(log).toStdString();
        ASSERT_NO_FATAL_FAILURE(earlier.kill());
    }
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());

    window->controller().applicationDidFinishLaunching();
    window->controller().stopPollThread();
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    settle();
    poll();
    EXPECT_EQ(countdown(), "hidden");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());

    nextPersonSignsInAndStays();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers(), QStringList{"carol@school.edu"});
}

// Lab computer: a document waits in the hold, the student signs in, and the client is killed
// while her generateID is on its way. After the restart the document is held again, visibly,
// and cancelled at the hold's end; the next student, signing in 150 s later, gets nothing of it.
TEST_F(LabSession, AKillDuringALabSignInNeverHandsTheDocumentToTheNextStudent) {
    const QString path = print(QStringLiteral("essay.ps"));
    ASSERT_NO_FATAL_FAILURE(killDuringASignIn());
    answerGood(5001);
    poll();
    EXPECT_EQ(countdown(), "60");
    advance(150);
    EXPECT_EQ(countdown(), "hidden");
    EXPECT_FALSE(QFile::exists(path));

    nextPersonSignsInAndStays();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers(), (QStringList{"bob@school.edu", "carol@school.edu"}));
}

// A student's own computer: four documents are being sent when she signs out and agrees to
// cancel them; the client is killed right after her "Yes". After the restart she is signed out
// and none of the four is sent.
TEST_F(LabSession, AKillRightAfterASignOutDoesNotUndoIt) {
    writePreferences({});
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("pw 1"));
    DatabaseController().insertUserDetailEntry(QStringLiteral("ann@school.edu"));
    UserDefaults::setValue(QStringLiteral("userIdSession"),
                           userIdOf(QStringLiteral("ann@school.edu")));
    for (int i = 1; i <= 4; ++i) {
        print(QStringLiteral("document-%1.ps").arg(i));
    }
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4343}, {"delay", 300}});
    EarlierRun earlier;
    ASSERT_NO_FATAL_FAILURE(
        earlier.start(QStringLiteral("EarlierRunOfTheClient.SignsOutWhileItsJobsAreAuthorised"),
                      Clock::now(), env.root() + QStringLiteral("/earlier.out")));
    // The log of the earlier run is its output, read from outside as it grows.
    ASSERT_TRUE(EarlierRun::waitUntil([&] { return authorisedUsers().size() == 1; }, 120000))
        << TestEnvironment::readFile(env.root() + QStringLiteral("/earlier.out")).toStdString();
    ASSERT_TRUE(TestEnvironment::writeFile(EarlierRunOfTheClient::signOutNowFile(), "now"));
    // Killed as soon as its log says it acts on her "Yes".
    const QString log = env.root() + QStringLiteral("/earlier.out");
    ASSERT_TRUE(EarlierRun::waitUntil(
        [&log] { return TestEnvironment::readFile(log).contains("doSignOut: Clear print job"); },
        120000))
        << TestEnvironment::readFile(log).toStdString();
    ASSERT_NO_FATAL_FAILURE(earlier.kill());
    ASSERT_TRUE(QFile::exists(EarlierRunOfTheClient::answeredFile()));

    // The client starts again; the service answers at once now.
    answerGood(5001);
    window->controller().applicationDidFinishLaunching();
    window->controller().stopPollThread();
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    settle();
    pollWhileTheRetryComesDue();
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers(), QStringList{"ann@school.edu"});
}

// A kill while the sign-in typed as "bob" waits for its reply; the client starts again on the
// lab computer.
void LabSession::killDuringASignIn() {
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 4343}, {"delay", 300}});
    EarlierRun earlier;
    ASSERT_NO_FATAL_FAILURE(
        earlier.start(QStringLiteral("EarlierRunOfTheClient.SignsInWhileADocumentIsHeld"),
                      Clock::now(), env.root() + QStringLiteral("/earlier.out")));
    ASSERT_TRUE(EarlierRun::waitUntil([&] { return authorisedUsers().size() == 1; }, 120000))
        << TestEnvironment::readFile(env.root() + QStringLiteral("/earlier.out")).toStdString();
    ASSERT_NO_FATAL_FAILURE(earlier.kill());
    ASSERT_EQ(authorisedUsers(), QStringList{"bob@school.edu"});
    window->controller().applicationDidFinishLaunching();
    window->controller().stopPollThread();
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    settle();
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
}

void LabSession::launchWhileAnotherProcessHoldsTheStore() {
    DatabaseController::setBusyTimeoutMs(100);
    {
        SQLite::Database holder(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                                SQLite::OPEN_READWRITE);
        holder.exec("BEGIN EXCLUSIVE");
        window->controller().applicationDidFinishLaunching();
        window->controller().stopPollThread();
        ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
        holder.exec("ROLLBACK");
    }
    DatabaseController::setBusyTimeoutMs(15000);
}

void LabSession::signInWithinTheHoldOfAKilledSignIn(const QString& name, const QString& password,
                                                    QString& path) {
    path = print(QStringLiteral("essay.ps"));
    ASSERT_NO_FATAL_FAILURE(killDuringASignIn());
    poll();
    EXPECT_EQ(countdown(), "60");
    advance(10);
    answerGood(5001);
    signIn(name, password);
}

// Lab computer: the document of the killed sign-in is held again, for the name that was typed.
// Another student signing in within the hold gets nothing of it, and the hold's end cancels it.
TEST_F(LabSession, AKillDuringALabSignInKeepsTheDocumentFromTheNextStudentWithinTheHold) {
    QString path;
    ASSERT_NO_FATAL_FAILURE(
        signInWithinTheHoldOfAKilledSignIn(QStringLiteral("carol"), QStringLiteral("pw 3"), path));
    pollWhileTheRetryComesDue();
    EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    window->controller().doSignOut();
    settle();
    poll();
    advance(60);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(upload->compressed.isEmpty()) << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(authorisedUsers(), (QStringList{"bob@school.edu", "carol@school.edu"}));
}

// The student whose sign-in was killed signs in again within the hold: it is hers, and sent.
TEST_F(LabSession, AKillDuringALabSignInLeavesTheDocumentToTheSameNameWithinTheHold) {
    QString path;
    ASSERT_NO_FATAL_FAILURE(
        signInWithinTheHoldOfAKilledSignIn(QStringLiteral("bob"), QStringLiteral("pw 2"), path));
    settle();
    EXPECT_EQ(upload->compressed, QStringList{path + "#1"});
    EXPECT_EQ(authorisedUsers(), (QStringList{"bob@school.edu", "bob@school.edu"}));
}

// A student's own computer: the document of the killed sign-in is taken by her next sign-in,
// with the document she prints then; neither stays unsent.
TEST_F(LabSession, AKillDuringASignInOnAStudentsOwnComputerLeavesTheDocumentToHerNextSignIn) {
    writePreferences({});
    const QString path = print(QStringLiteral("essay.ps"));
    ASSERT_NO_FATAL_FAILURE(killDuringASignIn());
    answerGood(5001);
    signIn(QStringLiteral("bob"), QStringLiteral("pw 2"));
    const QString second = print(QStringLiteral("second.ps"));
    poll();
    settle();
    EXPECT_EQ(upload->compressed, (QStringList{path + "#1", second + "#1"}));
    for (const QString& user : authorisedUsers()) {
        EXPECT_EQ(user, "bob@school.edu");
    }
}

// A job that got its file id before the client stopped (a kill, or the end of the desktop
// session) is finished by the next start under the account it was issued to, with nobody
// signed in: a job cut before its upload is uploaded, one whose registration was sent is
// registered and completed, its spool file gone meanwhile, never dropped as a vanished job.
TEST_F(LabSession, AtTheStartAJobWithItsFileIdIsFinishedWithNobodySignedIn) {
    struct Case {
        const char* name;
        JobRoadRecord::Step step;
        qint64 fileId;
        bool spoolFileKept;
    };
    const Case cases[] = {
        {"cut before its upload", JobRoadRecord::Step::Compressed, 4401, true},
        {"its registration sent", JobRoadRecord::Step::RegistrationSent, 4402, false},
    };
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    std::map<qint64, QString> jobs;
    std::map<qint64, QString> paths;
    for (const Case& c : cases) {
        const QString path = print(QStringLiteral("%1.ps").arg(c.fileId));
        const QString uuid = leftByAnEarlierRun(path, c.step, c.fileId);
        ASSERT_FALSE(HasFailure());
        if (!c.spoolFileKept) {
            ASSERT_TRUE(QFile::remove(path));
        }
        jobs[c.fileId] = uuid;
        paths[c.fileId] = path;
    }
    standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});

    window->controller().applicationDidFinishLaunching();
    window->controller().stopPollThread();
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    settle();

    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_TRUE(authorisedUsers().isEmpty());
    EXPECT_EQ(upload->compressed, QStringList{paths[4401] + "#1"});
    QStringList registered;
    for (const QJsonObject& request : standIn.requestsFor(QStringLiteral("finalizeFileUpload"))) {
        registered << field(request, "fileID");
    }
    EXPECT_EQ(registered, QStringList{"4402"});
    const std::optional<FileDetail> row = jobRow(jobs[4402]);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->file_status, "COMPLETED");
    for (const QJsonObject& request : standIn.requestsFor(QStringLiteral("reportError"))) {
        EXPECT_FALSE(field(request, "message").contains(QStringLiteral("abandoned")))
            << field(request, "message").toStdString();
    }
}

// Another process holds the job store while the client starts: the start's rule cannot read
// the unfinished jobs then, and reads them again shortly after, so a job an earlier run left
// under way is finished once the store is free, not left "PROCESSING" until some later start.
TEST_F(LabSession, AJobTheStartCouldNotReadForAHeldStoreIsFinishedOnceTheStoreIsFree) {
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    const QString uuid = leftByAnEarlierRun(print(QStringLiteral("4501.ps")),
                                            JobRoadRecord::Step::RegistrationSent, 4501);
    ASSERT_FALSE(HasFailure());
    standIn.setReply(QStringLiteral("finalizeFileUpload"), QJsonObject{{"mode", "good"}});

    ASSERT_NO_FATAL_FAILURE(launchWhileAnotherProcessHoldsTheStore());
    ASSERT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
    advance(15);
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    settle();

    const std::optional<FileDetail> row = jobRow(uuid);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->file_status, "COMPLETED");
    QStringList registered;
    for (const QJsonObject& request : standIn.requestsFor(QStringLiteral("finalizeFileUpload"))) {
        registered << field(request, "fileID");
    }
    EXPECT_EQ(registered, QStringList{"4501"});
}

// The start's rule applied again after a held store leaves a job a road has taken since alone:
// a lab student's job of an earlier session, which the rule would put back to wait for her
// name, stays with the road that runs it.
TEST_F(LabSession, TheStartsRuleAppliedAgainLeavesAJobARoadTookMeanwhile) {
    const QString uuid =
        leftByAnEarlierRun(print(QStringLiteral("4601.ps")), JobRoadRecord::Step::None, 0);
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(launchWhileAnotherProcessHoldsTheStore());
    std::atomic<bool> running{false};
    std::atomic<bool> release{false};
    const PipelineExecutor::TicketPtr road = PipelineExecutor::shared().submitJob(
        uuid, jobRow(uuid)->file_path, QStringLiteral("test"), [&] {
            running = true;
            RunLoop::spinUntil([&] { return release.load(); }, 60000);
        });
    ASSERT_TRUE(RunLoop::spinUntil([&] { return running.load(); }, 60000));
    LogCapture log;
    advance(15);
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    ASSERT_TRUE(log.text().contains(QStringLiteral("JobStartRule:: apply: ends")))
        << "the rule was not applied again";
    const std::optional<FileDetail> row = jobRow(uuid);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->status_in, "Y");
    const std::optional<JobOwner> owner = DatabaseController().fetchJobOwner(uuid);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->kind(), JobOwner::Kind::Account);
    release = true;
    ASSERT_TRUE(road->wait(60000));
}

// No store file holds a student's password, in the clear or in its stored form, once the
// session ends: by the sign-out or by the time-out. Her failed job is kept for her all the same.
TEST_F(LabSession, NoStoreFileHoldsThePasswordOnceTheSessionEnded) {
    for (const bool timeOut : {false, true}) {
        SCOPED_TRACE(timeOut ? "time-out" : "sign-out");
        const QString password =
            timeOut ? QStringLiteral("Tide-Pool-81") : QStringLiteral("Maple-7");
        answerGood(4242);
        signIn(QStringLiteral("bob"), password);
        ASSERT_EQ(UserDefaults::string("usernameSession"), "bob@school.edu");
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "fault"}});
        print(timeOut ? QStringLiteral("late.ps") : QStringLiteral("early.ps"));
        poll();
        settle();
        if (timeOut) {
            QStringList warnings;
            letTimeOutWarningsRunOut(warnings);
            advance(120);
            ASSERT_EQ(warnings.size(), 1);
        } else {
            window->controller().doSignOut();
            settle();
        }
        ASSERT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
        const QByteArray files = storeFiles();
        ASSERT_FALSE(files.isEmpty());
        EXPECT_FALSE(files.contains(password.toUtf8()));
        EXPECT_FALSE(files.contains(StoredPassword::encryptedText(password).toUtf8()));
        bool kept = false;
        for (const FileDetail& row :
             DatabaseController().fetchFileDetailsWithStatusIn(QStringLiteral("Y"))) {
            kept = kept || row.file_status == QLatin1String("FAILED");
        }
        EXPECT_TRUE(kept);
    }
}

// A document waits kept for bob (the start's table kept it for the name a killed sign-in typed,
// or a reopened document of his). bob's own sign-in fails (a wrong password, or the service
// failing): the document goes back kept for bob, as it waited before, never for anyone. A
// guest and carol's sign-in within the hold never print it.
TEST_F(LabSession, AFailedSignInOfTheNameAJobIsKeptForKeepsItForThatName) {
    const struct {
        const char* name;
        QJsonObject reply;
    } cases[] = {
        {"a wrong password", QJsonObject{{"mode", "refused"}}},
        {"the service fails", QJsonObject{{"mode", "status"}, {"status", 500}}},
    };
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++job;
        const QString path = print(QStringLiteral("kept%1.ps").arg(job));
        DatabaseController store;
        const QString uuid = store.registerFileDetails(path);
        ASSERT_FALSE(uuid.isEmpty());
        store.returnJobsToWaiting({{uuid, JobOwner::keptFor(QStringLiteral("bob@school.edu"))}});
        poll();
        ASSERT_EQ(countdown(), "60");

        standIn.setReply(QStringLiteral("generateID"), c.reply);
        signIn(QStringLiteral("bob"), QStringLiteral("wrong"));
        ASSERT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
        std::optional<JobOwner> owner = store.fetchJobOwner(uuid);
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->kind(), JobOwner::Kind::Waiting);
        EXPECT_EQ(owner->userName(), "bob@school.edu");
        ASSERT_TRUE(jobRow(uuid).has_value());
        EXPECT_EQ(jobRow(uuid)->status_in, "N");

        advance(5);
        answerGood(5000 + job);
        signIn(QStringLiteral("carol"), QStringLiteral("pw 3"));
        settle();
        EXPECT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
        EXPECT_FALSE(upload->compressed.contains(path + "#1"))
            << upload->compressed.join(' ').toStdString();
        owner = store.fetchJobOwner(uuid);
        ASSERT_TRUE(owner.has_value());
        EXPECT_EQ(owner->userName(), "bob@school.edu");
        // Guest Print takes a waiting job through the same door: it stays shut.
        EXPECT_FALSE(store.takeJob(uuid, JobOwner::guest(SignInSession::current())));
        window->controller().doSignOut();
        settle();
        advance(120);
        poll();
    }
}

// An earlier run left a guest's document under way without a file id; the client starts while
// another process holds the store, carol signs in meanwhile, and the start's rule, applied
// again 15 s after the start, puts the document back for anyone. It is not hers: her next
// print sends only her own document. The first sign-in after her session takes it.
TEST_F(LabSession, AJobForAnyoneIsNeverTakenByTheStudentSignedInWhenTheStartsRuleComesAgain) {
    const QString path = print(QStringLiteral("guests.ps"));
    QString uuid;
    {
        DatabaseController store;
        uuid = store.registerFileDetails(path);
        ASSERT_FALSE(uuid.isEmpty());
        ASSERT_TRUE(store.takeJob(uuid, JobOwner::guest(SignInSession::kNone)));
        setOwnersSession(uuid, QStringLiteral("an-earlier-run-1"));
        store.updateFilePercentage(QStringLiteral("PROCESSING"), uuid, QStringLiteral("50"));
    }
    ASSERT_NO_FATAL_FAILURE(launchWhileAnotherProcessHoldsTheStore());
    advance(5);
    answerGood(5001);
    signIn(QStringLiteral("carol"), QStringLiteral("pw 3"));
    ASSERT_EQ(UserDefaults::string("usernameSession"), "carol@school.edu");
    LogCapture log;
    advance(10);
    ASSERT_TRUE(WindowStoreReads::waitUntilIdle(60000));
    ASSERT_TRUE(log.text().contains(QStringLiteral("JobStartRule:: apply: ends")))
        << "the rule was not applied again";
    ASSERT_EQ(jobRow(uuid)->status_in, "N");

    answerGood(5002);
    const QString carols = print(QStringLiteral("carols.ps"));
    pollWhileTheRetryComesDue();
    EXPECT_EQ(upload->compressed, QStringList{carols + "#1"})
        << upload->compressed.join(' ').toStdString();
    EXPECT_EQ(jobRow(uuid)->status_in, "N");

    // Her session ends (as every sign-out and time-out ends it first): the document is held
    // for the next student, whose sign-in takes it.
    SignInSession::end();
    poll();
    EXPECT_EQ(countdown(), "60");
    advance(10);
    answerGood(5003);
    signIn(QStringLiteral("dave"), QStringLiteral("pw 4"));
    settle();
    EXPECT_TRUE(upload->compressed.contains(path + "#1"))
        << upload->compressed.join(' ').toStdString();
}
