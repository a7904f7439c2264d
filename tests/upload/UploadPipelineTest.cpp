#include "UploadFixture.h"

#include "client/app/UploadActivity.h"
#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/FinalizePSFileUpload.h"
#include "client/pipeline/upload/MySFtpProgress.h"
#include "client/pipeline/upload/UploadSettings.h"
#include "client/service/StoredPassword.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/ClientState.h"
#include "client/state/JobCancel.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <functional>

#include <sys/mount.h>

namespace {

// A file system of 64 KiB mounted over `folder` while it lives, or until unmount(): a full
// disk. mounted() is false where none can be mounted here.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : where_(QFile::encodeName(folder)) {
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() { unmount(); }
    bool mounted() const { return mounted_; }
    void unmount() {
        if (mounted_) {
            ::umount(where_.constData());
            mounted_ = false;
        }
    }

private:
    QByteArray where_;
    bool mounted_ = false;
};

// A PostScript job big enough to be uploaded in many pieces, part text, part noise.
QByteArray bigJob() {
    QByteArray job = "%!PS-Adobe-3.0\n%%Pages: 2\n";
    QRandomGenerator random(11);
    while (job.size() < 6 * 1024 * 1024) {
        job += "0 0 moveto " + QByteArray::number(random.generate()) + " lineto stroke\n";
        QByteArray noise(512, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        job += noise;
    }
    return job + "showpage\n%%EOF\n";
}

int count(const QStringList& list, const QString& value) {
    return static_cast<int>(list.count(value));
}

} // namespace

class UploadPipeline : public UploadFixture {};

