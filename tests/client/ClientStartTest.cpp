#include "client/store/DatabaseController.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

const QStringList kConfigurationWords{"PROPERTY_FILE_EXIST", "PROPERTY_FILE_CAN_READ",
                                      "LOCAL_CONFIG_FILE_EXIST", "LOCAL_CONFIG_CAN_READ"};

bool waitForLine(const QString& log, const char* line, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (TestEnvironment::readFile(log).contains(line)) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// The tracking words in the store once it holds `count` of them (or when the time ran out).
QStringList trackingWords(const QString& storeFile, qsizetype count) {
    QDeadlineTimer deadline(30000);
    QStringList words;
    do {
        words.clear();
        try {
            SQLite::Database db(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READONLY,
                                1000);
            SQLite::Statement rows(db, "SELECT file_status FROM FileTracking ORDER BY _pk");
            while (rows.executeStep()) {
                words << QString::fromStdString(rows.getColumn(0).getString());
            }
        } catch (const std::exception&) {
        }
        if (words.size() >= count) {
            break;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return words;
}

// The client program as a user starts it, offscreen.
bool startClient(QProcess& client) {
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(vars);
    client.start(TestEnvironment::binaryFolder() + "/quor-duzidudi", {});
    return client.waitForStarted(10000);
}

} // namespace

TEST(ClientStart, LeavesItsLinesInAPrivateLogFile) {
    TestEnvironment env;
    const QString log = env.applicationSupport() + "/QUOR/Quor.log";
    QProcess client;
    ASSERT_TRUE(startClient(client));

    waitForLine(log, "QuorReadConfig:: readConfig: ends", 30000);
    const QByteArray content = TestEnvironment::readFile(log);
    const QString storeFile = env.applicationSupport() + "/FileTracking.sqlite";
    const QStringList words = trackingWords(storeFile, 4);
    client.kill();
    client.waitForFinished(5000);

    EXPECT_TRUE(content.contains("main:: main Method: starts")) << content.toStdString();
    EXPECT_TRUE(content.contains("ViewNavigation:: clearLogFiles: starts"));
    EXPECT_TRUE(content.contains("Stored the session Value isValid"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // The configuration's steps were recorded in the job store with its three tables.
    ASSERT_TRUE(QFileInfo::exists(storeFile));
    SQLite::Database db(QFile::encodeName(storeFile).toStdString());
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                 "IN ('FileDetail', 'FileTracking', 'UserDetail') ORDER BY name");
    QStringList names;
    while (tables.executeStep()) {
        names << QString::fromStdString(tables.getColumn(0).getString());
    }
    EXPECT_EQ(names, (QStringList{"FileDetail", "FileTracking", "UserDetail"}));
    EXPECT_EQ(words, kConfigurationWords);
}

// Another process holds the job store locked as the client starts: the window's thread never
// waits out the store's busy time-out (15 s a write), and the steps land once the store is free.
TEST(ClientStart, AStoreHeldByAnotherProcessDoesNotHoldUpTheStart) {
    TestEnvironment env;
    const QString log = env.applicationSupport() + "/QUOR/Quor.log";
    const QString storeFile = env.applicationSupport() + "/FileTracking.sqlite";
    ASSERT_TRUE(DatabaseController(storeFile).managedObjectContext());
    SQLite::Database holder(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");

    QProcess client;
    ASSERT_TRUE(startClient(client));
    // Well below the minute the four configuration steps took on the window's thread.
    const bool launched =
        waitForLine(log, "ViewNavigation:: applicationDidFinishLaunching: ends", 30000);
    holder.exec("COMMIT");
    const QStringList words = trackingWords(storeFile, 4);
    client.kill();
    client.waitForFinished(5000);
    EXPECT_TRUE(launched) << TestEnvironment::readFile(log).toStdString();
    EXPECT_EQ(words, kConfigurationWords);
}

// The session's log-out signal while another process holds the job store: nobody is there to
// answer "Quit anyway?", so the client must end on its own.
TEST(ClientStart, ASignalWhileAnotherProcessHoldsTheStoreEndsTheClient) {
    TestEnvironment env;
    const QString log = env.applicationSupport() + "/QUOR/Quor.log";
    const QString storeFile = env.applicationSupport() + "/FileTracking.sqlite";
    ASSERT_TRUE(DatabaseController(storeFile).managedObjectContext());
    QProcess client;
    ASSERT_TRUE(startClient(client));
    ASSERT_TRUE(waitForLine(log, "ViewNavigation:: applicationDidFinishLaunching: ends", 60000))
        << TestEnvironment::readFile(log).toStdString();
    const QStringList startWords = trackingWords(storeFile, 4);
    ASSERT_EQ(startWords, kConfigurationWords);

    SQLite::Database holder(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READWRITE);
    holder.exec("BEGIN EXCLUSIVE");
    ASSERT_EQ(::kill(static_cast<pid_t>(client.processId()), SIGTERM), 0);
    // Generous for a loaded machine; unanswered, the alert kept it running for good.
    const bool ended = client.waitForFinished(60000);
    holder.exec("COMMIT");
    if (!ended) {
        client.kill();
        client.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << TestEnvironment::readFile(log).right(4000).toStdString();
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    const QByteArray content = TestEnvironment::readFile(log);
    EXPECT_TRUE(content.contains("asked to end by a signal; quitting without asking"));
    EXPECT_TRUE(content.contains("ViewNavigation:: applicationWillTerminate: ends"));
}

// A start stopped while another process holds the store: the steps it recorded are written by
// the next start.
TEST(ClientStart, StepsOfAStartStoppedWhileTheStoreWasHeldAreWrittenByTheNextStart) {
    TestEnvironment env;
    const QString log = env.applicationSupport() + "/QUOR/Quor.log";
    const QString storeFile = env.applicationSupport() + "/FileTracking.sqlite";
    ASSERT_TRUE(DatabaseController(storeFile).managedObjectContext());
    {
        SQLite::Database holder(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READWRITE);
        holder.exec("BEGIN EXCLUSIVE");
        QProcess client;
        ASSERT_TRUE(startClient(client));
        ASSERT_TRUE(
            waitForLine(log, "ViewNavigation:: applicationDidFinishLaunching: ends", 60000));
        client.kill();
        ASSERT_TRUE(client.waitForFinished(10000));
        holder.exec("COMMIT");
    }
    EXPECT_TRUE(trackingWords(storeFile, 0).isEmpty());

    QProcess client;
    ASSERT_TRUE(startClient(client));
    const QStringList words = trackingWords(storeFile, 8);
    client.kill();
    client.waitForFinished(5000);
    EXPECT_EQ(words, kConfigurationWords + kConfigurationWords);
}
