#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/OwnerRoads.h"
#include "client/pipeline/intake/JobEndMark.h"
#include "client/pipeline/intake/SpoolScanner.h"
#include "client/pipeline/intake/SpoolSettling.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/RemovalsRefused.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records what the poll asks of the windows and of the pipeline.
// The poll thread and the main thread both record, hence the lock.
class RecordingNavigation : public ViewNavigation {
public:
    std::function<void()> onStartOperation;

    void startOperation() override {
        record("startOperation " +
               QFileInfo(CurrentJob::shared().currentFilePath.get()).fileName());
        if (onStartOperation) {
            onStartOperation();
        }
    }
    void bringWindowForward() override { record("bringWindowForward"); }
    bool isWizardWindowVisible() override { return false; }
    void closeWizardWindow() override { record("closeWizardWindow"); }
    void relaunchAfterDelay(double) override { record("relaunchAfterDelay"); }
    void emptyUserNameAndPassword() override { record("emptyUserNameAndPassword"); }
    void showPrintAlert() override { record("showPrintAlert"); }
    void guestPrint(const QString&, const QString& path) override {
        record("guestPrint");
        guestPath.set(path);
    }
    void updateNormalIcon() override { record("updateNormalIcon"); }

    int count(const QString& call) const {
        std::lock_guard lock(mutex_);
        return calls_.count(call);
    }
    Guarded<QString> guestPath;

private:
    void record(const QString& call) {
        std::lock_guard lock(mutex_);
        calls_ << call;
    }
    mutable std::mutex mutex_;
    QStringList calls_;
};

class SpoolPoll : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        DatabaseController::installAsTrackingRecorder();
        spool_ = Folders::spoolFolder(GeneralModel::userName());
        ASSERT_TRUE(QDir().mkpath(spool_));
        now_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        Clock::setNowForTesting(now_);
    }
    void TearDown() override {
        Clock::setNowForTesting(std::nullopt);
        TrackingRecorder::setFactory(nullptr);
        resetClientState();
    }

    // A whole job file that is `age` seconds old by the test clock.
    QString drop(const QString& name, double age,
                 const QByteArray& content =
                     "\x1b%-12345X@PJL JOB NAME=\"doc\"\n\x04\x1b%-12345X@PJL EOJ\n\x1b%-12345X") {
        const QString path = spool_ + "/" + name;
        EXPECT_TRUE(TestEnvironment::writeFile(path, content));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(now_.addMSecs(static_cast<qint64>(-age * 1000)),
                                     QFileDevice::FileModificationTime));
        return path;
    }

    void signIn() {
        UserDefaults::setValue("usernameSession", "ann@example.edu");
        UserDefaults::setValue("passwordSession", "c2VjcmV0");
    }

    QStringList registeredNames() {
        QStringList names;
        for (const auto& status : {"N", "Y"}) {
            for (const FileDetail& row :
                 DatabaseController().fetchFileDetailsWithStatusIn(status)) {
                names << QFileInfo(row.file_path).fileName() + ":" + status;
            }
        }
        names.sort();
        return names;
    }

    TestEnvironment env_;
    QString spool_;
    QDateTime now_;
};

TEST(SpoolScannerTest, JobFilesAreKnownByTheirExactSuffixes) {
    using K = SpoolScanner::Kind;
    EXPECT_EQ(SpoolScanner::kindOf("a.ps"), K::PostScriptJob);
    EXPECT_EQ(SpoolScanner::kindOf("a.pdf.ps"), K::PdfDocument);
    EXPECT_EQ(SpoolScanner::kindOf("a.pdf.ps.metadata"), K::PdfMetadata);
    EXPECT_EQ(SpoolScanner::kindOf("a.psx"), K::Other);
    EXPECT_EQ(SpoolScanner::kindOf("a.ps.metadata"), K::Other);
    EXPECT_EQ(SpoolScanner::kindOf("a.ps.txt"), K::Other);
}

