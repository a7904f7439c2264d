/*
 * Runs SftpClient against a real local sshd that SshdFixture starts once for the whole suite,
 * covering key login, host-key checks, refused logins, abort, cut or stalled connections, a source
 * file that shrinks during upload, and uploads split over parallel sessions. Most upload tests
 * loop over kModes, so each behaviour is checked over one session and over three. SetUpTestSuite
 * starts the server; SetUp then skips every test when the host cannot run it, fails when it did
 * not start, and restarts it if it has stopped. writeLocal keeps the payload in data_ so a test
 * can compare what reached the server's folder. loggedIn takes a client through connect,
 * authenticatePk and initializeSftp in that order, which every upload needs.
 */
#include "platform/net/SftpClient.h"
#include "peers/SshdFixture.h"
#include "platform/net/SftpProgressHandler.h"
#include "platform/net/SshKey.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Every upload behaviour holds whether the file goes over one session or over several at once
// (with the size limit off, so that small files are split too).
struct Mode {
    // Number of sessions passed to setParallelStreams.
    int streams;
    const char* name;
};
constexpr Mode kModes[] = {{1, "one session"}, {3, "three sessions"}};

// Polls by yielding instead of sleeping and gives up with false after mostMs (60 s by default). It
// is called from inside a progress callback, so the uploading session waits for as long as it
// spins.
template <typename Condition> bool spinUntil(Condition condition, int mostMs = 60000) {
    const QDeadlineTimer deadline(mostMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

// Records every percent reported. onPercent lets a test act in the middle of an upload (kill,
// pause, truncate) and decide whether to abort; abortChecks counts how often the client polled for
// an abort.
class Progress : public SftpProgressHandler {
public:
    std::vector<int> percents;
    int abortChecks = 0;
    std::function<bool(int)> onPercent; // true asks to abort

    // Writes *abort on every call, so an abort answer holds only for the report that produced it.
    void PercentDone(int percent, bool* abort) override {
        percents.push_back(percent);
        *abort = onPercent ? onPercent(percent) : false;
    }
    void AbortCheck(bool* abort) override {
        ++abortChecks;
        *abort = false;
    }
};

class SftpClientTest : public ::testing::Test {
protected:
    // Runs once for the suite. A host that cannot run sshd is told apart from a start that failed:
    // the first leads to a skip, the second to a failure.
    static void SetUpTestSuite() {
        QString why;
        if (!SshdFixture::canRun(&why)) {
            skipReason_ = why;
            return;
        }
        sshd_ = new SshdFixture;
        if (!sshd_->start(&why)) {
            startError_ = why;
        }
    }
    static void TearDownTestSuite() {
        // Also runs when the suite was skipped and sshd_ is still null; deleting a null pointer
        // does nothing.
        delete sshd_;
        sshd_ = nullptr;
    }
    void SetUp() override {
        if (!skipReason_.isEmpty()) {
            GTEST_SKIP() << skipReason_.toStdString();
        }
        ASSERT_TRUE(startError_.isEmpty()) << startError_.toStdString();
        // If the server is no longer running after an earlier test, it is started again so later
        // tests do not fail for that reason.
        if (!sshd_->isRunning()) {
            QString why;
            ASSERT_TRUE(sshd_->start(&why)) << why.toStdString();
        }
    }

    // The generator is seeded with the size, so a given size always yields the same pseudo-random
    // bytes. Every call writes to the same job.prn.zip path and replaces data_.
    QString writeLocal(qsizetype size) {
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator random(size);
        random.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
        const QString path = env.root() + QStringLiteral("/job.prn.zip");
        TestEnvironment::writeFile(path, data);
        data_ = data;
        return path;
    }

    // A client set up as the upload step sets it up, connected and logged in.
    std::unique_ptr<SftpClient> loggedIn(const QString& keyFile, int streams = 1) {
        auto client = std::make_unique<SftpClient>();
        client->setVerboseLogging(true);
        client->setParallelStreams(streams, 0);
        client->setKnownHostsFile(sshd_->knownHostsFile());
        // Only EXPECT is used here: gtest's ASSERT macros need a void function, and this one
        // returns the client.
        EXPECT_TRUE(client->connect(sshd_->host(), sshd_->port()))
            << client->lastErrorText().toStdString();
        auto key = SshKey::fromPrivateKeyText(SshKey::loadText(keyFile));
        EXPECT_TRUE(key);
        EXPECT_TRUE(client->authenticatePk(sshd_->userName(), *key))
            << client->lastErrorText().toStdString();
        EXPECT_TRUE(client->initializeSftp()) << client->lastErrorText().toStdString();
        return client;
    }

    // remote() is the path as the SFTP server sees it, and local() is the same file in the
    // fixture's folder on disk, used to read back what arrived.
    QString remote(const QString& name) const { return QStringLiteral("/uploadarea/") + name; }
    QString local(const QString& name) const {
        return sshd_->uploadArea() + QLatin1Char('/') + name;
    }

    TestEnvironment env;
    QByteArray data_;
    static inline SshdFixture* sshd_ = nullptr;
    static inline QString skipReason_;
    static inline QString startError_;
};

TEST_F(SftpClientTest, UploadsWithOpenSshAndPemKeysReportingProgressUpTo100) {
    // The odd 5 bytes keep the size off any round chunk boundary, so the last piece is a partial
    // one.
    const QString path = writeLocal(3 * 1024 * 1024 + 5);
    for (const auto& [streams, name] : kModes) {
        for (const QString& keyFile : {sshd_->clientKeyFile(), sshd_->pemClientKeyFile()}) {
            SCOPED_TRACE(keyFile.toStdString() + ", " + name);
            auto client = loggedIn(keyFile, streams);
            // The login lands at the server root, so the /uploadarea paths are taken from there.
            EXPECT_EQ(client->realPath(QStringLiteral(".")), QStringLiteral("/"));
            EXPECT_TRUE(client->hostKeyFingerprint().startsWith(QStringLiteral("SHA256:")));
            Progress progress;
            client->setEventCallback(&progress);
            ASSERT_TRUE(client->uploadFileByName(remote(QStringLiteral("1001.prn.zip")), path))
                << client->lastErrorText().toStdString();
            EXPECT_EQ(TestEnvironment::readFile(local(QStringLiteral("1001.prn.zip"))), data_);
            ASSERT_FALSE(progress.percents.empty());
            // Percents must never go back, even when three sessions report at the same time.
            EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
            // More than five reports and abort polls show that progress is reported during the
            // transfer and not only at its end.
            EXPECT_GT(progress.percents.size(), 5u);
            EXPECT_EQ(progress.percents.back(), 100);
            EXPECT_GT(progress.abortChecks, 5);
            EXPECT_EQ(client->bytesUploaded(), quint64(data_.size()));
            // Removed so that the next round's comparison cannot pass on a file left by this one.
            QFile::remove(local(QStringLiteral("1001.prn.zip")));
        }
    }

    // An empty file is uploaded too, and reports 100.
    const QString empty = env.root() + QStringLiteral("/empty");
    TestEnvironment::writeFile(empty, QByteArray());
    for (const auto& [streams, name] : kModes) {
        SCOPED_TRACE(name);
        auto client = loggedIn(sshd_->clientKeyFile(), streams);
        Progress progress;
        client->setEventCallback(&progress);
        ASSERT_TRUE(client->uploadFileByName(remote(QStringLiteral("2.prn.zip")), empty));
        EXPECT_TRUE(QFile::exists(local(QStringLiteral("2.prn.zip"))));
        EXPECT_EQ(QFileInfo(local(QStringLiteral("2.prn.zip"))).size(), 0);
        // An empty file gives exactly one report, of 100.
        EXPECT_EQ(progress.percents, std::vector<int>{100});
        QFile::remove(local(QStringLiteral("2.prn.zip")));
    }
}

TEST_F(SftpClientTest, RefusesServersWhoseHostKeyIsUnknownOrChanged) {
    const struct {
        QString knownHosts;
        const char* says;
    } cases[] = {
        {sshd_->emptyKnownHostsFile(), "is unknown"},
        {sshd_->changedKnownHostsFile(), "does not match"},
        {env.root() + QStringLiteral("/no-such-file"), "cannot be read"},
        {QString(), "no known-hosts file is set"},
    };
    for (const auto& [knownHosts, says] : cases) {
        SCOPED_TRACE(says);
        SftpClient client;
        client.setKnownHostsFile(knownHosts);
        EXPECT_FALSE(client.connect(sshd_->host(), sshd_->port()));
        EXPECT_FALSE(client.isConnected());
        EXPECT_TRUE(client.lastErrorText().contains(QLatin1String(says)))
            << client.lastErrorText().toStdString();
        EXPECT_TRUE(client.lastErrorText().contains(QStringLiteral("the upload is refused")));
        // Each refusal message must include the fingerprint the server offered, whatever the
        // reason was.
        EXPECT_TRUE(client.lastErrorText().contains(client.hostKeyFingerprint()));
        // Nothing after a refused server gets anywhere.
        auto key = SshKey::fromPrivateKeyText(SshKey::loadText(sshd_->clientKeyFile()));
        EXPECT_FALSE(client.authenticatePk(sshd_->userName(), *key));
        EXPECT_FALSE(client.initializeSftp());
    }
}

TEST_F(SftpClientTest, RefusedLoginAndUnreachableServerFailWithTheirReason) {
    SftpClient client;
    client.setKnownHostsFile(sshd_->knownHostsFile());
    ASSERT_TRUE(client.connect(sshd_->host(), sshd_->port()));
    auto stranger = SshKey::fromPrivateKeyText(SshKey::loadText(sshd_->strangerKeyFile()));
    ASSERT_TRUE(stranger);
    EXPECT_FALSE(client.authenticatePk(sshd_->userName(), *stranger));
    EXPECT_TRUE(client.lastErrorText().contains(QStringLiteral("was refused")));
    EXPECT_FALSE(client.initializeSftp());
    EXPECT_FALSE(client.uploadFileByName(remote(QStringLiteral("x")), writeLocal(10)));

    // A port nobody listens on: refused at once, well within the connect time-out.
    SftpClient nobody;
    nobody.setKnownHostsFile(sshd_->knownHostsFile());
    QElapsedTimer clock;
    clock.start();
    // Port 1 on loopback is expected to have no listener, so the connect should fail at once; the
    // 8 s bound shows it did not wait out a time-out.
    EXPECT_FALSE(nobody.connect(QStringLiteral("127.0.0.1"), 1));
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(nobody.lastErrorText().contains(QStringLiteral("Cannot connect")));
    // Names under .invalid never resolve, so this checks that a lookup failure names the host.
    EXPECT_FALSE(nobody.connect(QStringLiteral("host.invalid"), 22));
    EXPECT_TRUE(nobody.lastErrorText().contains(QStringLiteral("host.invalid")));
}

TEST_F(SftpClientTest, AbortLeavesNoPartialFile) {
    const QString path = writeLocal(4 * 1024 * 1024);
    for (const auto& [streams, name] : kModes) {
        SCOPED_TRACE(name);
        auto client = loggedIn(sshd_->clientKeyFile(), streams);
        Progress progress;
        // Asks to abort at the first report at or past 20%.
        progress.onPercent = [](int percent) { return percent >= 20; };
        client->setEventCallback(&progress);
        EXPECT_FALSE(client->uploadFileByName(remote(QStringLiteral("3.prn.zip")), path));
        EXPECT_TRUE(client->lastErrorText().contains(QStringLiteral("aborted")));
        EXPECT_LT(progress.percents.back(), 100);
        EXPECT_FALSE(QFile::exists(local(QStringLiteral("3.prn.zip"))));
        // The session still works.
        progress.onPercent = nullptr;
        // The same client is reused to show that an abort leaves the session usable.
        EXPECT_TRUE(client->uploadFileByName(remote(QStringLiteral("3.prn.zip")), path));
        EXPECT_EQ(TestEnvironment::readFile(local(QStringLiteral("3.prn.zip"))), data_);
        QFile::remove(local(QStringLiteral("3.prn.zip")));
    }
}

TEST_F(SftpClientTest, ConnectionCutOrServerSilentMidUploadFailsWithinTheIdleTimeOut) {
    const QString path = writeLocal(8 * 1024 * 1024);
    for (const auto& [streams, name] : kModes) {
        SCOPED_TRACE(name);
        {
            auto client = loggedIn(sshd_->clientKeyFile(), streams);
            Progress progress;
            // Kills every server session at the first progress report, so the connection drops
            // while data is in flight; the client must fail with "failed" and report itself
            // disconnected.
            progress.onPercent = [this](int) {
                sshd_->killSessions();
                return false;
            };
            client->setEventCallback(&progress);
            EXPECT_FALSE(client->uploadFileByName(remote(QStringLiteral("4.prn.zip")), path));
            EXPECT_TRUE(client->lastErrorText().contains(QStringLiteral("failed")))
                << client->lastErrorText().toStdString();
            EXPECT_FALSE(client->isConnected());
        }
        {
            auto client = loggedIn(sshd_->clientKeyFile(), streams);
            // With a 700 ms idle time-out, a server that stops answering must fail the upload
            // quickly. pauseSessions returns how many sessions it paused and is tried again on
            // each report until it paused at least one.
            client->setIdleTimeoutMs(700);
            Progress progress;
            bool paused = false;
            progress.onPercent = [&](int) {
                if (!paused) {
                    paused = sshd_->pauseSessions() > 0;
                }
                return false;
            };
            client->setEventCallback(&progress);
            QElapsedTimer clock;
            clock.start();
            EXPECT_FALSE(client->uploadFileByName(remote(QStringLiteral("5.prn.zip")), path));
            EXPECT_TRUE(paused);
            // The reset is timed as well, so tearing down a client whose server is stalled must
            // not hang either.
            client.reset();
            EXPECT_LT(clock.elapsed(), 15000);
            // The paused sessions are killed so the next mode starts against a server with no
            // stuck sessions.
            sshd_->killSessions();
        }
    }
}

// A file cut short while it is uploaded is no upload: the bytes it was found to have never
// come, and what reached the server goes.
TEST_F(SftpClientTest, FileCutShortWhileUploadedFailsAndLeavesNoFile) {
    const QString name = QStringLiteral("8.prn.zip");
    for (const auto& [streams, mode] : kModes) {
        SCOPED_TRACE(mode);
        // Written anew on each round because the previous round truncated it to 1 MiB.
        const QString path = writeLocal(6 * 1024 * 1024);
        auto client = loggedIn(sshd_->clientKeyFile(), streams);
        Progress progress;
        progress.onPercent = [&](int) {
            // The file is cut to 1 MiB after the client has measured 6 MiB; repeating this on
            // later reports changes nothing.
            QFile::resize(path, 1024 * 1024);
            return false;
        };
        client->setEventCallback(&progress);
        EXPECT_FALSE(client->uploadFileByName(remote(name), path));
        EXPECT_TRUE(client->lastErrorText().contains(QStringLiteral("got shorter")))
            << client->lastErrorText().toStdString();
        EXPECT_FALSE(QFile::exists(local(name)));
        // The failure comes from the local file, so the session itself stays connected.
        EXPECT_TRUE(client->isConnected());
    }
}

// A further session that dies while it writes its part fails the whole upload, which leaves no
// file behind: the parts the others wrote are no upload.
TEST_F(SftpClientTest, FurtherSessionCutMidUploadFailsItAndLeavesNoFile) {
    // 96 MiB over three sessions gives each a 32 MiB first slice, so size / 3 is where the first
    // session's slice ends.
    const qsizetype size = 96 * 1024 * 1024;
    const QString path = writeLocal(size);
    const QString name = QStringLiteral("6.prn.zip");
    auto client = loggedIn(sshd_->clientKeyFile(), 3);
    Progress progress;
    int killed = 0;
    progress.onPercent = [&](int) {
        // The first session waits here while the others write their slices (the first third is
        // its own): a byte beyond it is another session at work.
        if (killed == 0 && spinUntil([&] { return QFileInfo(local(name)).size() > size / 3; })) {
            // killed becomes nonzero, so this runs once; if the spin times out, nothing is killed
            // and the EXPECT_GT below fails.
            killed = sshd_->killSessionsButTheFirst();
        }
        return false;
    };
    client->setEventCallback(&progress);
    EXPECT_FALSE(client->uploadFileByName(remote(name), path));
    EXPECT_GT(killed, 0);
    EXPECT_TRUE(client->lastErrorText().contains(QStringLiteral("failed")))
        << client->lastErrorText().toStdString();
    // Fewer bytes than the file size were counted, since the killed sessions never finished their
    // parts.
    EXPECT_LT(client->bytesUploaded(), quint64(size));
    EXPECT_FALSE(QFile::exists(local(name)));
    // Either no percent was reported or the last one stayed below 100.
    EXPECT_TRUE(progress.percents.empty() || progress.percents.back() < 100);
    // The first session still works, and the next upload gets further sessions of its own.
    EXPECT_TRUE(client->isConnected());
    progress.onPercent = nullptr;
    ASSERT_TRUE(client->uploadFileByName(remote(name), path))
        << client->lastErrorText().toStdString();
    EXPECT_EQ(TestEnvironment::readFile(local(name)), data_);
    QFile::remove(local(name));
}

// A server that takes no new connection (every further session hangs in its key exchange, for
// longer than the test may run) gets the whole file over the session it has, and the upload
// ends without waiting for the hung ones.
TEST_F(SftpClientTest, ServerTakingNoNewConnectionGetsTheFileOverTheFirstSession) {
    const QString path = writeLocal(16 * 1024 * 1024 + 3);
    const QString name = QStringLiteral("7.prn.zip");
    auto client = loggedIn(sshd_->clientKeyFile(), 3);
    // A one-hour connect time-out means the hung sessions never give up by themselves, so a
    // finished upload shows the client did not wait for them.
    client->setConnectTimeoutMs(3600 * 1000);
    Progress progress;
    client->setEventCallback(&progress);
    // New connections hang while the listener is paused, so only the already logged-in session can
    // carry data.
    ASSERT_TRUE(sshd_->pauseListener());
    const bool uploaded = client->uploadFileByName(remote(name), path);
    // The listener is resumed before any assert on the result, because a failing ASSERT ends the
    // test and would leave it paused for the rest of the suite.
    ASSERT_TRUE(sshd_->resumeListener());
    ASSERT_TRUE(uploaded) << client->lastErrorText().toStdString();
    EXPECT_EQ(TestEnvironment::readFile(local(name)), data_);
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    QFile::remove(local(name));
}

} // namespace