// The whole road after the service said yes: from the authorisation's hand-off, through
// compression, the SFTP upload to the real sshd and both registrations, to the completed job.
TEST_F(UploadPipeline, AnAuthorisedJobIsUploadedAsTheGzipOfItsSpoolFileAndCompleted) {
    CRUFile::installAsUploadStep();
    const QByteArray content = bigJob();
    startJob(QStringLiteral("job1.prn"), content, 4242, QStringLiteral("127.0.0.1^localhost"));
    // The service's reply names two servers; the job goes to the first.
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                               {"fileId", 4242},
                                                               {"releaseCode", "RC77"},
                                                               {"pSIPs", "127.0.0.1^localhost"},
                                                               {"pSSelectionLogic", "FIRST"}});
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann"));
    StoredPassword::store(QStringLiteral("pw"));
    JobSettings::shared().printerType.set(QStringLiteral("R330"));
    UserDefaults::setValue(QStringLiteral("fileCountSession"), 3);

    LoginController().ws1Auth(QStringLiteral("ann@school.edu"), QStringLiteral("pw"));

    // The file on the print server is the gzip of the spool file.
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(TestEnvironment::readFile(uploaded("4242.prn.zip")), &ok),
              content);
    EXPECT_TRUE(ok);
    const CurrentJob& job = CurrentJob::shared();
    EXPECT_TRUE(job.compressedFilePath.get().startsWith(env.applicationSupport() +
                                                        QStringLiteral("/QUOR/tav_")));
    EXPECT_TRUE(job.compressedFilePath.get().endsWith(QStringLiteral(".prn.zip")));
    EXPECT_EQ(job.sizeBefore.load(), quint64(content.size()));
    EXPECT_EQ(job.sizeAfter.load(), quint64(QFileInfo(job.compressedFilePath.get()).size()));
    EXPECT_EQ(TestEnvironment::readFile(job.compressedFilePath.get()),
              TestEnvironment::readFile(uploaded("4242.prn.zip")));

    // Progress: "10" before the transfer, then the reported percentages, written beside the
    // transfer (so the row may lag behind a report), never going back.
    ASSERT_GT(progress.size(), 3);
    EXPECT_EQ(progress.first().second, QStringLiteral("10"));
    EXPECT_EQ(progress.last().first, 100);
    int previous = 10;
    for (const auto& [percent, stored] : progress) {
        EXPECT_GE(stored.toInt(), previous);
        EXPECT_LE(stored.toInt(), std::max(percent, 10));
        previous = stored.toInt();
    }
    EXPECT_EQ(job.uploadPercent.load(), 100);

    // Both registrations, the print server's at the server that got the file.
    EXPECT_EQ(ServiceEndpoints::shared().psServerUrl.get(),
              QStringLiteral("https://127.0.0.1:%1/ps/kest2ps.php").arg(standIn.port()));
    const QList<QJsonObject> ps = standIn.requestsFor(QStringLiteral("finalizePSFileUpload"));
    ASSERT_EQ(ps.size(), 1);
    EXPECT_EQ(field(ps.first(), "filename"), "4242.prn.zip");
    EXPECT_EQ(field(ps.first(), "size").toDouble(), double(job.sizeAfter.load()));
    const QList<QJsonObject> service = standIn.requestsFor(QStringLiteral("finalizeFileUpload"));
    ASSERT_EQ(service.size(), 1);
    const QJsonObject& sent = service.first();
    EXPECT_EQ(field(sent, "uploadedToServer"), "127.0.0.1^localhost");
    EXPECT_EQ(field(sent, "fileID"), "4242");
    EXPECT_EQ(field(sent, "releaseCode"), "RC77");
    EXPECT_EQ(field(sent, "filename"), "4242.prn.zip");
    EXPECT_EQ(field(sent, "originalFileName"), "Field Trip");
    EXPECT_EQ(field(sent, "pagesprinted"), "2");
    EXPECT_EQ(field(sent, "color"), "1");
    EXPECT_EQ(field(sent, "duplex"), "1");
    EXPECT_EQ(field(sent, "numcopies"), "1");
    EXPECT_EQ(field(sent, "reserved1"), "ZEPPS3");
    EXPECT_EQ(field(sent, "reserved2"), "Letter");
    EXPECT_EQ(field(sent, "sizeBeforeCompression").toDouble(), double(content.size()));

    const auto row = jobRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->file_status, "COMPLETED");
    const QStringList words = trackingWords();
    for (const char* word :
         {"PS_FILE_COMPRESS_SUCCESS", "PS_RENAME_SUCCESS", "SFTP_UPLOAD_FILE_SUCCESS",
          "WS2_RES_VALID", "WS3_REQ_VALID", "PROCESS_COMPLETED"}) {
        EXPECT_EQ(count(words, QString::fromLatin1(word)), 1) << word;
    }
    EXPECT_LT(words.indexOf("SFTP_UPLOAD_FILE_SUCCESS"), words.indexOf("WS2_RES_VALID"));
    EXPECT_FALSE(words.contains("FILE_DELETE_SUCCESS"));
    const QStringList told = notifications();
    EXPECT_TRUE(told.contains("Uploading|Field Trip, 2 Pages, Black & White, Duplex"));
    EXPECT_TRUE(told.contains("Uploaded|Field Trip is ready to print - 2 Pages, Black & White, "
                              "Duplex"));
    EXPECT_EQ(SessionFlags::shared().uploadCompleted.get(), "yes");
    // "alwaysDeleteFiles" is not "true": everything stays.
    EXPECT_TRUE(QFile::exists(spoolPath));
    EXPECT_TRUE(QFile::exists(job.compressedFilePath.get()));
    EXPECT_EQ(UserDefaults::value(QStringLiteral("fileCountSession")).toInt(), 3);
    const QStringList events = analytics(QStringLiteral("event"), 3);
    EXPECT_TRUE(events.contains("Print Process|File compressed for fileid : 4242|print screen"));
    EXPECT_TRUE(events.contains("Print Process|File uploaded for fileid : 4242|print screen"));
    EXPECT_TRUE(
        events.contains("Print Process|File is ready to print for fileid : 4242|print screen"));
    UploadStep::setFactory({});
}

