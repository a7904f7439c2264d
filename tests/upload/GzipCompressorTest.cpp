#include "platform/foundation/GzipCompressor.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray sample(qsizetype size) {
    // Text-like data with some noise, so the stream has both long matches and literals.
    QByteArray data;
    data.reserve(size);
    QRandomGenerator random(7);
    while (data.size() < size) {
        data += "%%Page: " + QByteArray::number(random.bounded(1000)) + " moveto lineto stroke\n";
        if (random.bounded(4) == 0) {
            data += char(random.bounded(256));
        }
    }
    data.truncate(size);
    return data;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GzipCompressorTest : public ::testing::Test {
protected:
    TestEnvironment env;
    QString path(const QString& name) const { return env.root() + QLatin1Char('/') + name; }
};

TEST_F(GzipCompressorTest, StreamsOfEverySizeComeBackWholeAndTheGzipToolReadsThem) {
    // Empty, below one piece, exactly one piece and several pieces.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(1000), qsizetype(256 * 1024), qsizetype(3 * 1024 * 1024 + 17)}) {
        SCOPED_TRACE(size);
        const QByteArray data = sample(size);
        ASSERT_TRUE(TestEnvironment::writeFile(path(QStringLiteral("job.ps")), data));
        GzipCompressor compressor;
        compressor.setVerboseLogging(true);
        ASSERT_TRUE(compressor.compressFile(path(QStringLiteral("job.ps")),
                                            path(QStringLiteral("job.prn.zip"))))
            << compressor.lastErrorText().toStdString();
        EXPECT_TRUE(compressor.lastErrorText().isEmpty());
        EXPECT_EQ(compressor.lastInputSize(), quint64(size));
        const QByteArray packed = readFile(path(QStringLiteral("job.prn.zip")));
        EXPECT_EQ(compressor.lastOutputSize(), quint64(packed.size()));
        ASSERT_GE(packed.size(), 18);
        EXPECT_EQ(quint8(packed[0]), 0x1f);
        EXPECT_EQ(quint8(packed[1]), 0x8b);
        bool ok = false;
        EXPECT_EQ(GzipCompressor::gunzip(packed, &ok), data);
        EXPECT_TRUE(ok);

        QProcess gzip;
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
        gzip.write(packed);
        gzip.closeWriteChannel();
        ASSERT_TRUE(gzip.waitForFinished(30000));
        EXPECT_EQ(gzip.exitCode(), 0);
        EXPECT_EQ(gzip.readAllStandardOutput(), data);
        // No temporary file is left beside the target.
        EXPECT_EQ(QDir(env.root()).entryList({QStringLiteral("job.prn.zip.*")}, QDir::Files),
                  QStringList());
    }
}

TEST_F(GzipCompressorTest, FailuresLeaveNoTargetAndSayWhy) {
    GzipCompressor compressor;
    EXPECT_FALSE(compressor.compressFile(path(QStringLiteral("missing.ps")),
                                         path(QStringLiteral("out.zip"))));
    EXPECT_TRUE(compressor.lastErrorText().contains(QStringLiteral("missing.ps")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip"))));

    // A folder is no job file.
    QDir().mkpath(path(QStringLiteral("folder")));
    EXPECT_FALSE(
        compressor.compressFile(path(QStringLiteral("folder")), path(QStringLiteral("out.zip"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.zip"))));

    // The target folder does not exist.
    ASSERT_TRUE(TestEnvironment::writeFile(path(QStringLiteral("job.ps")), "data"));
    EXPECT_FALSE(compressor.compressFile(path(QStringLiteral("job.ps")),
                                         path(QStringLiteral("none/out.zip"))));
    EXPECT_TRUE(compressor.lastErrorText().contains(QStringLiteral("none/out.zip")));
}

TEST(GzipGunzip, RejectsTruncatedAndForeignData) {
    bool ok = true;
    EXPECT_TRUE(GzipCompressor::gunzip("not gzip at all", &ok).isEmpty());
    EXPECT_FALSE(ok);
    TestEnvironment env;
    const QString source = env.root() + QStringLiteral("/a");
    ASSERT_TRUE(TestEnvironment::writeFile(source, sample(100000)));
    GzipCompressor compressor;
    ASSERT_TRUE(compressor.compressFile(source, source + QStringLiteral(".gz")));
    const QByteArray packed = readFile(source + QStringLiteral(".gz"));
    GzipCompressor::gunzip(packed.left(packed.size() - 5), &ok);
    EXPECT_FALSE(ok);
}

} // namespace
