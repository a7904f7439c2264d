#include "peers/SshdFixture.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// What `make run` does, as a test: scripts/demo starts the peers, prints a document through
// ZEPPS into the spool folder, lets the client take it all the way and reports the outcome.
TEST(EndToEnd, APrintedDocumentIsUploadedRegisteredAndCompletedWithItsReleaseCode) {
    QString why;
    if (!SshdFixture::canRun(&why)) {
        GTEST_SKIP() << why.toStdString();
    }
    QProcess demo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUOR_DEMO_SECONDS"), QStringLiteral("90"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral(QUOR_TEST_SOURCE_DIR "/../scripts/demo"),
               {QStringLiteral(QUOR_TEST_BINARY_DIR)});
    ASSERT_TRUE(demo.waitForStarted(10000));
    ASSERT_TRUE(demo.waitForFinished(240000));
    const QString output = QString::fromUtf8(demo.readAll());
    EXPECT_EQ(demo.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("demo: job state:      COMPLETED")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("the gzip of the spool file: True")));
    EXPECT_TRUE(output.contains(
        QStringLiteral("generateID 1, finalizePSFileUpload 1, finalizeFileUpload 1")));
    EXPECT_TRUE(output.contains(QStringLiteral("demo: release code:   RC")));
    EXPECT_TRUE(output.contains(QStringLiteral(".prn.zip")));
}
