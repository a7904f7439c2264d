#include "client/app/MailController.h"
#include "client/service/AnalyticsHit.h"
#include "mail/MailDraft.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/MailComposer.h"
#include "support/ClientRecorders.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>

#include "support/LogCapture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const QByteArray kLog = "2026-12-13 09:40:00 PanelController:: refresh: starts\n";
// What a job store held while a job was uploaded: its release code and the session label of
// the sign-in it belongs to. Neither may leave the computer.
const QString kReleaseCode = QStringLiteral("RC-73115");
const QString kSessionLabel = QStringLiteral("run-5f1e9a-3");

// A job store as the client keeps one, with one job under way.
void writeStore(const QString& path) {
    SQLite::Database db(QFile::encodeName(path).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE FileDetail (uuid TEXT, file_name TEXT, release_code TEXT);"
            "CREATE TABLE JobRoad (uuid TEXT PRIMARY KEY, step TEXT, release_code TEXT);"
            "CREATE TABLE JobOwner (uuid TEXT PRIMARY KEY, kind TEXT, user_name TEXT, "
            "user_id TEXT, session TEXT, update_dt TEXT)");
    const std::string code = kReleaseCode.toStdString();
    db.exec("INSERT INTO FileDetail VALUES ('u-1', 'essay.pdf', '" + code + "')");
    db.exec("INSERT INTO JobRoad VALUES ('u-1', 'Uploaded', '" + code + "')");
    db.exec("INSERT INTO JobOwner VALUES ('u-1', 'ACCOUNT', 'ann@school.edu', '12', '" +
            kSessionLabel.toStdString() + "', '2026-12-13 09:40:00')");
}

// The mailed store: the job and its account are there for support; its release code and
// session label are nowhere in the file's bytes.
void expectScrubbedStore(const QByteArray& mailed) {
    EXPECT_FALSE(mailed.contains(kReleaseCode.toUtf8()));
    EXPECT_FALSE(mailed.contains(kSessionLabel.toUtf8()));
    QTemporaryDir unpacked;
    const QString copy = unpacked.path() + QStringLiteral("/FileTracking.sqlite");
    ASSERT_TRUE(TestEnvironment::writeFile(copy, mailed));
    SQLite::Database db(QFile::encodeName(copy).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT file_name FROM FileDetail").getString(), "essay.pdf");
    EXPECT_EQ(db.execAndGet("SELECT step FROM JobRoad").getString(), "Uploaded");
    EXPECT_EQ(db.execAndGet("SELECT user_name FROM JobOwner").getString(), "ann@school.edu");
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM FileDetail WHERE release_code IS NULL").getInt(),
              1);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM JobOwner WHERE session IS NULL").getInt(), 1);
}
const QString kContent =
    QStringLiteral("Team,\n    Please check the attachment to resolve my issue ");

class ClientMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(collector.isRunning()) << collector.error().toStdString();
        UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector.address());
        Alerts::setRecorder([this](const Alert& alert) { alerts.append(alert); });
        Alerts::setAnswerer([](const Alert&) { return 0; });
        MailComposer::setLauncherForTesting(
            [this](const QString&, const QStringList& arguments, QString* error) {
                launches.append(arguments);
                if (!launchError.isEmpty()) {
                    *error = launchError;
                    return false;
                }
                return true;
            });
        TestEnvironment::writeFile(Folders::clientLogFile(), kLog);
        QDir().mkpath(QFileInfo(Folders::jobStoreFile()).absolutePath());
        writeStore(Folders::jobStoreFile());
    }
    void TearDown() override {
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
        MailComposer::setLauncherForTesting({});
        MailController::setDeleteDelayForTesting(-1);
        UserDefaults::remove(AnalyticsHit::collectorAddressKey());
        UserDefaults::remove(QStringLiteral("usernameSession"));
        UserDefaults::remove(QStringLiteral("passwordSession"));
    }

    static QString staging() { return Folders::clientMailStagingFolder(); }

    static bool waitUntilGone(const QString& path) {
        QDeadlineTimer deadline(10000);
        while (QFileInfo::exists(path) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return !QFileInfo::exists(path);
    }

    static QByteArray gunzip(const QByteArray& data) {
        bool ok = false;
        const QByteArray plain = GzipCompressor::gunzip(data, &ok);
        EXPECT_TRUE(ok);
        return plain;
    }

    TestEnvironment env;
    AnalyticsCollectorPeer collector;
    QList<Alert> alerts;
    QList<QStringList> launches;
    QString launchError;
};

} // namespace

