// bench_upload [megabytes] [rounds]: the client's SFTP upload against OpenSSH's `sftp -b`, each
// a whole session (process or client start, connect, host-key check, login, upload, close) of
// the same file (that does not compress, as a compressed job; without arguments 512 MB in 3
// rounds, then 100 MB in 5) to the private sshd of the tests on loopback, the sides in turn each
// round. Also the steady transfer rates: ours timed
// around the transfer alone, sftp's from its whole time less that of a session that puts an
// empty file. sftp uses the cipher and MAC the client agrees on. The client runs as the upload
// step runs it (a large file over several sessions at once) and, for comparison, on its one
// session alone. Reports medians and ratios beside the goal; asserts nothing. Needs root (sshd).
#include "BenchSupport.h"
#include "peers/SshdFixture.h"
#include "platform/net/SftpClient.h"
#include "platform/net/SshKey.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// One size: every side in turn each round, then the medians and the goal.
int measure(SshdFixture& sshd, qint64 megabytes, int rounds) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("job.prn.zip"));
    const QString empty = dir.filePath(QStringLiteral("empty.prn.zip"));
    if (!bench::writeNoise(file, megabytes) || !bench::writeNoise(empty, 0)) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }
    const double size = static_cast<double>(QFileInfo(file).size());
    bench::runTool(QStringLiteral("cat"), {file}, dir.filePath(QStringLiteral("warm")));
    std::printf("upload of %.0f bytes to a loopback sshd, median of %d rounds\n", size, rounds);

    const auto key = SshKey::fromPrivateKeyText(SshKey::loadText(sshd.clientKeyFile()));
    // sftp is given the cipher and MAC the client's key exchange agrees on (its own default,
    // chacha20-poly1305, costs another amount per byte).
    QString cipher;
    QString mac;
    {
        SftpClient probe;
        probe.setKnownHostsFile(sshd.knownHostsFile());
        if (!probe.connect(sshd.host(), sshd.port())) {
            std::fprintf(stderr, "cannot connect: %s\n", qPrintable(probe.lastErrorText()));
            return 1;
        }
        cipher = probe.cipher();
        mac = probe.mac();
    }
    std::printf("  cipher %s, MAC %s on both sides\n", qPrintable(cipher), qPrintable(mac));
    std::vector<double> transferMs;
    std::vector<double> oneSessionTransferMs;
    auto ours = [&](bool oneSession) {
        SftpClient client;
        client.setKnownHostsFile(sshd.knownHostsFile());
        if (oneSession) {
            client.setParallelStreams(1, 0);
        }
        if (!client.connect(sshd.host(), sshd.port()) ||
            !client.authenticatePk(sshd.userName(), *key) || !client.initializeSftp()) {
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        const bool ok = client.uploadFileByName(QStringLiteral("/uploadarea/ours.prn.zip"), file);
        (oneSession ? oneSessionTransferMs : transferMs)
            .push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        return ok;
    };
    auto sftp = [&](const QString& local, const QString& remote, bool sameCipher = true) {
        const QString batch = dir.filePath(QStringLiteral("batch"));
        QFile batchFile(batch);
        if (!batchFile.open(QIODevice::WriteOnly)) {
            return false;
        }
        batchFile.write(("put " + local + " " + remote + "\n").toUtf8());
        batchFile.close();
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-b"), batch};
        if (sameCipher) {
            arguments << QStringLiteral("-c") << cipher << QStringLiteral("-o")
                      << QStringLiteral("MACs=") + mac;
        }
        return bench::runTool(
            QStringLiteral("sftp"),
            arguments +
                QStringList{QStringLiteral("-i"), sshd.clientKeyFile(), QStringLiteral("-o"),
                            QStringLiteral("UserKnownHostsFile=") + sshd.knownHostsFile(),
                            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=yes"),
                            QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                            QStringLiteral("-P"), QString::number(sshd.port()),
                            sshd.userName() + QStringLiteral("@") + sshd.host()});
    };
    std::vector<bench::Side> sides{
        {"sftp -b", [&] { return sftp(file, QStringLiteral("/uploadarea/sftp.prn.zip")); }, {}},
        {"SftpClient", [&] { return ours(false); }, {}},
        {"sftp -b, empty file",
         [&] { return sftp(empty, QStringLiteral("/uploadarea/empty.prn.zip")); },
         {}},
        {"sftp -b, own cipher",
         [&] { return sftp(file, QStringLiteral("/uploadarea/own.prn.zip"), false); },
         {}},
        {"SftpClient, 1 session", [&] { return ours(true); }, {}},
    };
    bench::LoadSpan load;
    if (!bench::alternate(sides, rounds, &load)) {
        return 1;
    }
    const double sftpMs = bench::median(sides[0].times);
    const double oursMs = bench::median(sides[1].times);
    const double sftpStartMs = bench::median(sides[2].times);
    const double oursTransferMs = bench::median(transferMs);
    for (const bench::Side& side : sides) {
        std::printf("  %-20s %9.1f ms\n", side.name, bench::median(side.times));
    }
    const double ratio = sftpMs / oursMs;
    std::printf("  whole session: %.2fx sftp's throughput (goal >= 1.0x: %s)  [%s]\n", ratio,
                bench::verdict(ratio >= 1.0), load.text().constData());
    std::printf("  on one session alone: %.2fx sftp's throughput\n",
                sftpMs / bench::median(sides[4].times));
    std::printf("  steady rate: SftpClient %.1f MB/s (on one session %.1f MB/s), sftp about "
                "%.1f MB/s (its time less an empty put's)\n",
                size / 1e6 / (oursTransferMs / 1000),
                size / 1e6 / (bench::median(oneSessionTransferMs) / 1000),
                size / 1e6 / (std::max(1.0, sftpMs - sftpStartMs) / 1000));
    for (const bench::Side& side : sides) {
        std::printf("  %-22s spread %.1f..%.1f ms\n", side.name,
                    *std::min_element(side.times.begin(), side.times.end()),
                    *std::max_element(side.times.begin(), side.times.end()));
    }
    const double uploaded =
        static_cast<double>(QFileInfo(sshd.uploadArea() + QStringLiteral("/ours.prn.zip")).size());
    std::printf("  the uploaded file is whole: %s\n", uploaded == size ? "yes" : "NO");
    std::printf("  sftp with its own default cipher: %.2fx SftpClient's time\n",
                bench::median(sides[3].times) / oursMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
    if (argc > 1) {
        return measure(sshd, std::max(1, atoi(argv[1])), argc > 2 ? std::max(1, atoi(argv[2])) : 3);
    }
    // The goal holds for a long upload and for a short one, whose logins weigh more.
    const int failed = measure(sshd, 512, 3);
    return measure(sshd, 100, 5) | failed;
}