TEST(SpoolScannerTest, AgeIsMeasuredToTheNanosecond) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(100'900);
    EXPECT_DOUBLE_EQ(SpoolScanner::ageSeconds(now, 98'000'000'000), 2.9);
    EXPECT_DOUBLE_EQ(SpoolScanner::ageSeconds(now, 100'900'000'001), -0.000000001);
    EXPECT_FALSE(SpoolScanner::tooOld(179.9));
    EXPECT_TRUE(SpoolScanner::tooOld(180.0));
}

// A file is whole once neither its size nor its date changed for 2 seconds, whatever the
// clock does. Each row is one poll's look at the file "a.ps".
TEST(SpoolSettlingTest, AFileIsWholeOnceUnchangedForTwoSecondsWhateverTheClockDoes) {
    struct Look {
        double now;      // seconds of the poll's clock
        double modified; // the file's date, seconds
        qint64 size;
        bool settled;
    };
    const struct {
        const char* what;
        std::vector<Look> looks;
    } cases[] = {
        {"dated 2.5 s ago", {{100, 97.5, 10, true}}},
        {"dated 1.9 s ago, then quiet", {{100, 98.1, 10, false}, {100.2, 98.1, 10, true}}},
        {"written within the poll's second", {{100.9, 100.1, 10, false}}},
        {"still being written",
         {{100, 99.9, 10, false},
          {101, 100.9, 20, false},
          {102, 101.9, 30, false},
          {103.8, 101.9, 30, false},
          {103.9, 101.9, 30, true}}},
        {"dated after the present (clock stepped back)",
         {{100, 700, 10, false}, {101, 700, 10, false}, {102, 700, 10, true}}},
        {"clock stepped back while watched",
         {{100, 700, 10, false},
          {10, 700, 10, false},
          {11.9, 700, 10, false},
          {12, 700, 10, true}}},
        {"size changed without a new date",
         {{100, 700, 10, false},
          {101, 700, 20, false},
          {102.5, 700, 20, false},
          {103, 700, 20, true}}},
    };
    for (const auto& c : cases) {
        SpoolSettling settling;
        for (const Look& look : c.looks) {
            SpoolScanner::Entry entry;
            entry.name = QStringLiteral("a.ps");
            entry.modifiedNs = static_cast<qint64>(look.modified * 1000) * 1'000'000;
            entry.size = look.size;
            const QDateTime now =
                QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(look.now * 1000));
            EXPECT_EQ(settling.settled(QStringLiteral("/spool/a.ps"), entry, now), look.settled)
                << c.what << " at " << look.now;
            settling.endPoll();
        }
    }
}

TEST_F(SpoolPoll, ListsOnlyRegularFilesDirectlyInsideTheFolder) {
    drop("real.ps", 10);
    QDir().mkpath(spool_ + "/folder.ps");
    const QString outside = env_.root() + "/elsewhere.ps";
    TestEnvironment::writeFile(outside, "x");
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(spool_ + "/link.ps").constData()),
              0);
    drop(".hidden.ps", 10);
    const auto entries = SpoolScanner::listEntries(spool_);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "real.ps");
}

TEST_F(SpoolPoll, AJobFileWhoseNameIsNoTextIsRenamedSoItsNameOpensIt) {
    const QByteArray folder = QFile::encodeName(spool_);
    const auto place = [&](const QByteArray& name, const QByteArray& content) {
        const int fd = ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
        ::close(fd);
    };
    // A Latin-1 name: 0xE9 alone is no UTF-8.
    place("caf\xe9.ps", "first");
    auto entries = SpoolScanner::listEntries(spool_);
    ASSERT_EQ(entries.size(), 1);
    const QString path = spool_ + "/" + entries[0].name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(file.readAll(), "first");
    EXPECT_EQ(entries[0].name, QString::fromUtf8("caf\xef\xbf\xbd.ps"));

    // While the readable name is taken, the other file stays as it is and is not listed.
    place("caf\xe9.ps", "second");
    entries = SpoolScanner::listEntries(spool_);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, QString::fromUtf8("caf\xef\xbf\xbd.ps"));
    EXPECT_EQ(::access((folder + "/caf\xe9.ps").constData(), F_OK), 0);
}

TEST_F(SpoolPoll, FreshJobsWaitWithoutSignedInUserAndAreTakenWithOne) {
    RecordingNavigation nav;
    drop("one.ps", 10);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"one.ps:N"}));
    EXPECT_EQ(nav.count("startOperation one.ps"), 0);
    EXPECT_EQ(nav.count("bringWindowForward"), 1); // the hidden window comes forward

    signIn();
    drop("two.ps", 5);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"one.ps:Y", "two.ps:Y"}));
    EXPECT_EQ(nav.count("startOperation one.ps"), 1);
    EXPECT_EQ(nav.count("startOperation two.ps"), 1);
    EXPECT_EQ(nav.count("updateNormalIcon"), 2);
}