TEST_F(UploadPipeline, FailedUploadsEndWithAFailedJobThatARetryCompletes) {
    // The exception hits so far whose description starts with the code (hits of other kinds and
    // codes reach the collector too, in any order).
    auto exceptionReports = [this](const QString& code) {
        QStringList reports;
        for (const QString& hit : analytics(QStringLiteral("exception"), 0)) {
            if (hit.startsWith(code)) {
                reports << hit;
            }
        }
        return reports;
    };
    const struct {
        const char* name;
        std::function<void()> breakIt;
        QString mentions;
    } cases[] = {
        {"login refused",
         [&] {
             UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPrivateKeyFileKey),
                                    sshd.strangerKeyFile());
         },
         QStringLiteral("Not logged in")},
        {"host key unknown",
         [&] {
             UserDefaults::setValue(QString::fromLatin1(UploadSettings::kKnownHostsFileKey),
                                    sshd.emptyKnownHostsFile());
         },
         QStringLiteral("is unknown")},
        {"host key changed",
         [&] {
             UserDefaults::setValue(QString::fromLatin1(UploadSettings::kKnownHostsFileKey),
                                    sshd.changedKnownHostsFile());
         },
         QStringLiteral("does not match")},
        {"server unreachable",
         [&] { UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), 1); },
         QStringLiteral("Cannot connect")},
        {"connection cut mid-upload", [&] { onPercent = [&](int) { sshd.killSessions(); }; },
         QStringLiteral("failed after")},
    };
    int fileId = 500;
    for (const auto& [name, breakIt, mentions] : cases) {
        SCOPED_TRACE(name);
        startJob(QStringLiteral("job%1.prn").arg(fileId), bigJob(), ++fileId);
        const QString remote = QStringLiteral("%1.prn.zip").arg(fileId);
        breakIt();
        const qsizetype reportsBefore = exceptionReports(QStringLiteral("EXC05-")).size();
        const auto registrations =
            standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).size();
        const qsizetype sleepsBefore = sleeps.size();
        CRUFile upload;
        ASSERT_TRUE(upload.compressFile(spoolPath, 1));
        EXPECT_FALSE(upload.sftpUploadFile());

        auto row = jobRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->file_status, "FAILED");
        EXPECT_EQ(count(trackingWords(), "SFTP_UPLOAD_FILE_FAILED"), 1);
        EXPECT_GE(retryNotices(notifications()), 1);
        if (QLatin1String(name) != QLatin1String("connection cut mid-upload")) {
            // Where the server still answers, no partial file is left (a cut connection
            // leaves one, which the retry replaces).
            EXPECT_FALSE(QFile::exists(uploaded(remote)));
        }
        EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).size(),
                  registrations);
        // Every try reported with what went wrong (five by default).
        QStringList reports;
        QDeadlineTimer deadline(20000);
        for (;;) {
            reports = exceptionReports(QStringLiteral("EXC05-"));
            if (reports.size() >= reportsBefore + 3 || deadline.hasExpired()) {
                break;
            }
            QThread::msleep(50);
        }
        EXPECT_GE(reports.size(), reportsBefore + 3);
        // A growing pause between the tries, none after the last.
        EXPECT_EQ(sleeps.mid(sleepsBefore), (QList<int>{2000, 4000, 8000, 16000}));
        EXPECT_TRUE(reports.last().contains(mentions)) << reports.last().toStdString();

        // The compressed file stays, so the retry uploads it once things are right again.
        onPercent = nullptr;
        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPrivateKeyFileKey),
                               sshd.clientKeyFile());
        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kKnownHostsFileKey),
                               sshd.knownHostsFile());
        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshd.port());
        EXPECT_TRUE(QFile::exists(CurrentJob::shared().compressedFilePath.get()));
        EXPECT_TRUE(CRUFile().sftpUploadFile());
        row = jobRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->file_status, "COMPLETED");
        EXPECT_TRUE(QFile::exists(uploaded(remote)));
        QFile::remove(uploaded(remote));
        QFile::remove(CurrentJob::shared().compressedFilePath.get());
    }
}

// A print server that is back after a short outage gets the job at the next try: the pause
// between tries is where it comes back.
TEST_F(UploadPipeline, AServerBackWithinThePauseGetsTheJobAtTheNextTry) {
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kRetryFirstSecondsKey), 3);
    startJob(QStringLiteral("job.prn"), bigJob(), 640);
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), 1);
    Clock::setSleeperForTesting([this](int milliseconds) {
        sleeps << milliseconds;
        UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshd.port());
    });
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    EXPECT_TRUE(upload.sftpUploadFile());
    EXPECT_EQ(sleeps, QList<int>{3000});
    EXPECT_EQ(jobRow()->file_status, "COMPLETED");
    EXPECT_TRUE(QFile::exists(uploaded(QStringLiteral("640.prn.zip"))));
}

// Another process holds the job store's lock while the job uploads: the transfer goes on to
// the end without waiting for the store, and the row catches up once the lock is free.
TEST_F(UploadPipeline, ALockedStoreDoesNotHoldUpTheTransfer) {
    startJob(QStringLiteral("job.prn"), bigJob(), 650);
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    const qint64 size = QFileInfo(CurrentJob::shared().compressedFilePath.get()).size();
    const QString remote = uploaded(QStringLiteral("650.prn.zip"));

    auto holder = std::make_unique<SQLite::Database>(Folders::jobStoreFile().toStdString(),
                                                     SQLite::OPEN_READWRITE);
    holder->exec("BEGIN EXCLUSIVE");
    // Percentages seen without reading the store, which the lock would hold up.
    std::atomic<int> lastPercent{0};
    MySFtpProgress::setObserverForTesting([&](int percent) { lastPercent = percent; });
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        upload.sftpUploadFile();
        done = true;
    }));
    worker->start();
    // Every percentage is reported and the whole file is on the server while the lock is held.
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] { return lastPercent.load() == 100 && QFileInfo(remote).size() == size; }, 120000));
    EXPECT_FALSE(done.load());
    holder->exec("ROLLBACK");
    holder.reset();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return done.load(); }, 120000));
    worker->wait();
    MySFtpProgress::setObserverForTesting({});
    EXPECT_EQ(jobRow()->file_status, "COMPLETED");
}

