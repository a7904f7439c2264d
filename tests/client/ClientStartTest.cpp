#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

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
}