TEST_F(SpoolPoll, EveryJobFileIsJudgedByItsOwnAge) {
    RecordingNavigation nav;
    drop("a.ps", 40);
    drop("b.ps", 30);
    drop("c.ps", 20);
    // Too young for a format without an end mark: it waits for the next poll, the others do not
    // wait for it.
    drop("d.ps", 1, "%!PS-Adobe-3.0\nshowpage\n");
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"a.ps:N", "b.ps:N", "c.ps:N"}));

    // Three seconds later the newest is old enough as well.
    now_ = now_.addSecs(3);
    Clock::setNowForTesting(now_);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"a.ps:N", "b.ps:N", "c.ps:N", "d.ps:N"}));
}

TEST_F(SpoolPoll, AFileTooOldIsAFailedJobThatStaysForTheUsersRetry) {
    RecordingNavigation nav;
    const QString path = drop("old.ps", 180);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"old.ps:Y"}));
    EXPECT_EQ(DatabaseController().fetchFileDetailsWithStatusIn("Y").front().file_status, "FAILED");
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(nav.count("startOperation old.ps"), 0);
    const FileDetail row = DatabaseController().fetchFileDetailsWithStatusIn("Y").front();
    QStringList words;
    for (const FileTracking& step : DatabaseController().fetchFileTracking(row.uuid)) {
        words << step.file_status;
    }
    EXPECT_EQ(words, QStringList({"PROCESS_START", "ARGUEMENT_VALID", "PS_FILE_TOO_OLD"}));
    EXPECT_EQ(row.file_status_percentage, "0");
}

TEST_F(SpoolPoll, AnIdlePollOverStaleFilesRepeatsNoneOfThePreviousPollsLines) {
    RecordingNavigation nav;
    for (int i = 0; i < 50; ++i) {
        drop(QStringLiteral("stale-%1.ps").arg(i, 2, 10, QLatin1Char('0')), 600 + i);
    }
    LogCapture log;
    nav.startPrintJob();
    const QString first = log.text();
    EXPECT_EQ(first.count("Sorted file list"), 1);
    EXPECT_EQ(first.count("ps fileName - stale-"), 50);
    EXPECT_EQ(first.count("Time difference is high"), 1);
    // The stale files became failed jobs at once: one line for all of them, none per file.
    QStringList firstTen;
    for (int i = 49; i >= 40; --i) {
        firstTen << QStringLiteral("stale-%1.ps").arg(i);
    }
    EXPECT_EQ(first.count("50 job files printed more than 3 minutes ago registered as failed: " +
                          firstTen.join(", ") + " and 40 more"),
              1);
    EXPECT_EQ(first.count("registerFileDetails"), 0);
    EXPECT_EQ(first.count("insertFileTrackingEntry"), 0);

    // The same folder three seconds later: no name, no verdict on the stale file again.
    now_ = now_.addSecs(3);
    Clock::setNowForTesting(now_);
    nav.startPrintJob();
    const QString second = log.text().mid(first.size());
    EXPECT_FALSE(second.contains("Sorted file list"));
    EXPECT_FALSE(second.contains("stale-"));
    EXPECT_FALSE(second.contains("Time difference is high"));
    EXPECT_TRUE(second.contains("ViewNavigation:: startPrintJob: ends"));

    // A new job changes the listing: it is logged again, and the job is taken.
    drop("fresh.ps", 5);
    nav.startPrintJob();
    const QString third = log.text().mid(first.size() + second.size());
    EXPECT_EQ(third.count("Sorted file list"), 1);
    EXPECT_TRUE(third.contains("ps fileName - fresh.ps"));
    // Only what changed: the old files' names are not written again.
    EXPECT_TRUE(third.contains("Sorted file list: 51 files; new: fresh.ps; rewritten: none; "
                               "gone: none"))
        << third.toStdString();
    EXPECT_FALSE(third.contains("stale-")) << third.toStdString();
    // Each stale file became a failed job once, at the first poll; the new one waits.
    QStringList expected{"fresh.ps:N"};
    for (int i = 0; i < 50; ++i) {
        expected << QStringLiteral("stale-%1.ps:Y").arg(i, 2, 10, QLatin1Char('0'));
    }
    EXPECT_EQ(registeredNames(), expected);
}