TEST_F(UploadPipeline, ACancelDuringTheUploadStopsItAndFailsTheJobQuietly) {
    startJob(QStringLiteral("job.prn"), bigJob());
    JobSettings::shared().docName = QStringLiteral("Field notes");
    CurrentJob::shared().jobCancelRequested.store(1);
    SessionFlags::shared().guestSession.setYes();
    onPercent = [](int percent) {
        if (percent >= 20) {
            CurrentJob::shared().cancelUpload.setYes();
        }
    };
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    EXPECT_FALSE(upload.sftpUploadFile());

    EXPECT_LT(progress.last().first, 100);
    EXPECT_FALSE(QFile::exists(uploaded(QStringLiteral("1001.prn.zip"))));
    const QStringList told = notifications();
    EXPECT_EQ(told.filter("canceled"),
              QStringList{"Process|Your print job \u201cField notes\u201d is canceled"});
    EXPECT_EQ(retryNotices(told), 0);
    EXPECT_EQ(CurrentJob::shared().cancelUpload.get(), "no");
    EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);
    EXPECT_EQ(SessionFlags::shared().guestSession.get(), "no");
    const auto row = jobRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->file_status, "FAILED");
    // One try only, and no error report for a cancel.
    for (const QString& hit :
         analytics(QStringLiteral("event"), 1) + analytics(QStringLiteral("exception"), 0)) {
        EXPECT_FALSE(hit.startsWith("EXC05")) << hit.toStdString();
    }
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).isEmpty());
}

// The panel's cancel button on the row of the job being uploaded: that upload stops and the job
// ends failed with "Print canceled"; another job of the list keeps its row and its file.
TEST_F(UploadPipeline, ThePanelsCancelStopsTheClickedJobsUploadAndNothingElse) {
    const QString otherSpool = env.root() + QStringLiteral("/spool/other.prn");
    ASSERT_TRUE(TestEnvironment::writeFile(otherSpool, "%!PS\nshowpage\n"));
    DatabaseController store;
    store.addNewFileDetails(otherSpool);
    const QString other = CurrentJob::shared().currentUuid.get();
    store.updateFilePercentage(QStringLiteral("FAILED"), other, QStringLiteral("1"));
    startJob(QStringLiteral("job.prn"), bigJob());
    ASSERT_NE(uuid, other);

    std::atomic<bool> reached{false};
    std::atomic<bool> cancelled{false};
    // Whether the job's row was still in the store when its upload heard of the cancel: the
    // job the upload then fails would be left for the retry of unfinished jobs.
    std::atomic<bool> rowAtTheCancel{false};
    std::atomic<bool> lookedAtTheRow{false};
    // The upload holds at 20 % until the cancel reaches it.
    onPercent = [&](int percent) {
        if (percent >= 20 && !reached.exchange(true)) {
            const QDeadlineTimer deadline(30000);
            while (!JobCancel::uploadCancelled() && !deadline.hasExpired()) {
                QThread::msleep(5);
            }
            rowAtTheCancel = ClientRecorders::jobRow(uuid).has_value();
            lookedAtTheRow = true;
        }
    };
    std::atomic<bool> uploadedWhole{true};
    std::atomic<bool> done{false};
    // The job runs where every job runs: on the pipeline's thread, as the job in flight.
    const PipelineExecutor::TicketPtr upload =
        PipelineExecutor::shared().submitJob(uuid, spoolPath, QStringLiteral("upload"), [&] {
            CRUFile step;
            uploadedWhole = step.compressFile(spoolPath, 1) && step.sftpUploadFile();
            done = true;
        });
    const auto serveUntil = [](const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(60000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return condition();
    };
    ASSERT_TRUE(serveUntil([&] { return reached.load() || done.load(); }));
    ASSERT_FALSE(done.load());

    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    PanelController panel;
    QPushButton button;
    button.setProperty("alternateTitle", uuid);
    panel.cancelPrinting(&button);
    // The windows' store thread works in order: this waits behind the cancel's first look into
    // the store until the upload has looked at the job's row, so a cancel whose row goes in a
    // later turn of that thread is seen with its row still there, however loaded the machine.
    WindowStoreReads::read<bool>(
        &panel,
        [&] {
            const QDeadlineTimer deadline(30000);
            while (!lookedAtTheRow.load() && !deadline.hasExpired()) {
                QThread::msleep(5);
            }
            return true;
        },
        [](bool) {});
    cancelled = true;
    ASSERT_TRUE(serveUntil([&] { return done.load(); }));
    ASSERT_TRUE(upload->wait(60000));

    EXPECT_FALSE(uploadedWhole.load());
    EXPECT_FALSE(QFile::exists(uploaded(QStringLiteral("1001.prn.zip"))));
    const QStringList told = notifications();
    EXPECT_EQ(told.filter("canceled"),
              QStringList{"Print canceled|Your print job \u201cField Trip\u201d is canceled"});
    EXPECT_EQ(retryNotices(told), 0);
    ASSERT_FALSE(trackingWords().isEmpty());
    EXPECT_EQ(trackingWords().last(), "SFTP_UPLOAD_FILE_FAILED");
    // The cancelled job's row and spool file went with the cancel, before the upload stopped.
    EXPECT_TRUE(lookedAtTheRow.load());
    EXPECT_FALSE(rowAtTheCancel.load());
    EXPECT_FALSE(jobRow().has_value());
    EXPECT_FALSE(QFile::exists(spoolPath));
    EXPECT_EQ(CurrentJob::shared().cancelUpload.get(), "no");
    const auto otherRow = ClientRecorders::jobRow(other);
    ASSERT_TRUE(otherRow.has_value());
    EXPECT_EQ(otherRow->file_status, "FAILED");
    EXPECT_TRUE(QFile::exists(otherSpool));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).isEmpty());
}