TEST_F(ClientMailTest, DraftCarriesTheGzippedLogAndStoreToSupportAndTheFolderGoesAfterTheDelay) {
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("Secret-Pa55"));
    MailController::setDeleteDelayForTesting(300);

    MailController controller;
    controller.sendMailwithLog("ann@school.edu", "4242", "60", "", "");

    EXPECT_EQ(controller.quordirectory, Folders::documents() + QStringLiteral("/QUOR"));
    // Only the archives stay staged until the removal.
    EXPECT_EQ(QDir(staging()).entryList(QDir::Files, QDir::Name),
              (QStringList{"FileTracking.sqlite.gz", "quor.log.gz"}));

    const MailDraft draft = MailDraft::readFile(controller.draftPath());
    ASSERT_TRUE(draft.valid) << controller.draftPath().toStdString();
    EXPECT_TRUE(controller.draftPath().startsWith(Folders::clientFolder() + "/Drafts/"));
    EXPECT_EQ(draft.headers.value("to"), "support@quor.example");
    EXPECT_EQ(draft.headers.value("from"), "ann@school.edu");
    EXPECT_EQ(draft.headers.value("subject"),
              "ann@school.edu sent configuration information and logs");
    EXPECT_EQ(draft.text, kContent);
    ASSERT_EQ(draft.attachments.size(), 2);
    EXPECT_EQ(draft.attachments[0].fileName, QStringLiteral("quor.log.gz"));
    EXPECT_EQ(draft.attachments[1].fileName, QStringLiteral("FileTracking.sqlite.gz"));
    EXPECT_EQ(gunzip(draft.attachments[0].data), kLog);
    // The store as the support archive carries it, not byte for byte.
    expectScrubbedStore(gunzip(draft.attachments[1].data));
    // The user's own store keeps what the copy left out.
    EXPECT_TRUE(TestEnvironment::readFile(Folders::jobStoreFile()).contains(kReleaseCode.toUtf8()));
    // The user's stored password travels nowhere in the mail.
    EXPECT_FALSE(draft.raw.contains("Secret-Pa55"));
    ASSERT_EQ(launches.size(), 1);
    EXPECT_FALSE(launches[0].join('\n').contains(QStringLiteral("Secret-Pa55")));
    EXPECT_EQ(launches[0].count(QStringLiteral("--attach")), 2);
    EXPECT_EQ(launches[0].last(), QStringLiteral("mailto:support@quor.example"));
    EXPECT_TRUE(alerts.isEmpty());

    EXPECT_EQ(controller.logoutreport, QStringLiteral("ann@school.edu has drafted crash reported"));
    EXPECT_EQ(ClientRecorders::analytics(collector, QStringLiteral("event"), 1),
              QStringList{"Submit Report Process|ann@school.edu has drafted crash reported|"
                          "Submit Report screen"});

    // The originals stay; the staging folder goes, the draft stays.
    EXPECT_EQ(TestEnvironment::readFile(Folders::clientLogFile()), kLog);
    EXPECT_TRUE(waitUntilGone(staging()));
    EXPECT_TRUE(QFileInfo::exists(controller.draftPath()));
}

// A mail program may read the attachments only when the user sends the mail, long after the
// staging folder is gone: the files it was handed live with the draft, private to the user.
TEST_F(ClientMailTest, TheFilesHandedToTheMailProgramOutliveTheStagingFolder) {
    MailController::setDeleteDelayForTesting(0);
    MailController controller;
    controller.sendMailwithLog("", "0", "60", "", "");
    ASSERT_EQ(launches.size(), 1);
    const QStringList attached = MailDraft::attachedPaths(launches[0]);
    ASSERT_EQ(attached.size(), 2);

    // The removal's timer fires at once; nothing waits for the real delay.
    ASSERT_TRUE(waitUntilGone(staging()));
    const QString keptFolder = controller.draftPath().chopped(4);
    EXPECT_EQ(QFileInfo(attached[0]).absolutePath(), keptFolder);
    EXPECT_EQ(QFileInfo(attached[0]).fileName(), QStringLiteral("quor.log.gz"));
    EXPECT_EQ(QFileInfo(attached[1]).fileName(), QStringLiteral("FileTracking.sqlite.gz"));
    EXPECT_EQ(gunzip(TestEnvironment::readFile(attached[0])), kLog);
    expectScrubbedStore(gunzip(TestEnvironment::readFile(attached[1])));
    EXPECT_TRUE(MailDraft::ownerOnly(keptFolder));
    for (const QString& path : attached) {
        EXPECT_TRUE(MailDraft::ownerOnly(path)) << path.toStdString();
    }
}