// A client left alone polls every three seconds all day: only a poll that found something new
// writes its lines.
TEST_F(SpoolPoll, IdlePollsWriteNothingUntilSomethingChanges) {
    RecordingNavigation nav;
    LogCapture log;
    // The first poll lists the folder; the second is the first idle one, unlike it.
    nav.startPrintJob();
    nav.startPrintJob();
    const QString first = log.text();
    EXPECT_TRUE(first.contains("ViewNavigation:: startPrintJob: ends"));
    for (int i = 0; i < 10; ++i) {
        now_ = now_.addSecs(3);
        Clock::setNowForTesting(now_);
        nav.startPrintJob();
    }
    EXPECT_EQ(log.text().mid(first.size()).toStdString(), "");

    // A job arrives: that poll is logged whole, from its first line.
    drop("essay.ps", 5);
    nav.startPrintJob();
    const QString busy = log.text().mid(first.size());
    EXPECT_TRUE(busy.contains("ViewNavigation:: startPrintJob: starts"));
    EXPECT_TRUE(busy.contains("essay.ps"));
    EXPECT_TRUE(busy.contains("ViewNavigation:: startPrintJob: ends"));
    EXPECT_LT(busy.indexOf("startPrintJob: starts"), busy.indexOf("essay.ps"));
}

TEST_F(SpoolPoll, PdfQueueJobRegistersOnlyItsMetadataFile) {
    RecordingNavigation nav;
    drop("doc.pdf.ps", 12);
    drop("doc.pdf.ps.metadata", 11);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"doc.pdf.ps.metadata:N"}));
}

// A PDF updated in place carries an end mark after each revision: the document is taken only
// once its mark is there and it has stopped changing, so the print server gets every revision.
TEST_F(SpoolPoll, APdfUpdatedInPlaceIsTakenOnlyOnceItStoppedChanging) {
    RecordingNavigation nav;
    signIn();
    QByteArray taken;
    nav.onStartOperation = [&] { taken = TestEnvironment::readFile(spool_ + "/doc.pdf.ps"); };
    drop("doc.pdf.ps.metadata", 10, "PPD=x\n");
    const QByteArray first = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
    const QByteArray whole = first + "2 0 obj\n<<>>\nendobj\ntrailer\n<</Prev 9>>\n%%EOF\n";
    drop("doc.pdf.ps", 0, first);
    nav.startPrintJob();
    EXPECT_TRUE(registeredNames().isEmpty()) << "taken at its first end mark";

    // The update is written one second later; the poll after it still sees a changing file.
    now_ = now_.addSecs(1);
    Clock::setNowForTesting(now_);
    drop("doc.pdf.ps", 0, whole);
    nav.startPrintJob();
    EXPECT_TRUE(registeredNames().isEmpty());

    now_ = now_.addSecs(3);
    Clock::setNowForTesting(now_);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"doc.pdf.ps.metadata:Y"}));
    EXPECT_EQ(taken, whole);
}

// A writer that pauses longer than the settling time after a revision still holds the PDF
// open: it is taken once the writer closed it.
TEST_F(SpoolPoll, APdfItsWriterHoldsOpenIsTakenOnlyOnceClosed) {
    RecordingNavigation nav;
    signIn();
    QByteArray taken;
    nav.onStartOperation = [&] { taken = TestEnvironment::readFile(spool_ + "/doc.pdf.ps"); };
    drop("doc.pdf.ps.metadata", 10, "PPD=x\n");
    nav.startPrintJob(); // the folder is watched from the first poll on
    const QByteArray first = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
    const QByteArray update = "2 0 obj\n<<>>\nendobj\ntrailer\n<</Prev 9>>\n%%EOF\n";
    QFile writer(spool_ + "/doc.pdf.ps");
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    ASSERT_EQ(writer.write(first), first.size());
    ASSERT_TRUE(writer.flush());
    // Six seconds of pause: settled by its date.
    ASSERT_TRUE(writer.setFileTime(now_.addSecs(-6), QFileDevice::FileModificationTime));
    nav.startPrintJob();
    EXPECT_TRUE(registeredNames().isEmpty()) << "taken while its writer held it open";

    ASSERT_EQ(writer.write(update), update.size());
    writer.close();
    QFile dated(spool_ + "/doc.pdf.ps");
    ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
    ASSERT_TRUE(dated.setFileTime(now_.addSecs(-3), QFileDevice::FileModificationTime));
    dated.close();
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"doc.pdf.ps.metadata:Y"}));
    EXPECT_EQ(taken, first + update);
}