// The panel's cancel while another process holds the job store, whether it only writes
// (reads go on) or holds it whole: the cancel happens whole or not at all. Refused, the job keeps
// its row and its file, its upload is not stopped, and the student is told it was not cancelled,
// never that it completed. Once the store is free again, the same cancel goes through.
TEST_F(UploadPipeline, APanelCancelAStoreHeldElsewhereRefusesLeavesTheJobWholeAndSaysSo) {
    DatabaseController::setBusyTimeoutMs(100);
    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    for (const char* hold : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(hold);
        startJob(QStringLiteral("job.prn"), "%!PS\nshowpage\n");
        // The job's upload holds the pipeline's thread meanwhile, as the job in flight.
        std::atomic<bool> uploading{false};
        std::atomic<bool> uploadEnds{false};
        PipelineExecutor::shared().submitJob(uuid, spoolPath, QStringLiteral("upload"), [&] {
            uploading = true;
            RunLoop::spinUntil([&] { return uploadEnds.load(); }, 60000);
        });
        ASSERT_TRUE(RunLoop::spinUntil([&] { return uploading.load(); }, 60000));
        qsizetype toldBefore = notifications().size();
        PanelController panel;
        QPushButton button;
        button.setProperty("alternateTitle", uuid);
        button.setProperty("documentName", QStringLiteral("Field Trip"));
        // The windows' store thread works in order: the cancel is done once a later read is.
        const auto cancelAndWait = [&] {
            std::atomic<bool> after{false};
            panel.cancelPrinting(&button);
            WindowStoreReads::read<bool>(
                &panel, [] { return true; }, [&after](bool) { after = true; });
            ASSERT_TRUE(RunLoop::spinUntil([&] { return after.load(); }, 60000));
        };
        {
            SQLite::Database holder(
                QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                SQLite::OPEN_READWRITE);
            holder.exec(hold);
            ASSERT_NO_FATAL_FAILURE(cancelAndWait());
            holder.exec("ROLLBACK");
        }
        EXPECT_TRUE(QFile::exists(spoolPath));
        EXPECT_TRUE(jobRow().has_value());
        EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);
        EXPECT_FALSE(CurrentJob::shared().cancelUpload.isYes());
        EXPECT_EQ(notifications().mid(toldBefore),
                  QStringList{"Print not canceled|\u201cField Trip\u201d is not canceled: Quor "
                              "could not reach its list of jobs just now. Try again in a moment."})
            << notifications().join('\n').toStdString();

        toldBefore = notifications().size();
        ASSERT_NO_FATAL_FAILURE(cancelAndWait());
        EXPECT_FALSE(QFile::exists(spoolPath));
        EXPECT_FALSE(jobRow().has_value());
        EXPECT_TRUE(JobCancel::uploadCancelled());
        EXPECT_TRUE(notifications().mid(toldBefore).isEmpty())
            << notifications().join('\n').toStdString();
        uploadEnds = true;
        ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
        JobCancel::clear();
    }
    DatabaseController::setBusyTimeoutMs(15000);
    Alerts::setAnswerer({});
}