TEST_F(ClientMailTest, WithoutAStoredUserNameTheMailHasTheGeneralSubjectAndNoSender) {
    MailController controller;
    controller.sendMailwithLog("", "0", "60", "", "");

    const MailDraft draft = MailDraft::readFile(controller.draftPath());
    ASSERT_TRUE(draft.valid);
    EXPECT_EQ(draft.headers.value("subject"), "Added configuration information and logs");
    EXPECT_FALSE(draft.headers.contains("from"));
    EXPECT_EQ(draft.attachments.size(), 2);
    // Kept for the default 15 s; removal on request.
    EXPECT_TRUE(QFileInfo::exists(staging()));
    MailController::deleteQuorDirectory();
    EXPECT_FALSE(QFileInfo::exists(staging()));
}

TEST_F(ClientMailTest, ASecondRequestUsesTheCopiesAlreadyStaged) {
    // A copy left by an earlier request that stopped half-way.
    TestEnvironment::writeFile(staging() + QStringLiteral("/quor.log"), "staged earlier\n");
    MailController::setDeleteDelayForTesting(60000);

    MailController controller;
    controller.sendMailwithLog("", "0", "60", "", "");
    const MailDraft draft = MailDraft::readFile(controller.draftPath());
    ASSERT_EQ(draft.attachments.size(), 2);
    EXPECT_EQ(gunzip(draft.attachments[0].data), QByteArray("staged earlier\n"));
    expectScrubbedStore(gunzip(draft.attachments[1].data));

    // Another request while the folder is still there drafts a full mail again.
    MailController again;
    again.sendMailwithLog("", "0", "60", "", "");
    const MailDraft second = MailDraft::readFile(again.draftPath());
    ASSERT_EQ(second.attachments.size(), 2);
    EXPECT_EQ(gunzip(second.attachments[0].data), kLog);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ClientMailTest, AStagingFolderThatCannotBeMadeIsLoggedAndReportedAsAnError) {
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
    TestEnvironment::writeFile(staging(), "a file in the way");

    LogCapture log;
    MailController controller;
    controller.sendMailwithLog("", "0", "60", "", "");

    EXPECT_TRUE(log.text().contains(QStringLiteral("Error: Create folder failed ") + staging()));
    ASSERT_FALSE(alerts.isEmpty());
    EXPECT_EQ(alerts[0].messageText, QStringLiteral("Error"));
    EXPECT_TRUE(alerts[0].informativeText.contains(QStringLiteral("quor.log.gz")))
        << alerts[0].informativeText.toStdString();
    // No analytics event for a mail that lacks its attachments.
    EXPECT_TRUE(controller.logoutreport.isEmpty());
    // The file in the way is left alone by the removal.
    EXPECT_EQ(TestEnvironment::readFile(staging()), QByteArray("a file in the way"));
}

// With no mail program the draft is the user's way to send the mail: the alert says where it
// is, and its folder is offered to the desktop. Whether a file manager shows it is not known,
// so the alert does not claim it (here the desktop takes nothing).
TEST_F(ClientMailTest, WithoutAMailProgramTheUserIsToldWhereTheDraftIs) {
    launchError = QStringLiteral("No mail program is set up on this computer.");
    QList<QUrl> opened;
    UrlOpener::setOpener([&](const QUrl& url) {
        opened << url;
        return false;
    });
    MailController controller;
    controller.sendMailwithLog("", "0", "60", "", "");
    UrlOpener::setOpener({});

    ASSERT_FALSE(controller.draftPath().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(controller.draftPath()));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].messageText, QStringLiteral("The support mail is saved as a draft"));
    EXPECT_TRUE(alerts[0].informativeText.contains(controller.draftPath()))
        << alerts[0].informativeText.toStdString();
    EXPECT_FALSE(alerts[0].informativeText.contains(QStringLiteral("Open the mail client")));
    EXPECT_FALSE(alerts[0].informativeText.contains(QStringLiteral("opens")))
        << alerts[0].informativeText.toStdString();
    EXPECT_TRUE(alerts[0].informativeText.contains(QStringLiteral("support@quor.example")));
    // The draft carries the attachments itself; no copies are kept for a mail program.
    EXPECT_FALSE(QFileInfo::exists(controller.draftPath().chopped(4)));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QFileInfo(controller.draftPath()).absolutePath()));
}

TEST(ClientMailController, TerminatesAtOnce) {
    MailController controller;
    controller.awakeFromNib();
    EXPECT_TRUE(controller.applicationShouldTerminate());
}