// A print chain whose earlier filters are slow creates the job file and writes the job seconds
// later, holding the file open throughout: what it holds before (nothing, or the first bytes of
// the exit sequence) is never taken, however long it stays so; the whole job is, by its marks,
// while the writer still holds it.
TEST_F(SpoolPoll, AJobFileItsWriterCreatedIsTakenOnlyOnceItHoldsTheWholeJob) {
    const QByteArray job = "\x1b%-12345X@PJL JOB NAME=\"doc\"\n%!PS-Adobe-3.0\nshowpage\n"
                           "\x04\x1b%-12345X@PJL EOJ\n\x1b%-12345X";
    RecordingNavigation nav;
    signIn();
    QString takenName;
    QByteArray taken;
    nav.onStartOperation = [&] {
        takenName = QFileInfo(CurrentJob::shared().currentFilePath.get()).fileName();
        taken = TestEnvironment::readFile(CurrentJob::shared().currentFilePath.get());
    };
    nav.startPrintJob(); // the folder is watched from the first poll on
    const struct {
        const char* name;
        qsizetype headBytes;
    } writers[] = {{"job1.ps", 0}, {"job2.ps", 5}};
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        const QString name = QString::fromLatin1(writer.name);
        const int fd = ::open(QFile::encodeName(spool_ + "/" + name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, job.constData(), static_cast<size_t>(writer.headBytes)),
                  writer.headBytes);
        // The writer pauses: the file is settled by its date, poll after poll.
        const auto dateBack = [&](int seconds) {
            const std::int64_t at = now_.addSecs(-seconds).toSecsSinceEpoch();
            const timespec times[2] = {{static_cast<time_t>(at), 0}, {static_cast<time_t>(at), 0}};
            return ::futimens(fd, times) == 0;
        };
        ASSERT_TRUE(dateBack(6));
        for (int poll = 0; poll < 3; ++poll) {
            nav.startPrintJob();
            now_ = now_.addSecs(3);
            Clock::setNowForTesting(now_);
        }
        EXPECT_FALSE(registeredNames().contains(name + ":Y")) << "taken before its job was written";
        EXPECT_FALSE(registeredNames().contains(name + ":N"));
        EXPECT_EQ(nav.count("startOperation " + name), 0);

        const qsizetype rest = job.size() - writer.headBytes;
        ASSERT_EQ(::write(fd, job.constData() + writer.headBytes, static_cast<size_t>(rest)), rest);
        ASSERT_TRUE(dateBack(3));
        nav.startPrintJob();
        EXPECT_TRUE(registeredNames().contains(name + ":Y"));
        EXPECT_EQ(nav.count("startOperation " + name), 1);
        EXPECT_EQ(takenName, name);
        EXPECT_EQ(taken, job);
        ::close(fd);
    }
}

// A job file its writer closed without writing a job into it is no document to send: it is
// told as a print that failed and kept for the user's Retry, never taken as it is.
TEST_F(SpoolPoll, AJobFileClosedWithoutAJobIsToldFailedNeverSent) {
    RecordingNavigation nav;
    signIn();
    nav.startPrintJob();
    drop("empty.ps", 6, QByteArray());
    drop("cut.ps", 6, QByteArray("\x1b%-12"));
    for (int poll = 0; poll < 2; ++poll) {
        nav.startPrintJob();
    }
    EXPECT_EQ(nav.count("startOperation empty.ps"), 0);
    EXPECT_EQ(nav.count("startOperation cut.ps"), 0);
    ASSERT_EQ(registeredNames(), QStringList({"cut.ps:Y", "empty.ps:Y"}));
    for (const FileDetail& row : DatabaseController().fetchFileDetailsWithStatusIn("Y")) {
        EXPECT_EQ(row.file_status, "FAILED") << row.file_path.toStdString();
        QStringList words;
        for (const FileTracking& step : DatabaseController().fetchFileTracking(row.uuid)) {
            words << step.file_status;
        }
        EXPECT_TRUE(words.contains("PS_FILE_INCOMPLETE")) << words.join(",").toStdString();
    }
}

