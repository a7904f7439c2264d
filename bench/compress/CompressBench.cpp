// bench_compress [megabytes] [rounds]: the client's compressor against `gzip -6` and `pigz -6`
// on one generated PostScript job (200 MB by default), then on as many bytes that do not
// compress (at most 100 MB), the tools and ours in turn each round, then the compressed copy's
// SHA-256 as the client records it. Reports medians, ratios and sizes beside the goals and the
// machine's load; asserts nothing.
#include "BenchSupport.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/WorkerPool.h"
#include "platform/security/FileDigest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool digest(const QString& copy, double compressMs, int rounds);

// Compresses `job` with gzip, ours and pigz in turn for `rounds` rounds and prints the figures.
bool compare(const QTemporaryDir& dir, const QString& job, const char* what, int rounds) {
    const double jobSize = static_cast<double>(QFileInfo(job).size());
    std::printf("compression of %s of %.0f bytes, %u cores, median of %d rounds\n", what, jobSize,
                WorkerPool::availableCores(), rounds);
    const QString ours = dir.filePath(QStringLiteral("ours.prn.zip"));
    const QString gzipOut = dir.filePath(QStringLiteral("gzip.gz"));
    const QString pigzOut = dir.filePath(QStringLiteral("pigz.gz"));
    // Every side reads a page-cached file.
    bench::runTool(QStringLiteral("cat"), {job}, dir.filePath(QStringLiteral("warm")));

    std::vector<bench::Side> sides{
        {"gzip -6",
         [&] {
             return bench::runTool(QStringLiteral("gzip"),
                                   {QStringLiteral("-6"), QStringLiteral("-c"), job}, gzipOut);
         },
         {}},
        {"GzipCompressor",
         [&] {
             GzipCompressor compressor;
             return compressor.compressFile(job, ours);
         },
         {}},
    };
    const bool withPigz = bench::hasTool(QStringLiteral("pigz"));
    if (withPigz) {
        sides.push_back({"pigz -6",
                         [&] {
                             return bench::runTool(
                                 QStringLiteral("pigz"),
                                 {QStringLiteral("-6"), QStringLiteral("-c"), job}, pigzOut);
                         },
                         {}});
    }
    bench::LoadSpan load;
    if (!bench::alternate(sides, rounds, &load)) {
        return false;
    }
    const double gzipMs = bench::median(sides[0].times);
    const double oursMs = bench::median(sides[1].times);
    const double oursSize = static_cast<double>(QFileInfo(ours).size());
    const double gzipSize = static_cast<double>(QFileInfo(gzipOut).size());
    for (const bench::Side& side : sides) {
        std::printf("  %-15s %9.1f ms  %7.1f MB/s\n", side.name, bench::median(side.times),
                    jobSize / 1e6 / (bench::median(side.times) / 1000));
    }
    const double speedUp = gzipMs / oursMs;
    const double sizeRatio = oursSize / gzipSize;
    std::printf("  speed-up over gzip -6: %.2fx (goal >= 2.5x: %s)  [%s]\n", speedUp,
                bench::verdict(speedUp >= 2.5), load.text().constData());
    std::printf("  size: %.0f bytes, %.4f of gzip -6's (goal within 1%%: %s)\n", oursSize,
                sizeRatio, bench::verdict(sizeRatio <= 1.01 && sizeRatio >= 0.99));
    if (withPigz) {
        const double pigzMs = bench::median(sides[2].times);
        std::printf("  time against pigz -6: %.2fx of pigz's (size %.4f of pigz's)  [%s]\n",
                    oursMs / pigzMs, oursSize / static_cast<double>(QFileInfo(pigzOut).size()),
                    load.text().constData());
    } else {
        std::printf("  pigz -6: not installed\n");
    }
    // The system's gunzip reads ours back to the very bytes of the job.
    const bool same = bench::runTool(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("gzip -dc \"$0\" | cmp -s - \"$1\""), ours, job});
    std::printf("  gunzip gives the job back byte for byte: %s\n", same ? "yes" : "NO");
    return digest(ours, oursMs, rounds);
}

// The compressed copy's SHA-256, recorded and checked again before a resumed upload: through
// the crypto library (the client's) and through Qt's portable one, in turn, beside the
// compression's own time.
bool digest(const QString& copy, double compressMs, int rounds) {
    QString ours;
    QString portable;
    std::vector<bench::Side> sides{
        {"FileDigest",
         [&] {
             ours = FileDigest::sha256Hex(copy);
             return !ours.isEmpty();
         },
         {}},
        {"QCryptographicHash",
         [&] {
             QFile file(copy);
             QCryptographicHash hash(QCryptographicHash::Sha256);
             if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
                 return false;
             }
             portable = QString::fromLatin1(hash.result().toHex());
             return true;
         },
         {}},
    };
    bench::LoadSpan load;
    if (!bench::alternate(sides, rounds, &load)) {
        return false;
    }
    const double oursMs = bench::median(sides[0].times);
    const double portableMs = bench::median(sides[1].times);
    std::printf("  SHA-256 of the copy (%.0f bytes): %.1f ms, %.2f of the compression's time; "
                "Qt's portable hash %.1f ms (%.1fx); same digest: %s  [%s]\n",
                static_cast<double>(QFileInfo(copy).size()), oursMs, oursMs / compressMs,
                portableMs, portableMs / oursMs, ours == portable ? "yes" : "NO",
                load.text().constData());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("job.ps"));
    if (!bench::writePostScriptJob(job, megabytes)) {
        std::fprintf(stderr, "cannot write the job\n");
        return 1;
    }
    if (!compare(dir, job, "a generated PostScript job", rounds)) {
        return 1;
    }
    QFile::remove(job);
    // An already compressed job: the compressor must not spend much more than a copy on it.
    const QString noise = dir.filePath(QStringLiteral("noise.bin"));
    if (!bench::writeNoise(noise, std::min<qint64>(megabytes, 100))) {
        std::fprintf(stderr, "cannot write the noise\n");
        return 1;
    }
    return compare(dir, noise, "bytes that do not compress", rounds) ? 0 : 1;
}