// The trash button of a failed job while another process writes to the job store: the job
// stays whole, its file kept for a Retry, and the student hears that it was not deleted.
TEST_F(UploadPipeline, APanelDeleteAStoreHeldElsewhereRefusesKeepsTheJobAndSaysSo) {
    DatabaseController::setBusyTimeoutMs(100);
    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    startJob(QStringLiteral("job.prn"), "%!PS\nshowpage\n");
    DatabaseController().updateFilePercentage(QStringLiteral("FAILED"), uuid, QStringLiteral("1"));
    const qsizetype toldBefore = notifications().size();
    PanelController panel;
    QPushButton button;
    button.setProperty("alternateTitle", uuid);
    button.setProperty("documentName", QStringLiteral("Field Trip"));
    {
        SQLite::Database holder(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                                SQLite::OPEN_READWRITE);
        holder.exec("BEGIN IMMEDIATE");
        std::atomic<bool> after{false};
        panel.deleteDocuments(&button);
        WindowStoreReads::read<bool>(
            &panel, [] { return true; }, [&after](bool) { after = true; });
        ASSERT_TRUE(RunLoop::spinUntil([&] { return after.load(); }, 60000));
        holder.exec("ROLLBACK");
    }
    EXPECT_TRUE(QFile::exists(spoolPath));
    EXPECT_TRUE(jobRow().has_value());
    EXPECT_EQ(notifications().mid(toldBefore),
              QStringList{"File not deleted|\u201cField Trip\u201d is not deleted: Quor could not "
                          "reach its list of jobs just now. Try again in a moment."})
        << notifications().join('\n').toStdString();
    DatabaseController::setBusyTimeoutMs(15000);
    Alerts::setAnswerer({});
}

TEST_F(UploadPipeline, AReplyWithoutAUsableServerFailsTheJob) {
    for (const QString& servers : {QString(), QStringLiteral(" \t")}) {
        startJob(QStringLiteral("job.prn"), "%!PS\n", 7, servers);
        CRUFile upload;
        ASSERT_TRUE(upload.compressFile(spoolPath, 1));
        EXPECT_FALSE(upload.sftpUploadFile());
        const auto row = jobRow();
        ASSERT_TRUE(row);
        EXPECT_EQ(row->file_status, "FAILED");
        EXPECT_GE(retryNotices(notifications()), 1);
    }
}

TEST_F(UploadPipeline, APdfJobIsCompressedUnderItsPdfNameAndAlwaysPutBack) {
    const QByteArray document = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    startJob(QStringLiteral("trip.pdf.ps"), document);
    TestEnvironment::writeFile(spoolPath + QStringLiteral(".metadata"), "PPD: x\n");
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    EXPECT_TRUE(QFile::exists(spoolPath));
    EXPECT_FALSE(QFile::exists(env.root() + QStringLiteral("/spool/trip.pdf")));
    bool ok = false;
    const QByteArray packed =
        TestEnvironment::readFile(CurrentJob::shared().compressedFilePath.get());
    EXPECT_EQ(GzipCompressor::gunzip(packed, &ok), document);
    // The gzip header names the document as it was compressed.
    EXPECT_TRUE(packed.contains("trip.pdf\0"));

    // The compression fails (the client folder is taken by a file): the document is back
    // under its own name all the same, and the second failure is reported.
    QDir(env.applicationSupport() + QStringLiteral("/QUOR")).removeRecursively();
    TestEnvironment::writeFile(env.applicationSupport() + QStringLiteral("/QUOR"), "not a folder");
    for (const int counter : {1, 2}) {
        EXPECT_FALSE(upload.compressFile(spoolPath, counter));
        EXPECT_TRUE(QFile::exists(spoolPath));
        EXPECT_FALSE(QFile::exists(env.root() + QStringLiteral("/spool/trip.pdf")));
    }
    EXPECT_EQ(count(trackingWords(), "PS_FILE_COMPRESS_FAILUER"), 1);
    const QStringList hits = analytics(QStringLiteral("exception"));
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_TRUE(hits.last().startsWith("EXC06-")) << hits.last().toStdString();
    EXPECT_TRUE(hits.last().endsWith("|0|Compress file Error"));
}

