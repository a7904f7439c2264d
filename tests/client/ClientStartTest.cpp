#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(ClientStart, LeavesItsLinesInAPrivateLogFile) {
    TestEnvironment env;
    const QString log = env.applicationSupport() + "/QUOR/Quor.log";
    QProcess client;
    QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
    vars.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(vars);
    client.start(TestEnvironment::binaryFolder() + "/quor-duzidudi", {});
    ASSERT_TRUE(client.waitForStarted(10000));

    QDeadlineTimer deadline(30000);
    QByteArray content;
    while (!deadline.hasExpired()) {
        content = TestEnvironment::readFile(log);
        if (content.contains("QuorReadConfig:: readConfig: ends")) {
            break;
        }
        QThread::msleep(50);
    }
    client.kill();
    client.waitForFinished(5000);

    EXPECT_TRUE(content.contains("main:: main Method: starts")) << content.toStdString();
    EXPECT_TRUE(content.contains("ViewNavigation:: clearLogFiles: starts"));
    EXPECT_TRUE(content.contains("Stored the session Value isValid"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // The configuration's steps were recorded in the job store with its three tables.
    const QString storeFile = env.applicationSupport() + "/FileTracking.sqlite";
    ASSERT_TRUE(QFileInfo::exists(storeFile));
    SQLite::Database db(QFile::encodeName(storeFile).toStdString());
    SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                 "IN ('FileDetail', 'FileTracking', 'UserDetail') ORDER BY name");
    QStringList names;
    while (tables.executeStep()) {
        names << QString::fromStdString(tables.getColumn(0).getString());
    }
    EXPECT_EQ(names, (QStringList{"FileDetail", "FileTracking", "UserDetail"}));
    SQLite::Statement rows(db, "SELECT file_status FROM FileTracking ORDER BY _pk");
    QStringList words;
    while (rows.executeStep()) {
        words << QString::fromStdString(rows.getColumn(0).getString());
    }
    EXPECT_EQ(words, (QStringList{"PROPERTY_FILE_EXIST", "PROPERTY_FILE_CAN_READ",
                                  "LOCAL_CONFIG_FILE_EXIST", "LOCAL_CONFIG_CAN_READ"}));
}
