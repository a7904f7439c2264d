/*
 * Tests GzipCompressor end to end. Each test writes a job file into a TestEnvironment folder and
 * compresses it to a target path. It then checks the reported input and output sizes, the gzip
 * magic bytes, and that both GzipCompressor::gunzip and the system gzip tool give back the exact
 * bytes. Failure cases cover a missing source, a folder as source, a missing target folder and a
 * file-size limit that breaks writes part-way; each must leave no target or temporary file and say
 * why in lastErrorText. The multi-thread case compares its output with a single-thread run of the
 * same file, and all round trips need a gzip executable on PATH.
 */
#include "platform/foundation/GzipCompressor.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Builds the same data for a given size on every call, because the seed is fixed at 7. Each pass
// appends a line such as "%%Page: 42 moveto lineto stroke\n" and, about one time in four, one
// random byte. The truncate then cuts the last line so the result is exactly size bytes, and size
// 0 gives an empty array.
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
    // An unreadable file yields an empty array, so later size and content checks fail instead of
    // crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GzipCompressorTest : public ::testing::Test {
protected:
    TestEnvironment env;
    // Joins a name onto this test's root folder, which comes from env.
    QString path(const QString& name) const { return env.root() + QLatin1Char('/') + name; }
};

TEST_F(GzipCompressorTest, StreamsOfEverySizeComeBackWholeAndTheGzipToolReadsThem) {
    // Empty, below one piece, exactly one piece and several pieces.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(1000), qsizetype(256 * 1024), qsizetype(3 * 1024 * 1024 + 17)}) {
        // Labels any failure with the size, since one test runs all four cases.
        SCOPED_TRACE(size);
        const QByteArray data = sample(size);
        ASSERT_TRUE(TestEnvironment::writeFile(path(QStringLiteral("job.ps")), data));
        GzipCompressor compressor;
        compressor.setVerboseLogging(true);
        ASSERT_TRUE(compressor.compressFile(path(QStringLiteral("job.ps")),
                                            path(QStringLiteral("job.prn.zip"))))
            << compressor.lastErrorText().toStdString();
        // A successful run must also leave the error text empty.
        EXPECT_TRUE(compressor.lastErrorText().isEmpty());
        EXPECT_EQ(compressor.lastInputSize(), quint64(size));
        const QByteArray packed = readFile(path(QStringLiteral("job.prn.zip")));
        EXPECT_EQ(compressor.lastOutputSize(), quint64(packed.size()));
        // 18 bytes is the smallest gzip member, a 10-byte header plus an 8-byte CRC32 and length
        // trailer, so even empty input reaches it.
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
        // Bounds the external run at 30 seconds; a timeout fails the assertion.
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
    // The error text must name the source path that could not be read.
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
    // Here the error text must name the target path instead.
    EXPECT_TRUE(compressor.lastErrorText().contains(QStringLiteral("none/out.zip")));
}

// On a timeout or a nonzero exit this returns a marker text, so the failure shows up as a content
// mismatch and not as an abort.
QByteArray systemGunzip(const QByteArray& packed) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
    gzip.write(packed);
    gzip.closeWriteChannel();
    if (!gzip.waitForFinished(60000) || gzip.exitCode() != 0) {
        return QByteArray("gzip failed");
    }
    return gzip.readAllStandardOutput();
}

