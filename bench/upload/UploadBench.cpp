// bench_upload [megabytes] [runs]: the client's gzip compressor against `gzip -6`, and its SFTP
// upload (one whole session: connect, host-key check, login, upload) against OpenSSH's `sftp`
// doing the same, on the same generated print job. Best wall time of the runs; reports ratios
// and asserts nothing. The upload half needs the private sshd, which needs root.
#include "peers/SshdFixture.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/net/SftpClient.h"
#include "platform/net/SshKey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// Text pages with an embedded raster every so often, as a PostScript job of a scanned form has.
bool writeJob(const QString& path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    static const char* const words[] = {"school", "report",  "budget", "field", "trip",   "draft",
                                        "campus", "release", "colour", "sheet", "quarter"};
    QRandomGenerator random(42);
    QByteArray chunk;
    file.write("%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n");
    const qint64 target = megabytes * 1024 * 1024;
    qint64 page = 0;
    while (file.size() < target) {
        chunk = "%%Page: " + QByteArray::number(++page) + ' ' + QByteArray::number(page) + '\n';
        for (int line = 0; line < 40; ++line) {
            chunk += "72 " + QByteArray::number(740 - line * 17) + " moveto (";
            for (int w = 0; w < 9; ++w) {
                chunk += words[random.bounded(11)];
                chunk += ' ';
            }
            chunk += ") show\n";
        }
        QByteArray raster(16 * 1024, Qt::Uninitialized);
        for (char& byte : raster) {
            // A grey scan: mostly near-white with noise, which compresses but not to nothing.
            byte = static_cast<char>(random.bounded(8) == 0 ? random.bounded(256)
                                                            : 240 + random.bounded(16));
        }
        chunk += "<~" + raster.toBase64() + "~>\nshowpage\n";
        file.write(chunk);
    }
    file.write("%%Trailer\n%%Pages: " + QByteArray::number(page) + "\n%%EOF\n");
    return true;
}

double bestMs(int runs, const std::function<bool()>& once) {
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!once()) {
            return -1;
        }
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

bool runTool(const QString& program, const QStringList& arguments, const QString& output = {}) {
    QProcess process;
    if (!output.isEmpty()) {
        process.setStandardOutputFile(output);
    }
    process.start(program, arguments);
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString job = dir.filePath(QStringLiteral("job.ps"));
    if (!writeJob(job, megabytes)) {
        std::fprintf(stderr, "cannot write the job\n");
        return 1;
    }
    const qint64 jobSize = QFileInfo(job).size();
    std::printf("job: %lld bytes of generated PostScript (text and grey raster), best of %d runs\n",
                static_cast<long long>(jobSize), runs);

    const QString ours = dir.filePath(QStringLiteral("ours.prn.zip"));
    const QString theirs = dir.filePath(QStringLiteral("gzip.prn.zip"));
    // Both read a page-cached file.
    runTool(QStringLiteral("cat"), {job}, dir.filePath(QStringLiteral("warm")));
    const double gzipMs = bestMs(runs, [&] {
        return runTool(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c"), job},
                       theirs);
    });
    const double oursMs = bestMs(runs, [&] {
        GzipCompressor compressor;
        return compressor.compressFile(job, ours);
    });
    const qint64 oursSize = QFileInfo(ours).size();
    const qint64 gzipSize = QFileInfo(theirs).size();
    std::printf("compression: GzipCompressor %.1f ms, gzip -6 %.1f ms, time ratio %.2f; "
                "sizes %lld / %lld bytes (%.3f of the job), size ratio %.4f\n",
                oursMs, gzipMs, oursMs / gzipMs, static_cast<long long>(oursSize),
                static_cast<long long>(gzipSize), double(oursSize) / jobSize,
                double(oursSize) / gzipSize);

    QString why;
    if (!SshdFixture::canRun(&why)) {
        std::printf("upload: skipped (%s)\n", qPrintable(why));
        return 0;
    }
    SshdFixture sshd;
    if (!sshd.start(&why)) {
        std::printf("upload: skipped, sshd did not start (%s)\n", qPrintable(why));
        return 0;
    }
    const auto key = SshKey::fromPrivateKeyText(SshKey::loadText(sshd.clientKeyFile()));
    const double clientMs = bestMs(runs, [&] {
        SftpClient client;
        client.setKnownHostsFile(sshd.knownHostsFile());
        return client.connect(sshd.host(), sshd.port()) &&
               client.authenticatePk(sshd.userName(), *key) && client.initializeSftp() &&
               client.uploadFileByName(QStringLiteral("/uploadarea/ours.prn.zip"), ours);
    });
    const QString batch = dir.filePath(QStringLiteral("batch"));
    QFile batchFile(batch);
    batchFile.open(QIODevice::WriteOnly);
    batchFile.write(("put " + ours + " /uploadarea/sftp.prn.zip\n").toUtf8());
    batchFile.close();
    const double sftpMs = bestMs(runs, [&] {
        return runTool(QStringLiteral("sftp"),
                       {QStringLiteral("-q"), QStringLiteral("-b"), batch, QStringLiteral("-i"),
                        sshd.clientKeyFile(), QStringLiteral("-o"),
                        QStringLiteral("UserKnownHostsFile=") + sshd.knownHostsFile(),
                        QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                        QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-P"),
                        QString::number(sshd.port()),
                        sshd.userName() + QStringLiteral("@") + sshd.host()});
    });
    const bool same =
        QFileInfo(sshd.uploadArea() + QStringLiteral("/ours.prn.zip")).size() == oursSize &&
        QFileInfo(sshd.uploadArea() + QStringLiteral("/sftp.prn.zip")).size() == oursSize;
    std::printf("upload of the %lld-byte compressed job over loopback, whole session: SftpClient "
                "%.1f ms, sftp %.1f ms, time ratio %.2f%s\n",
                static_cast<long long>(oursSize), clientMs, sftpMs, clientMs / sftpMs,
                same ? "" : " (the uploaded sizes differ!)");
    return 0;
}