TEST_F(UploadPipeline, AlwaysDeleteFilesTrueDeletesTheJobsFilesAndCounts) {
    for (const bool deleteFiles : {true, false}) {
        SCOPED_TRACE(deleteFiles);
        startJob(deleteFiles ? QStringLiteral("a.pdf.ps") : QStringLiteral("b.pdf.ps"),
                 "%PDF-1.4\n%%EOF\n", deleteFiles ? 31 : 32);
        TestEnvironment::writeFile(spoolPath + QStringLiteral(".metadata"), "PPD: x\n");
        BundleConfig::shared().alwaysDeleteFiles.set(deleteFiles ? QStringLiteral("true")
                                                                 : QStringLiteral("TRUE"));
        UserDefaults::setValue(QStringLiteral("fileCountSession"), 5);
        UserDefaults::setValue(QStringLiteral("uploadCountSession"), 2);
        CRUFile upload;
        ASSERT_TRUE(upload.compressFile(spoolPath, 1));
        const QString compressed = CurrentJob::shared().compressedFilePath.get();
        ASSERT_TRUE(upload.sftpUploadFile());
        EXPECT_EQ(jobRow()->file_status, "COMPLETED");
        EXPECT_EQ(QFile::exists(spoolPath), !deleteFiles);
        EXPECT_EQ(QFile::exists(spoolPath + QStringLiteral(".metadata")), !deleteFiles);
        EXPECT_EQ(QFile::exists(compressed), !deleteFiles);
        EXPECT_EQ(UserDefaults::value(QStringLiteral("fileCountSession")).toInt(),
                  deleteFiles ? 4 : 5);
        EXPECT_EQ(UserDefaults::value(QStringLiteral("uploadCountSession")).toInt(),
                  deleteFiles ? 3 : 2);
        EXPECT_EQ(trackingWords().contains("FILE_DELETE_SUCCESS"), deleteFiles);
        EXPECT_EQ(trackingWords().last(), "PROCESS_COMPLETED");
    }
}

TEST_F(UploadPipeline, AGuestPrintReportsToTheGuestScreenInsteadOfTheJobList) {
    startJob(QStringLiteral("guest.prn"), bigJob());
    SessionFlags::shared().guestUploadActive.setYes();
    QList<int> changes;
    int notifies = 0;
    NotificationObserver change(QStringLiteral("uploadChange"),
                                [&](const QString&, const QVariantMap&) {
                                    changes << CurrentJob::shared().uploadPercent.load();
                                });
    NotificationObserver notify(QStringLiteral("uploadNotify"),
                                [&](const QString&, const QVariantMap&) { ++notifies; });
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    ASSERT_TRUE(upload.sftpUploadFile());
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_GE(changes.first(), 11);
    EXPECT_EQ(changes.last(), 100);
    // The job's row keeps the "10" of the start: a guest's progress goes to the guest screen.
    for (const auto& [percent, stored] : progress) {
        EXPECT_EQ(stored, "10");
    }
    EXPECT_EQ(CurrentJob::shared().guestJobStatus.get(), "COMPLETED");
    EXPECT_EQ(notifies, 1);
    EXPECT_NE(SessionFlags::shared().uploadCompleted.get(), "yes");

    // A guest job that fails says so on the guest screen too.
    startJob(QStringLiteral("guest2.prn"), "%!PS\n", 1002);
    SessionFlags::shared().guestUploadActive.setYes();
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), 1);
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    EXPECT_FALSE(upload.sftpUploadFile());
    EXPECT_EQ(CurrentJob::shared().guestJobStatus.get(), "FAILED");
    EXPECT_EQ(notifies, 2);
}

TEST_F(UploadPipeline, ALogFileIsGzippedBesideItself) {
    const QString log = env.root() + QStringLiteral("/Quor.log");
    TestEnvironment::writeFile(log, "line one\nline two\n");
    EXPECT_TRUE(CRUFile().compressLogFile(log));
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(TestEnvironment::readFile(log + ".gz"), &ok),
              "line one\nline two\n");
    EXPECT_FALSE(CRUFile().compressLogFile(env.root() + QStringLiteral("/missing.log")));
}

// A print server that restarts for five seconds (nothing listens meanwhile) costs the job its
// pauses between tries, not its failure: the default tries span about 30 s.
TEST_F(UploadPipeline, APrintServerRestartingForFiveSecondsStillGetsTheJob) {
    startJob(QStringLiteral("job.prn"), bigJob(), 660);
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), 1);
    int waited = 0;
    Clock::setSleeperForTesting([this, &waited](int milliseconds) {
        sleeps << milliseconds;
        waited += milliseconds;
        if (waited >= 5000) {
            UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshd.port());
        }
    });
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(spoolPath, 1));
    EXPECT_TRUE(upload.sftpUploadFile());
    EXPECT_EQ(jobRow()->file_status, "COMPLETED");
    EXPECT_TRUE(QFile::exists(uploaded(QStringLiteral("660.prn.zip"))));
    EXPECT_EQ(retryNotices(notifications()), 0);
}