TEST_F(GzipCompressorTest, BlocksCompressedAtOnceJoinIntoOneMemberThatGunzipReadsBack) {
    constexpr qsizetype block = GzipCompressor::kBlockSize;
    QByteArray noise(3 * block + 5, '\0');
    QRandomGenerator random(11);
    // Fills noise.size()/4 random 32-bit words, so any trailing size%4 bytes stay zero.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte", sample(1)},
        {"one block", sample(block)},
        {"one block and one byte", sample(block + 1)},
        {"a window short of a block", sample(block - 32 * 1024)},
        {"many blocks ending on a boundary", sample(7 * block)},
        {"many blocks", sample(9 * block + 12345)},
        {"incompressible", noise},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TestEnvironment::writeFile(path(QStringLiteral("job.ps")), c.data));
        GzipCompressor compressor;
        compressor.setThreads(4);
        // These are the parallel settings; the run below with setThreads(1) on the same file is
        // the reference.
        compressor.setParallelThreshold(0);
        ASSERT_TRUE(compressor.compressFile(path(QStringLiteral("job.ps")),
                                            path(QStringLiteral("job.prn.zip"))))
            << compressor.lastErrorText().toStdString();
        EXPECT_EQ(compressor.lastInputSize(), quint64(c.data.size()));
        const QByteArray packed = readFile(path(QStringLiteral("job.prn.zip")));
        EXPECT_EQ(compressor.lastOutputSize(), quint64(packed.size()));
        EXPECT_EQ(systemGunzip(packed), c.data);
        bool ok = false;
        EXPECT_EQ(GzipCompressor::gunzip(packed, &ok), c.data);
        EXPECT_TRUE(ok);

        // Against the same file on one thread: the same header, and the cuts cost little.
        GzipCompressor serial;
        serial.setThreads(1);
        ASSERT_TRUE(serial.compressFile(path(QStringLiteral("job.ps")),
                                        path(QStringLiteral("serial.prn.zip"))));
        const QByteArray one = readFile(path(QStringLiteral("serial.prn.zip")));
        // The first 10 bytes are the gzip header, and both runs must write it identically.
        EXPECT_EQ(packed.left(10), one.left(10));
        // Allows the parallel output 1% plus 64 bytes over the serial size; for example, a
        // 100000-byte serial file allows up to 101064 bytes.
        EXPECT_LE(packed.size(), one.size() + one.size() / 100 + 64);
    }
}

TEST_F(GzipCompressorTest, AWriteThatFailsHalfwayLeavesNoFileBehind) {
    // Room for less than half of the compressed job: the writes fail part-way through.
    QByteArray noise(6 * GzipCompressor::kBlockSize, '\0');
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    ASSERT_TRUE(TestEnvironment::writeFile(path(QStringLiteral("job.ps")), noise));
    struct sigaction ignore {};
    struct sigaction previousAction {};
    ignore.sa_handler = SIG_IGN;
    // When SIGXFSZ is ignored, passing RLIMIT_FSIZE makes the write fail with an error instead of
    // killing the test process. The previous action is restored at the end.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Only the soft limit is lowered; the saved limit is restored after the loop.
    small.rlim_cur = 2 * GzipCompressor::kBlockSize;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

    // Both the one-thread and the four-thread paths must clean up after a failed write.
    for (const unsigned threads : {1U, 4U}) {
        SCOPED_TRACE(threads);
        GzipCompressor compressor;
        compressor.setThreads(threads);
        compressor.setParallelThreshold(0);
        EXPECT_FALSE(compressor.compressFile(path(QStringLiteral("job.ps")),
                                             path(QStringLiteral("job.prn.zip"))));
        EXPECT_TRUE(compressor.lastErrorText().contains(QStringLiteral("Cannot write")));
        // The pattern matches the target and any sibling that starts with its name.
        EXPECT_EQ(QDir(env.root()).entryList({QStringLiteral("job.prn.zip*")}, QDir::Files),
                  QStringList());
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
}

TEST(GzipGunzip, RejectsTruncatedAndForeignData) {
    // ok starts true, so the check below proves that gunzip set it to false.
    bool ok = true;
    EXPECT_TRUE(GzipCompressor::gunzip("not gzip at all", &ok).isEmpty());
    EXPECT_FALSE(ok);
    TestEnvironment env;
    const QString source = env.root() + QStringLiteral("/a");
    ASSERT_TRUE(TestEnvironment::writeFile(source, sample(100000)));
    GzipCompressor compressor;
    ASSERT_TRUE(compressor.compressFile(source, source + QStringLiteral(".gz")));
    const QByteArray packed = readFile(source + QStringLiteral(".gz"));
    // Dropping the last 5 bytes cuts into the 8-byte trailer; only ok is checked, and the returned
    // data is ignored.
    GzipCompressor::gunzip(packed.left(packed.size() - 5), &ok);
    EXPECT_FALSE(ok);
}

} // namespace