// A job's delete and its files' removal are one step for the poll: between the delete's commit
// and the removal (held open here; a slow disk or a kill leaves the same), the poll never takes
// the deleted job's file as a new print, and it finishes the removal once it can. A new print
// under that name later is taken.
TEST_F(SpoolPoll, APollInADeletesWindowNeverTakesTheDeletedJobsFile) {
    RecordingNavigation nav;
    const QString path = drop("held.ps", 5);
    nav.startPrintJob();
    ASSERT_EQ(registeredNames(), QStringList({"held.ps:N"}));
    {
        RemovalsRefused refused(spool_);
        if (!refused.active()) {
            GTEST_SKIP() << "this file system removes files whatever the test asks";
        }
        EXPECT_EQ(DatabaseController().deleteDocsbyPath(path),
                  DatabaseController::JobDeletion::Deleted);
        ASSERT_TRUE(QFile::exists(path));
        for (int poll = 0; poll < 2; ++poll) {
            nav.startPrintJob();
            EXPECT_TRUE(registeredNames().isEmpty()) << "the deleted job's file taken as a print";
        }
    }
    nav.startPrintJob();
    EXPECT_TRUE(registeredNames().isEmpty());
    EXPECT_FALSE(QFile::exists(path)) << "the deleted job's file left behind";

    now_ = now_.addSecs(10);
    Clock::setNowForTesting(now_);
    drop("held.ps", 3,
         "\x1b%-12345X@PJL JOB NAME=\"next\"\n\x04\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"held.ps:N"})) << "a new print under the name lost";
}

// The print system may give a new job the number of a completed one: the new print under the
// old spool name is taken as the new print it is, while the completed job's own file, kept by a
// school that keeps its spool files, is never taken again.
TEST_F(SpoolPoll, ASpoolNameACompletedJobUsedIsTakenForTheNewPrint) {
    signIn();
    const QString path = drop("job1.ps", 5);
    {
        RecordingNavigation nav;
        nav.startPrintJob();
        ASSERT_EQ(nav.count("startOperation job1.ps"), 1);
    }
    const std::vector<FileDetail> first = DatabaseController().fetchFileDetailsWithStatusIn("Y");
    ASSERT_EQ(first.size(), 1u);
    DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), first.front().uuid,
                                              QStringLiteral("100"));
    // Its file kept: neither this run's poll nor the next run's takes it again.
    for (int run = 0; run < 2; ++run) {
        RecordingNavigation nav;
        nav.startPrintJob();
        EXPECT_EQ(nav.count("startOperation job1.ps"), 0) << "a completed job taken again";
    }
    ASSERT_TRUE(QFile::remove(path));
    now_ = now_.addSecs(60);
    Clock::setNowForTesting(now_);
    LogCapture log;
    RecordingNavigation nav;
    drop("job1.ps", 3,
         "\x1b%-12345X@PJL JOB NAME=\"again\"\n\x04\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation job1.ps"), 1) << "the new print never sent";
    EXPECT_EQ(registeredNames(), QStringList({"job1.ps:Y", "job1.ps:Y"}));
    EXPECT_FALSE(log.text().contains("already registered")) << log.text().toStdString();
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation job1.ps"), 1) << "the new print taken twice";
}

// A job registered as not written to the end is sent once its writer finishes it.
TEST_F(SpoolPoll, AJobToldNotWrittenToTheEndIsTakenOnceItsWriterFinishesIt) {
    RecordingNavigation nav;
    signIn();
    const QByteArray head = "\x1b%-12345X@PJL JOB NAME=\"doc\"\n%!PS-Adobe-3.0\n";
    const QString path = drop("late.ps", 1, head);
    nav.startPrintJob();
    EXPECT_TRUE(registeredNames().isEmpty());
    now_ = now_.addSecs(200);
    Clock::setNowForTesting(now_);
    nav.startPrintJob();
    ASSERT_EQ(registeredNames(), QStringList({"late.ps:Y"}));
    const QString uuid = DatabaseController().fetchFileDetailsWithStatusIn("Y").front().uuid;
    ASSERT_EQ(DatabaseController().fetchFileDetails(uuid).front().file_status, "FAILED");
    EXPECT_EQ(nav.count("startOperation late.ps"), 0);
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation late.ps"), 0) << "a file still unfinished was taken";

    // Its writer finishes it.
    now_ = now_.addSecs(5);
    Clock::setNowForTesting(now_);
    drop("late.ps", 0, head + "showpage\n\x04\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation late.ps"), 1);
    const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(uuid);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().file_path, path);
    EXPECT_EQ(rows.front().status_in, "Y");
    EXPECT_EQ(rows.front().file_status, "PROCESSING");
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation late.ps"), 1) << "taken twice";
}