// A spool file removed before its compression ends the job failed, with its reason, and gives
// its file id up to the service.
TEST_F(UploadPipeline, ASpoolFileRemovedBeforeItsCompressionFailsTheJob) {
    CRUFile::installAsUploadStep();
    startJob(QStringLiteral("gone.prn"), bigJob(), 670);
    JobRoadRecord record;
    record.uuid = uuid;
    record.step = JobRoadRecord::Step::IdIssued;
    record.fileId = 670;
    record.printServers = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(DatabaseController().recordJobRoad(record));
    ASSERT_TRUE(QFile::remove(spoolPath));

    LoginUtil::compressAndUpload();

    EXPECT_EQ(jobRow()->file_status, "FAILED");
    EXPECT_TRUE(trackingWords().contains(QStringLiteral("PS_FILE_NOT_FOUND")));
    EXPECT_TRUE(notifications().contains(
        QStringLiteral("Print job not sent|\u201cField Trip\u201d was not sent: its print file "
                       "was removed before it could be sent. Please print the document again.")))
        << notifications().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(DatabaseController().fetchJobRoad(uuid));
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("reportError")).isEmpty(); }, 15000));
    EXPECT_TRUE(field(standIn.requestsFor(QStringLiteral("reportError")).last(), "message")
                    .contains(QStringLiteral("file id 670 abandoned")));
}

// A full disk where the compressed copy is written is said as such, through the upload step
// the client installs at start.
TEST_F(UploadPipeline, AFullDiskIsToldThroughTheInstalledStep) {
    const QString copies = env.applicationSupport() + QStringLiteral("/QUOR");
    ASSERT_TRUE(QDir().mkpath(copies));
    SmallDisk disk(copies);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    UploadActivity::watchUploads([] { return std::make_shared<CRUFile>(); });
    LoginUtil::setCompressionRetryDelayMs(0);
    startJob(QStringLiteral("big.prn"), bigJob(), 680);

    LoginUtil::compressAndUpload();

    LoginUtil::setCompressionRetryDelayMs(1000);
    UploadStep::setFactory({});
    EXPECT_EQ(jobRow()->file_status, "FAILED");
    const QStringList told = notifications();
    EXPECT_TRUE(told.contains(
        QStringLiteral("Print job not sent|\u201cField Trip\u201d was not sent: the disk of this "
                       "computer is full; free some space first. Retry it from the Quor menu to "
                       "print it.")))
        << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(told.filter(QStringLiteral("Print job not sent|")).size(), 1);
}

// A full disk with a student signed in: the client sends the job once there is space, so the
// student is told once, naming the document, and neither the retries' tries nor their uploads
// announce it again; the panel's row says why.
TEST_F(UploadPipeline, AFullDiskIsToldOnceAndTheJobGoesOnceThereIsSpace) {
    const QString copies = env.applicationSupport() + QStringLiteral("/QUOR");
    ASSERT_TRUE(QDir().mkpath(copies));
    SmallDisk disk(copies);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("student"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UploadActivity::watchUploads([] { return std::make_shared<CRUFile>(); });
    LoginUtil::setCompressionRetryDelayMs(0);
    startJob(QStringLiteral("big.prn"), bigJob(), 690);

    // The first try and two retries of unfinished jobs.
    for (int run = 0; run < 3; ++run) {
        LoginUtil::compressAndUpload();
        EXPECT_EQ(jobRow()->file_status, "FAILED");
    }
    const QStringList told = notifications();
    EXPECT_EQ(told, QStringList{QStringLiteral(
                        "Not sent yet|\u201cField Trip\u201d is not sent yet: the disk of this "
                        "computer is full. Quor sends it once there is space.")})
        << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(JobRetryWatch::isRetrying(uuid));

    disk.unmount();
    LoginUtil::compressAndUpload();
    LoginUtil::setCompressionRetryDelayMs(1000);
    UploadStep::setFactory({});
    EXPECT_EQ(jobRow()->file_status, "COMPLETED");
    const QStringList after = notifications().mid(told.size());
    EXPECT_EQ(after.size(), 1) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(after.value(0).startsWith(QStringLiteral("Uploaded|Field Trip is ready to print")))
        << after.join(QLatin1Char('\n')).toStdString();
}