// A job registered as not written to the end is its student's: finished by its writer once
// another account is signed in at the computer, it is kept for its own student, never taken
// for the other.
TEST_F(SpoolPoll, AJobFinishedByItsWriterAfterAnotherStudentSignedInStaysItsStudents) {
    RecordingNavigation nav;
    signIn();
    const QByteArray head = "\x1b%-12345X@PJL JOB NAME=\"doc\"\n%!PS-Adobe-3.0\n";
    drop("late.ps", 1, head);
    nav.startPrintJob();
    now_ = now_.addSecs(200);
    Clock::setNowForTesting(now_);
    nav.startPrintJob();
    ASSERT_EQ(registeredNames(), QStringList({"late.ps:Y"}));
    const QString uuid = DatabaseController().fetchFileDetailsWithStatusIn("Y").front().uuid;

    UserDefaults::setValue("usernameSession", "bob@example.edu");
    now_ = now_.addSecs(5);
    Clock::setNowForTesting(now_);
    drop("late.ps", 0, head + "showpage\n\x04\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
    nav.startPrintJob();
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation late.ps"), 0) << "taken for another student";
    const std::optional<JobOwner> owner = DatabaseController().fetchJobOwner(uuid);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->kind(), JobOwner::Kind::Waiting);
    EXPECT_EQ(owner->userName(), "ann@example.edu");
    EXPECT_FALSE(DatabaseController().takeJob(uuid, OwnerRoads::signedInAccount()));
    // Her own sign-in takes it.
    signIn();
    EXPECT_TRUE(DatabaseController().takeJob(uuid, OwnerRoads::signedInAccount()));
}

TEST_F(SpoolPoll, AWaitingJobWhoseFileVanishedIsRemovedFromTheStore) {
    RecordingNavigation nav;
    const QString gone = drop("gone.ps", 10);
    nav.startPrintJob();
    QFile::remove(gone);
    signIn();
    drop("next.ps", 5);
    nav.startPrintJob();
    EXPECT_EQ(registeredNames(), QStringList({"next.ps:Y"}));
    EXPECT_EQ(nav.count("startOperation gone.ps"), 0);
    EXPECT_EQ(nav.count("startOperation next.ps"), 1);
}

TEST_F(SpoolPoll, EachOneShotRequestIsServedOnce) {
    RecordingNavigation nav;
    SessionFlags& flags = SessionFlags::shared();
    flags.closeWindowAtNextPoll.setYes();
    flags.showWindowAtNextPoll = 1;
    flags.clearLoginAtNextPoll.setYes();
    flags.relaunchAtNextPoll.setYes();
    nav.startPrintJob();
    nav.startPrintJob();
    EXPECT_EQ(nav.count("closeWizardWindow"), 1);
    EXPECT_EQ(nav.count("emptyUserNameAndPassword"), 1);
    EXPECT_EQ(nav.count("relaunchAfterDelay"), 1);
    // forward once for the relaunch, the clear-login and the show-window request each
    EXPECT_EQ(nav.count("bringWindowForward"), 3);
    EXPECT_TRUE(flags.closeWindowAtNextPoll.isNo());
    EXPECT_EQ(flags.showWindowAtNextPoll.load(), 0);
}

TEST_F(SpoolPoll, PendingGuestPrintTakesTheNewestWaitingJob) {
    RecordingNavigation nav;
    SessionFlags::shared().guestPrintPending.setYes();
    drop("first.ps", 20);
    drop("guest.ps", 10);
    nav.startPrintJob();
    EXPECT_TRUE(RunLoop::spinUntil([&] { return nav.count("guestPrint") == 1; }, 10000));
    EXPECT_EQ(QFileInfo(CurrentJob::shared().currentFilePath.get()).fileName(), "guest.ps");
    // The guest page is handed that job itself.
    EXPECT_EQ(QFileInfo(nav.guestPath.get()).fileName(), "guest.ps");
    EXPECT_EQ(registeredNames(), QStringList({"first.ps:N", "guest.ps:Y"}));
    EXPECT_TRUE(SessionFlags::shared().guestPrintStarted.isYes());
}

TEST_F(SpoolPoll, LabComputerHoldsTheNewestWaitingJobOnlyWithALabTimeout) {
    GeneralModel().updatePlistValues({{"pcTypeSession", "LABUSER"}, {"LabTimeout", 60}});
    RecordingNavigation nav;
    const QString path = drop("lab.ps", 10);
    nav.startPrintJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.count("showPrintAlert"), 1);
    EXPECT_EQ(CurrentJob::shared().heldPrintPath.get(), path);
    EXPECT_TRUE(SessionFlags::shared().labPrintHeld.isYes());

    GeneralModel().updatePlistValues({{"LabTimeout", 0}});
    drop("lab2.ps", 5);
    nav.startPrintJob();
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.count("showPrintAlert"), 1);
}

TEST_F(SpoolPoll, APollNeverStartsInsideARunningOne) {
    RecordingNavigation nav;
    signIn();
    drop("job.ps", 10);
    int nested = 0;
    nav.onStartOperation = [&] {
        drop("meanwhile.ps", 4);
        nav.startPrintJob(); // what a poll timer firing during the pipeline's wait would do
        ++nested;
    };
    nav.startPrintJob();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(registeredNames(), QStringList({"job.ps:Y"}));
}

TEST_F(SpoolPoll, AJobThatArrivedDuringALongPipelineRunIsStillTaken) {
    RecordingNavigation nav;
    signIn();
    drop("long.ps", 10);
    nav.onStartOperation = [&] {
        nav.onStartOperation = nullptr;
        // The pipeline runs for five minutes; a job is printed one minute into it.
        now_ = now_.addSecs(60);
        drop("during.ps", 0);
        now_ = now_.addSecs(240);
        Clock::setNowForTesting(now_);
    };
    nav.startPrintJob();
    nav.startPrintJob();
    EXPECT_EQ(nav.count("startOperation during.ps"), 1);
}

TEST_F(SpoolPoll, ARunningPollThreadRegistersAndHandsOnAJob) {
    Clock::setNowForTesting(std::nullopt);
    ViewNavigation::setPollIntervalForTesting(50);
    RecordingNavigation nav;
    signIn();
    std::atomic<int> taken{0};
    nav.onStartOperation = [&] { ++taken; };
    nav.startPollThread();
    now_ = QDateTime::currentDateTime().addSecs(1); // so the dropped file is 5 s old
    drop("live.ps", 5 + 1);
    EXPECT_TRUE(RunLoop::spinUntil([&] { return taken.load() == 1; }, 10000));
    nav.stopPollThread();
    ViewNavigation::setPollIntervalForTesting(3000);
    EXPECT_EQ(registeredNames(), QStringList({"live.ps:Y"}));
}

} // namespace

TEST(JobEndMark, AFormatWithAnEndMarkIsWholeOnlyWithIt) {
    using State = JobEndMark::State;
    const QByteArray uel("\x1b%-12345X");
    const struct {
        const char* name;
        QByteArray head;
        QByteArray tail;
        State expected;
    } cases[] = {
        {"filter job closed", uel + "@PJL JOB", "showpage\n\x04" + uel + "@PJL EOJ\n" + uel,
         State::Present},
        {"closed with two end-of-job lines", uel + "@PJL JOB",
         "\x04" + uel + "@PJL EOJ\n@PJL EOJ\n" + uel, State::Present},
        {"PCL job closed with its name", uel + "@PJL JOB",
         uel + "@PJL EOJ NAME=\"Budget\"\r\n" + uel, State::Present},
        {"cut inside the body", uel + "@PJL JOB", "%%Page: 3 3\n0 0 moveto", State::Missing},
        {"cut after the first of two end-of-job lines", uel + "@PJL JOB",
         "\x04" + uel + "@PJL EOJ\n", State::Missing},
        {"cut at an exit sequence of the header", uel + "@PJL JOB", "@PJL SET COPIES=1\n" + uel,
         State::Missing},
        {"PDF closed, an update may follow", "%PDF-1.4\n",
         "trailer\n<< >>\nstartxref\n300\n%%EOF\n", State::PresentUnlessUpdated},
        {"PDF cut", "%PDF-1.4\n", "stream\nxxxx", State::Missing},
        {"PostScript without a wrapper", "%!PS-Adobe-3.0\n", "showpage\n", State::NoMark},
        {"empty file", "", "", State::Unwritten},
        {"only the first bytes of the exit sequence", "\x1b%-12", "\x1b%-12", State::Unwritten},
        {"only the first bytes of a PDF", "%PD", "%PD", State::Unwritten},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobEndMark::ofContent(c.head, c.tail), c.expected) << c.name;
    }
}

TEST(JobEndMark, APdfQueueJobIsJudgedByItsDocument) {
    TestEnvironment env;
    const QString folder = env.root() + "/marks";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TestEnvironment::writeFile(folder + "/doc.pdf.ps.metadata", "PPD=x\n"));
    ASSERT_TRUE(TestEnvironment::writeFile(folder + "/doc.pdf.ps", "%PDF-1.4\n1 0 obj\n"));
    EXPECT_EQ(JobEndMark::of(folder + "/doc.pdf.ps.metadata", SpoolScanner::Kind::PdfMetadata),
              JobEndMark::State::Missing);
    ASSERT_TRUE(TestEnvironment::writeFile(folder + "/doc.pdf.ps", "%PDF-1.4\n1 0 obj\n%%EOF\n"));
    EXPECT_EQ(JobEndMark::of(folder + "/doc.pdf.ps.metadata", SpoolScanner::Kind::PdfMetadata),
              JobEndMark::State::PresentUnlessUpdated);
}
