/*
 * Tests the store that keeps print jobs, their tracking steps, users, road records and owners in
 * one SQLite file. Each test drives a DatabaseController through its public methods and then
 * checks the result, often by opening the same file with its own SQLiteCpp connection, so the
 * checks see only what has been committed. The fixture clears shared client state, pins the clock
 * to one instant and installs the store as the tracking recorder; teardown undoes this in reverse.
 * The tests cover registration, stamping, time windows, deletions with their spool files, threads
 * writing at once, write holds that gather writes into one transaction, upgrades of stores from
 * earlier schema generations, and file permissions.
 */
#include "client/store/DatabaseController.h"
#include "client/state/ClientState.h"
#include "client/store/PendingTrackingRows.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace {

// Every timestamp text the tests expect is this instant, or an offset from it built with addSecs
// or addDays, in "yyyy-MM-dd HH:mm:ss" form; a move of the clock in a test shifts those texts with
// it.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0, 0));

class JobStoreTest : public ::testing::Test {
protected:
    // State is cleared before the clock is pinned and the recorder installed, so every test starts
    // with no current job. Installing the recorder here lets tracking rows that other components
    // write go to the store, which the TrackingRecorder test depends on.
    void SetUp() override {
        resetClientState();
        Clock::setNowForTesting(kNow);
        DatabaseController::installAsTrackingRecorder();
    }
    // The factory and the clock override are cleared before the state is reset, so no pinned time
    // or recorder reaches the next test.
    void TearDown() override {
        TrackingRecorder::setFactory(nullptr);
        Clock::setNowForTesting(std::nullopt);
        resetClientState();
    }

    // Registers a spool file as the poll does and answers the new job's uuid.
    QString registerJob(const QString& path) {
        // The job's uuid is read from CurrentJob because registration sets it there. For a path
        // that is already stored, registration leaves currentUuid unchanged, so this helper would
        // then answer the previous job's uuid.
        store_.addNewFileDetails(path);
        return CurrentJob::shared().currentUuid.get();
    }
    // A count other than one is recorded as a failure, and a default FileDetail is returned so the
    // caller's checks fail instead of reading an empty vector.
    FileDetail row(const QString& uuid) {
        const auto rows = store_.fetchFileDetails(uuid);
        EXPECT_EQ(rows.size(), 1u) << uuid.toStdString();
        return rows.empty() ? FileDetail{} : rows.front();
    }
    // Each call opens a new connection, so it counts only committed rows. The table name is pasted
    // into the SQL, so only literal names are passed.
    int count(const char* table) {
        SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString());
        return db.execAndGet(std::string("SELECT count(*) FROM ") + table).getInt();
    }
    static QStringList uuids(const std::vector<FileDetail>& rows) {
        QStringList out;
        for (const FileDetail& r : rows) {
            out << r.uuid;
        }
        return out;
    }
    // Gives the file_status word of each tracking row of the job, in the order fetchFileTracking
    // returns them.
    QStringList words(const QString& uuid) {
        QStringList out;
        for (const FileTracking& t : store_.fetchFileTracking(uuid)) {
            out << t.file_status;
        }
        return out;
    }
    // Writes a one-line PostScript header under the test root's spool folder. The path is returned
    // even if the write fails, and that failure is recorded.
    QString spoolFile(const QString& name) {
        const QString path = env_.root() + "/spool/" + name;
        EXPECT_TRUE(TestEnvironment::writeFile(path, "%!PS\n"));
        return path;
    }

    // Members are built in declaration order, so the environment exists before the store that
    // places its file in the environment's application support folder, and it outlives the store.
    TestEnvironment env_;
    DatabaseController store_;
};

TEST_F(JobStoreTest, StoreFileHoldsTheThreeTablesInDeleteJournalMode) {
    // Called only so the store opens or creates its file before the file is inspected.
    store_.checkProcessingFile();
    EXPECT_EQ(store_.storeFile(), env_.applicationSupport() + "/FileTracking.sqlite");
    SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString());
    // In SQLite's delete mode the rollback journal is removed after each transaction, so no
    // write-ahead files sit beside the store.
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "delete");
    // For each entity, the columns must be _pk followed by its attributes in the model's order,
    // and every column except _pk and file_details must be declared TEXT.
    for (const auto& entity : DatabaseController::managedObjectModel()) {
        SQLite::Statement columns(db, "SELECT name, type FROM pragma_table_info(?)");
        columns.bind(1, entity.name.toStdString());
        QStringList names;
        while (columns.executeStep()) {
            const QString name = QString::fromStdString(columns.getColumn(0).getString());
            const QString type = QString::fromStdString(columns.getColumn(1).getString());
            names << name;
            if (name != "_pk" && name != "file_details") {
                EXPECT_EQ(type, "TEXT") << name.toStdString();
            }
        }
        EXPECT_EQ(names, QStringList{"_pk"} + entity.attributes) << entity.name.toStdString();
    }
    // The four named indexes must all exist, so the count is exactly four.
    const int indexes =
        db.execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                      "name IN ('FileDetail_uuid', 'FileDetail_file_path', 'FileTracking_uuid', "
                      "'UserDetail_user_name')")
            .getInt();
    EXPECT_EQ(indexes, 4);
}

TEST_F(JobStoreTest, RegistrationMakesAWaitingJobAndIgnoresAPathAlreadyStored) {
    // A file id left over from the previous authorisation must not be copied into the new row.
    AuthReply::shared().fileId = 41; // the previous job's file id
    const QString path = spoolFile("a.ps");
    const QString uuid = registerJob(path);
    ASSERT_FALSE(uuid.isEmpty());
    EXPECT_TRUE(store_.checkUUID(uuid));
    EXPECT_FALSE(store_.checkUUID("no-such-uuid"));

    const FileDetail job = row(uuid);
    EXPECT_EQ(job.file_path, path);
    EXPECT_EQ(job.file_id, ""); // none until its own authorisation, never the previous job's
    EXPECT_EQ(job.file_status, "PROCESSING");
    EXPECT_EQ(job.file_status_percentage, "1");
    EXPECT_EQ(job.status_in, "N");
    EXPECT_EQ(job.release_code, "");
    EXPECT_EQ(job.email_id, "");
    EXPECT_EQ(job.file_size, "");
    // Registration stamps the pinned clock at one-second precision, and the upload start equals
    // the insert time.
    EXPECT_EQ(job.insert_dt, "2026-03-10 12:00:00");
    EXPECT_EQ(job.file_upload_starttime, job.insert_dt);
    EXPECT_TRUE(job.file_upload_endtime.isNull());
    // The test expects a non-empty address that does not start with "127".
    EXPECT_FALSE(job.device_ip.isEmpty());
    EXPECT_FALSE(job.device_ip.startsWith("127"));

    // Registration itself writes at least these three tracking steps, in this order.
    const QStringList steps = words(uuid);
    ASSERT_GE(steps.size(), 3);
    EXPECT_EQ(steps.mid(0, 3),
              (QStringList{"PROCESS_START", "ARGUEMENT_VALID", "PROPERTY_FILE_EXIST"}));
    // Every tracking row of a fresh job has an empty file id, status_in "Y", start and end times
    // equal to the insert time, and a null update_dt.
    for (const FileTracking& t : store_.fetchFileTracking(uuid)) {
        EXPECT_EQ(t.file_id, "");
        EXPECT_EQ(t.status_in, "Y");
        EXPECT_EQ(t.start_time, "2026-03-10 12:00:00");
        EXPECT_EQ(t.end_time, t.insert_dt);
        EXPECT_TRUE(t.update_dt.isNull());
    }

    // currentUuid is set to a marker first, so the test can show that registering a stored path
    // neither replaces it nor adds rows to either table.
    const int trackingRows = count("FileTracking");
    CurrentJob::shared().currentUuid = QStringLiteral("other");
    store_.addNewFileDetails(path);
    EXPECT_EQ(CurrentJob::shared().currentUuid.get(), "other");
    EXPECT_EQ(count("FileDetail"), 1);
    EXPECT_EQ(count("FileTracking"), trackingRows);
    EXPECT_EQ(store_.fetchFileDetailsWithStatusIn("N").size(), 1u);
}

// While either sign-in marker is set, a tracking entry writes no row and does not mark the job
// FAILED. Each marker is reset before the next one is set, so each case is tested alone.
TEST_F(JobStoreTest, NoTrackingRowsWhileASignInWithoutJobRuns) {
    const QString uuid = registerJob(spoolFile("a.ps"));
    const int before = count("FileTracking");
    for (TextFlag* marker :
         {&SessionFlags::shared().changeSchool, &SessionFlags::shared().statusLogin}) {
        marker->setYes();
        store_.insertFileTrackingEntry(0, "FAILED", "WS_ACCESS_FAILED", uuid, "1");
        marker->setNo();
    }
    EXPECT_EQ(count("FileTracking"), before);
    EXPECT_EQ(row(uuid).file_status, "PROCESSING");
}

TEST_F(JobStoreTest, FailureBeforeAuthorisationMarksItsOwnJobNotThePreviousOne) {
    const QString first = registerJob(spoolFile("first.ps"));
    AuthReply::shared().fileId = 700;
    // The first job now carries file id 700, and AuthReply still holds 700 when the second job is
    // registered.
    store_.updateFileId(700, first, "ignored", "/spool/first.ps");
    const QString second = registerJob(spoolFile("second.ps"));
    EXPECT_EQ(row(second).file_id, ""); // none until its own authorisation, never the last one's

    // The failure names the second job's uuid, and the file id it passes is the first job's. Only
    // the row named by the uuid is marked.
    store_.insertFileTrackingEntry(700, "FAILED", "PS_FILE_PATH_INVALID", second, "1");
    EXPECT_EQ(row(second).file_status, "FAILED");
    EXPECT_EQ(row(first).file_status, "PROCESSING");

    // A failure with no job in hand marks nothing.
    store_.insertFileTrackingEntry(700, "FAILED", "PROPERTY_FILE_NOT_EXIST", QString(), "1");
    EXPECT_EQ(row(first).file_status, "PROCESSING");

    // Marking by file id still reaches the first job carrying it.
    store_.updateFileStatus(700, "COMPLETED");
    EXPECT_EQ(row(first).file_status, "COMPLETED");
    EXPECT_EQ(row(second).file_status, "FAILED");
}

// Both jobs are registered first, so every stamp below has a sibling row it must leave alone.
TEST_F(JobStoreTest, StampsAndMarksReachOnlyTheirJob) {
    const QString a = registerJob(spoolFile("a.ps"));
    const QString b = registerJob(spoolFile("b.ps"));
    UserDefaults::setValue("usernameSession", "ann@school.example");
    store_.insertUserDetailEntry("ann@school.example");
    const QString annId = store_.getUserInfoDetails("ann@school.example");
    JobSettings::shared().duplexMode = QStringLiteral("Duplex");
    JobSettings::shared().numCopies = QStringLiteral("3");

    store_.updateUUIDUserId("U-1", a); // the poll's stamp, replaced after authorisation
    // updateFileId is expected to set the file id and the file path. The name argument does not
    // show up in the row.
    store_.updateFileId(9001, a, "unused name", "/spool/a-moved.ps");
    // Copies the file id into the job's tracking rows as well, which the loop at the end of this
    // block checks.
    store_.updateUUIDFileId(9001, a);
    store_.updateUUIDschoolAndType("SC1", "STUDENT", a);
    store_.fileNameUpdate(0, a, "Report.pdf", "Color", "12");
    store_.updateConnectionAvailability(a, "NO");
    store_.updateStatusIn(a, "Y");

    const FileDetail job = row(a);
    EXPECT_EQ(job.file_id, "9001");
    // After these calls the row holds this release code, the email taken from usernameSession, and
    // the duplex and copy settings from JobSettings.
    EXPECT_EQ(job.release_code, "xxxxxx");
    EXPECT_EQ(job.email_id, "ann@school.example");
    EXPECT_EQ(job.user_id, annId); // stamped again from the user's row
    EXPECT_EQ(job.file_duplex, "Duplex");
    EXPECT_EQ(job.file_tot_copy, "3");
    EXPECT_EQ(job.file_path, "/spool/a-moved.ps");
    EXPECT_EQ(job.school_code, "SC1");
    EXPECT_EQ(job.pc_type, "STUDENT");
    EXPECT_EQ(job.file_name, "Report.pdf");
    EXPECT_EQ(job.file_color, "Color");
    EXPECT_EQ(job.file_tot_page, "12");
    EXPECT_EQ(job.isIconnected, "NO");
    EXPECT_EQ(job.status_in, "Y");
    for (const FileTracking& t : store_.fetchFileTracking(a)) {
        EXPECT_EQ(t.file_id, "9001");
    }

    // In the untouched job, fields set at registration read as empty strings, and fields never set
    // read as null.
    const FileDetail other = row(b);
    EXPECT_EQ(other.file_id, "");
    EXPECT_EQ(other.release_code, "");
    EXPECT_TRUE(other.user_id.isNull());
    EXPECT_TRUE(other.school_code.isNull());
    EXPECT_EQ(other.file_name, "");
    EXPECT_TRUE(other.isIconnected.isNull());
    EXPECT_EQ(other.status_in, "N");
    for (const FileTracking& t : store_.fetchFileTracking(b)) {
        EXPECT_EQ(t.file_id, "");
    }

    // resetPrintJob returns status_in to "N", so both jobs are listed as waiting again, in
    // registration order.
    store_.resetPrintJob(a);
    EXPECT_EQ(row(a).status_in, "N");
    EXPECT_EQ(uuids(store_.fetchFileDetailsWithStatusIn("N")), (QStringList{a, b}));
}

// A second job that is never updated shows that percentage updates reach only the uuid they are
// given.
TEST_F(JobStoreTest, PercentageUpdatesFollowTheUpload) {
    const QString uuid = registerJob(spoolFile("a.ps"));
    const QString other = registerJob(spoolFile("b.ps"));
    const struct {
        const char* state;
        const char* percentage;
        int minutesLater;
    } steps[] = {{"PROCESSING", "10", 1}, {"PROCESSING", "57", 2}, {"COMPLETED", "100", 3}};
    for (const auto& step : steps) {
        // Each step moves the clock forward first, so update_dt must match that step's moved time,
        // for example kNow plus 120 seconds for the second step.
        Clock::setNowForTesting(kNow.addSecs(step.minutesLater * 60));
        store_.updateFilePercentage(step.state, uuid, step.percentage);
        const FileDetail job = row(uuid);
        EXPECT_EQ(job.file_status, step.state);
        EXPECT_EQ(job.file_status_percentage, step.percentage);
        EXPECT_EQ(job.update_dt,
                  kNow.addSecs(step.minutesLater * 60).toString("yyyy-MM-dd HH:mm:ss"));
    }
    EXPECT_EQ(row(other).file_status_percentage, "1");
    // Only the job updated to COMPLETED is returned by getCompletedStatus.
    EXPECT_EQ(store_.getCompletedStatus(uuid).size(), 1u);
    EXPECT_TRUE(store_.getCompletedStatus(other).empty());
}

// The window is four days, or 5760 minutes. old.ps is registered 5761 minutes back and falls
// outside it, while edge.ps at 5759 minutes is inside.
TEST_F(JobStoreTest, UserListsAreNewestFirstInsideTheFourDayWindow) {
    UserDefaults::setValue("userIdSession", "U-1");
    struct Job {
        const char* name;
        qint64 minutesAgo;
        const char* user;
        const char* state;
    };
    const Job jobs[] = {
        {"old.ps", 5761, "U-1", "FAILED"},      {"failed.ps", 3000, "U-1", "FAILED"},
        {"done.ps", 60, "U-1", "COMPLETED"},    {"someone.ps", 30, "U-2", "PROCESSING"},
        {"edge.ps", 5759, "U-1", "PROCESSING"}, {"new.ps", 1, "U-1", "PROCESSING"},
    };
    QMap<QString, QString> byName;
    for (const Job& job : jobs) {
        // Each job is registered with the clock moved back by its age, so its insert_dt carries
        // that age.
        Clock::setNowForTesting(kNow.addSecs(-job.minutesAgo * 60));
        const QString uuid = registerJob(spoolFile(job.name));
        store_.updateUUIDUserId(job.user, uuid);
        store_.updateFilePercentage(job.state, uuid, "1");
        byName[job.name] = uuid;
    }
    Clock::setNowForTesting(kNow);

    // The expected order (new, edge, done, failed) is the reverse of registration order, not the
    // order of the insert times, and it leaves out the other user's job and the job outside the
    // window.
    EXPECT_EQ(
        uuids(store_.getAllTrackingDetailsId()),
        (QStringList{byName["new.ps"], byName["edge.ps"], byName["done.ps"], byName["failed.ps"]}));
    // The COMPLETED job is left out; the FAILED job is still listed as not uploaded.
    EXPECT_EQ(uuids(store_.getUnuploadedTrackingDetailsId()),
              (QStringList{byName["new.ps"], byName["edge.ps"], byName["failed.ps"]}));
    EXPECT_EQ(uuids(store_.getFailedTrackingDetailsId()), (QStringList{byName["failed.ps"]}));
    // checkProcessingFile ignores the user and the window. It lists the PROCESSING rows in
    // registration order, including old ones and other users' jobs.
    EXPECT_EQ(uuids(store_.checkProcessingFile()),
              (QStringList{byName["someone.ps"], byName["edge.ps"], byName["new.ps"]}));

    // With no signed-in user id, the user lists are empty.
    UserDefaults::remove("userIdSession");
    EXPECT_TRUE(store_.getAllTrackingDetailsId().empty());
}

TEST_F(JobStoreTest, UsersAreFoundByNameNewestRowFirst) {
    // An unknown name gives a null QString, not an empty one.
    EXPECT_TRUE(store_.getUserInfoDetails("nobody").isNull());
    store_.insertUserDetailEntry("ann");
    const QString first = store_.getUserInfoDetails("ann");
    Clock::setNowForTesting(kNow.addSecs(60));
    // A second insert for the same name makes a new row, and the lookup then answers the newest
    // row's id.
    store_.insertUserDetailEntry("ann");
    const QString second = store_.getUserInfoDetails("ann");
    EXPECT_NE(first, second);
    // The id is the 36-character hyphenated UUID text, in upper case.
    EXPECT_EQ(second.size(), 36);
    EXPECT_EQ(second, second.toUpper());

    store_.updateUserInfo(second, "LABUSER", "SC9");
    const auto rows = store_.getUserDefaultSettings(second);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].user_name, "ann");
    EXPECT_EQ(rows[0].pc_type, "LABUSER");
    EXPECT_EQ(rows[0].school_code, "SC9");
    EXPECT_EQ(rows[0].status_in, "Y");
    // The insert time is kNow plus the 60 seconds the clock was moved before the second insert.
    EXPECT_EQ(rows[0].insert_dt, "2026-03-10 12:01:00");
    // updateUserInfo changed only the row whose id it was given, so the older row's pc_type is
    // still null.
    EXPECT_TRUE(store_.getUserDefaultSettings(first)[0].pc_type.isNull());
}

TEST_F(JobStoreTest, DeletionsRemoveOnlyTheFilesOfTheirJob) {
    const QString metadata = spoolFile("doc.pdf.ps.metadata");
    const QString document = spoolFile("doc.pdf.ps");
    const QString plain = spoolFile("plain.ps");
    const QString compressed = spoolFile("tav_1.prn.zip");
    // The job is registered by its metadata path; deleting it must also remove the document named
    // by that path without the ".metadata" suffix.
    const QString pdfJob = registerJob(metadata);
    const QString inFlight = registerJob(plain);
    // Deleting a job by id must leave this compressed file alone; deleting the job in flight by
    // its path must remove it.
    CurrentJob::shared().compressedFilePath = compressed; // belongs to the job in flight

    store_.deleteDocsId(pdfJob);
    EXPECT_FALSE(QFileInfo::exists(metadata));
    EXPECT_FALSE(QFileInfo::exists(document));
    EXPECT_TRUE(QFileInfo::exists(compressed));
    EXPECT_FALSE(store_.checkUUID(pdfJob));

    store_.deleteDocsbyPath(plain);
    EXPECT_FALSE(QFileInfo::exists(plain));
    EXPECT_FALSE(QFileInfo::exists(compressed));
    EXPECT_FALSE(store_.checkUUID(inFlight));

    // Neither touches anything for a job the store does not know.
    const QString stray = spoolFile("stray.ps");
    store_.deleteDocsbyPath(stray);
    store_.deleteDocsId("unknown");
    EXPECT_TRUE(QFileInfo::exists(stray));

    const QString a = registerJob(spoolFile("a.ps"));
    const QString b = registerJob(spoolFile("b.ps"));
    store_.updateFilePercentage("COMPLETED", b, "100");
    // Deleting an unknown uuid still returns true.
    EXPECT_TRUE(store_.deleteRecord(0, "unknown"));
    // deleteProcessList removed the job that was not finished and kept the COMPLETED one.
    store_.deleteProcessList();
    EXPECT_FALSE(store_.checkUUID(a));
    EXPECT_TRUE(store_.checkUUID(b));
    EXPECT_TRUE(store_.deleteRecord(0, b));
    EXPECT_EQ(count("FileDetail"), 0);
}

TEST_F(JobStoreTest, LaunchCleanUpsRemoveWhatIsOlderThanTheWindow) {
    // Worked case with the four-day window: the job and users made five days back are past it, and
    // those made one day back are not.
    Clock::setNowForTesting(kNow.addDays(-5));
    const QString oldFile = spoolFile("old.ps");
    const QString old = registerJob(oldFile);
    store_.insertUserDetailEntry("gone");
    store_.insertUserDetailEntry("stays-signed-in");
    const QString signedIn = store_.getUserInfoDetails("stays-signed-in");
    Clock::setNowForTesting(kNow.addDays(-1));
    const QString recentFile = spoolFile("recent.ps");
    const QString recent = registerJob(recentFile);
    store_.insertUserDetailEntry("recent");
    Clock::setNowForTesting(kNow);
    // This user's row is also five days old, but it is kept because its id is the signed-in user
    // id.
    UserDefaults::setValue("userIdSession", signedIn);

    // The three clean-ups are separate calls; here each one runs once over the same moment.
    store_.deleteLaterFileDetail();
    store_.deleteLaterFileTracking();
    store_.deleteLaterUserDetail();

    // The old job loses its row, its spool file and its tracking rows.
    EXPECT_FALSE(store_.checkUUID(old));
    EXPECT_FALSE(QFileInfo::exists(oldFile));
    EXPECT_TRUE(store_.fetchFileTracking(old).empty());
    EXPECT_TRUE(store_.checkUUID(recent));
    EXPECT_TRUE(QFileInfo::exists(recentFile));
    EXPECT_FALSE(store_.fetchFileTracking(recent).empty());
    EXPECT_TRUE(store_.getUserInfoDetails("gone").isNull());
    EXPECT_EQ(store_.getUserInfoDetails("stays-signed-in"), signedIn);
    EXPECT_FALSE(store_.getUserInfoDetails("recent").isNull());
}

// Each thread makes its own DatabaseController and uses its prefix as the uuid of its rows, so
// lost writes show up in the per-prefix counts.
TEST_F(JobStoreTest, TwoThreadsWritingAtOnceLoseNothing) {
    constexpr int kRows = 150;
    const QString shared = spoolFile("both.ps");
    auto writer = [&](const QString& prefix) {
        DatabaseController store;
        for (int i = 0; i < kRows; ++i) {
            store.insertFileTrackingEntry(i, "PROCESSING", "WS3_REQ_VALID", prefix, "40");
            if (i % 10 == 0) {
                // This runs for i = 0, 10, …, 140, which gives 15 detail rows per thread, the
                // kRows / 10 checked below.
                store.insertFileDetailEntry(0, QString(), prefix + QString::number(i), prefix);
            }
            if (i == kRows / 2) {
                // At i = 75 both threads register the same path; only one FileDetail row may
                // result.
                store.addNewFileDetails(shared);
            }
        }
    };
    std::thread first(writer, QStringLiteral("left"));
    std::thread second(writer, QStringLiteral("right"));
    first.join();
    second.join();

    EXPECT_EQ(store_.fetchFileTracking("left").size(), size_t(kRows));
    EXPECT_EQ(store_.fetchFileTracking("right").size(), size_t(kRows));
    EXPECT_EQ(store_.fetchFileDetails("left").size(), size_t(kRows / 10));
    EXPECT_EQ(store_.fetchFileDetails("right").size(), size_t(kRows / 10));
    SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString());
    SQLite::Statement same(db, "SELECT count(*) FROM FileDetail WHERE file_path = ?");
    same.bind(1, shared.toStdString());
    ASSERT_TRUE(same.executeStep());
    EXPECT_EQ(same.getColumn(0).getInt(), 1);
}

// What another process (or a thread without the hold) sees of the store.
int countOutside(const QString& storeFile, const std::string& sql) {
    SQLite::Database db(QFile::encodeName(storeFile).toStdString());
    return db.execAndGet(sql).getInt();
}

TEST_F(JobStoreTest, AJobsHeldWritesGoToTheStoreInOneTransactionAndItsOwnReadsSeeThem) {
    const QString uuid = registerJob(spoolFile("a.ps"));
    // Counts only this job's tracking rows, so other rows in the table do not change the
    // comparison.
    const std::string trackingRows =
        "SELECT count(*) FROM FileTracking WHERE uuid = '" + uuid.toStdString() + "'";
    const int rowsBefore = countOutside(store_.storeFile(), trackingRows);
    JobRoadRecord record;
    record.uuid = uuid;
    // The record is written twice, first at IdIssued and then at Compressed; the second write
    // replaces the first, and the read back must give Compressed.
    record.step = JobRoadRecord::Step::IdIssued;
    record.fileId = 4242;
    record.releaseCode = "RC";
    {
        // While this object lives on the thread, ordinary writes are held rather than committed,
        // and transactionsCommitted shows whether a commit happened.
        const DatabaseController::WriteHold hold;
        const std::int64_t commitsBefore = DatabaseController::transactionsCommitted();
        store_.updateUUIDschoolAndType("SC1", "STUDENT", uuid);
        store_.insertFileTrackingEntry(0, "PROCESSING", "WS_ACCESS_SUCCESS", uuid, "40");
        store_.updateFilePercentage("PROCESSING", uuid, "50");
        ASSERT_TRUE(store_.recordJobRoad(record));
        ASSERT_TRUE(store_.recordJobOwner(uuid, JobOwner::waitingForAnyone()));
        record.step = JobRoadRecord::Step::Compressed;
        ASSERT_TRUE(store_.recordJobRoad(record));

        // Nothing has reached the store yet, and the road record is read back from the hold.
        EXPECT_EQ(DatabaseController::transactionsCommitted(), commitsBefore);
        EXPECT_EQ(countOutside(store_.storeFile(), trackingRows), rowsBefore);
        EXPECT_EQ(countOutside(store_.storeFile(), "SELECT count(*) FROM JobRoad"), 0);
        // The road record is answered from the held writes, without committing them.
        const std::optional<JobRoadRecord> read = store_.fetchJobRoad(uuid);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->step, JobRoadRecord::Step::Compressed);
        EXPECT_EQ(read->fileId, 4242);
        EXPECT_EQ(DatabaseController::transactionsCommitted(), commitsBefore);

        // A read of the job's row sees what this thread wrote: all of it goes in, at once.
        const FileDetail job = row(uuid);
        EXPECT_EQ(job.school_code, "SC1");
        EXPECT_EQ(job.file_status_percentage, "50");
        EXPECT_EQ(DatabaseController::transactionsCommitted(), commitsBefore + 1);
        EXPECT_EQ(countOutside(store_.storeFile(), trackingRows), rowsBefore + 1);
        EXPECT_EQ(countOutside(store_.storeFile(), "SELECT count(*) FROM JobRoad WHERE step = "
                                                   "'COMPRESSED' AND file_id = 4242"),
                  1);
        EXPECT_EQ(countOutside(store_.storeFile(), "SELECT count(*) FROM JobOwner WHERE kind = "
                                                   "'WAITING'"),
                  1);

        // A failure is not held: the user and the retry act on it at once.
        store_.insertFileTrackingEntry(0, "FAILED", "WS_ACCESS_FAILED", uuid, "1");
        EXPECT_EQ(countOutside(store_.storeFile(),
                               "SELECT count(*) FROM FileDetail WHERE file_status = 'FAILED'"),
                  1);
        EXPECT_EQ(countOutside(store_.storeFile(), trackingRows), rowsBefore + 2);

        // The road's end and a stamp wait for the hold's end.
        store_.deleteJobRoad(uuid);
        EXPECT_FALSE(store_.fetchJobRoad(uuid));
        store_.fileNameUpdate(0, uuid, "Report.pdf", "Color", "3");
        EXPECT_EQ(countOutside(store_.storeFile(), "SELECT count(*) FROM JobRoad"), 1);
    }
    // Once the hold ends, the held deletion and the file name stamp are committed.
    EXPECT_EQ(countOutside(store_.storeFile(), "SELECT count(*) FROM JobRoad"), 0);
    EXPECT_EQ(row(uuid).file_name, "Report.pdf");
}

TEST_F(JobStoreTest, AWriteThatMustLandAtOnceTakesTheHeldWritesWithItInOneTransaction) {
    const QString uuid = registerJob(spoolFile("a.ps"));
    const DatabaseController::WriteHold hold;
    // This tracking row is held and not yet committed.
    store_.insertFileTrackingEntry(0, "PROCESSING", "FILE_DELETE_SUCCESS", uuid, "1");
    const std::int64_t commitsBefore = DatabaseController::transactionsCommitted();
    // takeJob must land at once, so it commits the held row and its own write together: exactly
    // one commit, and the held row is visible from outside.
    ASSERT_TRUE(store_.takeJob(uuid, JobOwner::waitingForAnyone()));
    EXPECT_EQ(DatabaseController::transactionsCommitted(), commitsBefore + 1);
    EXPECT_EQ(countOutside(store_.storeFile(),
                           "SELECT count(*) FROM FileTracking WHERE file_status = "
                           "'FILE_DELETE_SUCCESS' AND status_in = 'Y'"),
              1);
}

TEST_F(JobStoreTest, AStoreFileReplacedUnderTheThreadsConnectionGetsTheWrites) {
    // The thread's connection is kept between calls; the file is then removed and made anew
    // (the support utility's removal, a test's fresh home) and must be the one written.
    registerJob(spoolFile("a.ps"));
    // The store's file is deleted while the thread's connection is still kept.
    ASSERT_TRUE(QFile::remove(store_.storeFile()));
    const QString uuid = registerJob(spoolFile("b.ps"));
    ASSERT_FALSE(uuid.isEmpty());
    // Only the new job is in the recreated file; the first job went with the deleted one.
    EXPECT_EQ(countOutside(store_.storeFile(), "SELECT count(*) FROM FileDetail"), 1);
    EXPECT_EQ(row(uuid).file_path, env_.root() + "/spool/b.ps");
}

TEST_F(JobStoreTest, AStoreThatCannotBeOpenedReadsEmptyAndWritesNothing) {
    // A folder where the store file should be: nothing can open it.
    const QString blocked = env_.root() + "/blocked.sqlite";
    ASSERT_TRUE(QDir().mkpath(blocked));
    // The store is given an explicit path instead of its default location.
    DatabaseController store(blocked);
    // With no open context, every read below answers empty or null, writes leave nothing, and
    // deleteRecord still returns true.
    EXPECT_EQ(store.managedObjectContext(), nullptr);
    store.addNewFileDetails(spoolFile("a.ps"));
    store.insertFileTrackingEntry(1, "FAILED", "WS_ACCESS_FAILED", "u", "1");
    EXPECT_TRUE(store.checkProcessingFile().empty());
    EXPECT_TRUE(store.getUserInfoDetails("ann").isNull());
    EXPECT_FALSE(store.checkUUID("u"));
    EXPECT_TRUE(store.deleteRecord(0, "u"));
}

TEST_F(JobStoreTest, TrackingRowsOfEveryComponentLandInTheStore) {
    CurrentJob::shared().currentUuid = QStringLiteral("JOB-1");
    // create() goes through the factory that SetUp installed, so a component that only knows the
    // recorder interface writes into the store.
    TrackingRecorder::create()->insertFileTrackingEntry(5, "PROCESSING", "USER_REQUEST_VALID",
                                                        "JOB-1", "1");
    EXPECT_EQ(words("JOB-1"), QStringList{"USER_REQUEST_VALID"});
}

} // namespace

TEST_F(JobStoreTest, AStoreOfTheEarlierSchemaKeepsItsJobsAndGainsTheRoadRecordsPrivately) {
    // A store as the earlier client left it: its tables and a job, schema generation 1.
    const QString path = spoolFile("earlier.ps");
    const QString uuid = registerJob(path);
    {
        SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString(),
                            SQLite::OPEN_READWRITE);
        // The JobRoad table is dropped and the generation set to 1, so the next use of the store
        // must bring the schema up to date.
        db.exec("DROP TABLE JobRoad");
        db.exec("PRAGMA user_version = 1");
    }
    // Group and other read bits are added, so the test can show that the upgrade takes them away
    // again.
    QFile::setPermissions(store_.storeFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ReadGroup);

    JobRoadRecord record;
    record.uuid = uuid;
    record.step = JobRoadRecord::Step::Compressed;
    record.fileId = 77;
    record.releaseCode = "RC0077";
    record.printServers = "10.0.0.1^10.0.0.2";
    record.selectionLogic = "RANDOM";
    record.compressedPath = "/tmp/tav_1.prn.zip";
    // 5,000,000,000 is above 2^32 (4,294,967,296), so a value cut to 32 bits would read back
    // wrong.
    record.sizeBefore = 5'000'000'000ULL; // beyond 32 bits
    record.sizeAfter = 1234;
    ASSERT_TRUE(store_.recordJobRoad(record));
    // The existing job and its path survive the upgrade.
    EXPECT_EQ(row(uuid).file_path, path);
    EXPECT_EQ(QFileInfo(store_.storeFile()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    const std::optional<JobRoadRecord> read = store_.fetchJobRoad(uuid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->step, JobRoadRecord::Step::Compressed);
    EXPECT_EQ(read->fileId, 77);
    EXPECT_EQ(read->releaseCode, "RC0077");
    EXPECT_EQ(read->printServers, "10.0.0.1^10.0.0.2");
    EXPECT_EQ(read->compressedPath, "/tmp/tav_1.prn.zip");
    EXPECT_EQ(read->sizeBefore, 5'000'000'000ULL);
    // A field that was never set reads back as null.
    EXPECT_TRUE(read->uploadServer.isNull());

    // A later step replaces the record; a record outlives its job only until it is asked for.
    record.step = JobRoadRecord::Step::Uploaded;
    record.uploadServer = "10.0.0.2";
    ASSERT_TRUE(store_.recordJobRoad(record));
    EXPECT_EQ(store_.fetchJobRoad(uuid)->uploadServer, "10.0.0.2");
    // The Uploaded record replaced the Compressed one, so the table still holds a single row.
    EXPECT_EQ(count("JobRoad"), 1);
    // A record is listed as without a job only after its job's row is removed.
    EXPECT_TRUE(store_.fetchJobRoadsWithoutJob().empty());
    store_.deleteRecord(0, uuid);
    const std::vector<JobRoadRecord> orphans = store_.fetchJobRoadsWithoutJob();
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans.front().fileId, 77);
    store_.deleteJobRoad(uuid);
    EXPECT_EQ(count("JobRoad"), 0);
}

// A store of the generation before jobs had owners: a job with a user id becomes that account's
// (its name from the user's row), a taken, unfinished job without one the account signed in on
// this desktop account; a waiting job stays nobody's. The owner is read back as written.
TEST_F(JobStoreTest, AStoreFromBeforeOwnersGivesItsJobsTheirOwners) {
    // Three jobs: one taken and stamped with a user id, one taken and FAILED without a user id,
    // and one left waiting with status_in "N".
    const QString stamped = registerJob(spoolFile("stamped.ps"));
    const QString unstamped = registerJob(spoolFile("unstamped.ps"));
    const QString waiting = registerJob(spoolFile("waiting.ps"));
    store_.insertUserDetailEntry(QStringLiteral("bob@school.edu"));
    const QString bob = store_.getUserInfoDetails(QStringLiteral("bob@school.edu"));
    store_.updateUUIDUserId(bob, stamped);
    store_.updateStatusIn(stamped, QStringLiteral("Y"));
    store_.updateStatusIn(unstamped, QStringLiteral("Y"));
    store_.updateFilePercentage(QStringLiteral("FAILED"), unstamped, QStringLiteral("0"));
    {
        SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString(),
                            SQLite::OPEN_READWRITE);
        // JobOwner is dropped and the generation set to 3, so the first owner lookup below
        // triggers the upgrade that assigns owners.
        db.exec("DROP TABLE JobOwner");
        db.exec("PRAGMA user_version = 3");
    }
    // The signed-in name is set before the upgrade runs, because the unstamped taken job is given
    // to this account.
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));

    const std::optional<JobOwner> ofStamped = store_.fetchJobOwner(stamped);
    ASSERT_TRUE(ofStamped);
    EXPECT_EQ(ofStamped->kind(), JobOwner::Kind::Account);
    EXPECT_EQ(ofStamped->userName(), "bob@school.edu");
    EXPECT_EQ(ofStamped->userId(), bob);
    const std::optional<JobOwner> ofUnstamped = store_.fetchJobOwner(unstamped);
    ASSERT_TRUE(ofUnstamped);
    EXPECT_EQ(ofUnstamped->kind(), JobOwner::Kind::Account);
    EXPECT_EQ(ofUnstamped->userName(), "ann@school.edu");
    EXPECT_FALSE(store_.fetchJobOwner(waiting).has_value());
    // The unstamped, unuploaded job is found for the signed-in name only.
    EXPECT_EQ(store_.getUnuploadedDetailsWithoutUserIdOf(QStringLiteral("ann@school.edu")).size(),
              1u);
    EXPECT_TRUE(
        store_.getUnuploadedDetailsWithoutUserIdOf(QStringLiteral("carl@school.edu")).empty());

    const JobOwner signIn = JobOwner::signIn(QStringLiteral("carl@school.edu"), 3);
    // Taking the waiting job sets its status_in to "Y" and records a sign-in owner with that
    // sign-in's session.
    ASSERT_TRUE(store_.takeJob(waiting, signIn));
    EXPECT_EQ(row(waiting).status_in, "Y");
    const std::optional<JobOwner> ofWaiting = store_.fetchJobOwner(waiting);
    ASSERT_TRUE(ofWaiting);
    EXPECT_EQ(ofWaiting->kind(), JobOwner::Kind::SignIn);
    EXPECT_EQ(ofWaiting->session(), signIn.session());

    // The sign-in completes on a lab computer: only its own job becomes the account's.
    EXPECT_EQ(store_.adoptJobsOfSignIn(signIn.session(), QStringLiteral("carl@school.edu"),
                                       QStringLiteral("42"), false),
              1);
    EXPECT_EQ(row(waiting).user_id, "42");
    EXPECT_EQ(store_.fetchJobOwner(waiting)->kind(), JobOwner::Kind::Account);
    EXPECT_TRUE(row(unstamped).user_id.isEmpty());
    UserDefaults::remove(QStringLiteral("usernameSession"));

    // The launch clean-up drops the owners of removed jobs only.
    store_.deleteRecord(0, stamped);
    // After the stamped job's row is removed, only its owner counts as without a job, so only that
    // owner is deleted.
    store_.deleteOwnersWithoutJob();
    EXPECT_FALSE(store_.fetchJobOwner(stamped).has_value());
    EXPECT_TRUE(store_.fetchJobOwner(unstamped).has_value());
}

namespace {

// The 07777 mask keeps the permission and setuid, setgid and sticky bits and drops the file type
// bits. A failed stat is recorded, and the zeroed struct then gives 0.
mode_t modeOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

} // namespace

// Under the usual umask, the store's folder and files are the owner's alone from the moment
// they exist: a store whose first transaction cannot even start (its journal's name is taken)
// is already private, and so are its journal while a transaction is open and the file of rows
// the windows' thread keeps for it.
TEST_F(JobStoreTest, StoreFilesArePrivateFromTheirFirstByte) {
    // With umask 022, files and folders would normally get 0644 and 0755, so 0600 and 0700 can
    // only come from the store itself.
    const mode_t saved = ::umask(022);
    const QString file = store_.storeFile();
    const QString folder = QFileInfo(file).absolutePath();
    QDir(folder).removeRecursively();
    // A folder takes the rollback journal's name, so SQLite cannot create the journal and the
    // first transaction cannot start.
    ASSERT_TRUE(QDir().mkpath(file + "-journal"));

    // The read still answers empty, and the file it left behind must already be private.
    EXPECT_TRUE(store_.fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // The blocking folder is removed so that normal writes can go ahead.
    ASSERT_TRUE(QDir(file + "-journal").removeRecursively());
    const QString uuid = registerJob(spoolFile("first.ps"));
    ASSERT_FALSE(uuid.isEmpty());
    DatabaseController::TrackingEntry entry;
    entry.fileStatus = QStringLiteral("PROCESSING");
    entry.trackingStatus = QStringLiteral("PROCESS_START");
    entry.uuid = uuid;
    entry.time = DatabaseController::currentTimeText();
    // Appending writes the ".pending" file next to the store, and that file's mode is checked
    // below.
    ASSERT_TRUE(PendingTrackingRows(file).append(entry));
    {
        SQLite::Database db(QFile::encodeName(file).toStdString(), SQLite::OPEN_READWRITE);
        // In delete journal mode the journal exists only during a write transaction, so an
        // IMMEDIATE transaction with an update is held open while the modes are read.
        SQLite::Transaction open(db, SQLite::TransactionBehavior::IMMEDIATE);
        db.exec("UPDATE FileDetail SET file_status = 'PROCESSING'");
        for (const QString& path : {file, file + "-journal", file + ".pending"}) {
            EXPECT_EQ(modeOf(path), 0600u) << path.toStdString();
        }
    }
    ::umask(saved);
}

// A store whose job owners kept each account's password (in its stored form) is brought up
// without it: the owners stay, the column goes, and no byte of the file holds the password.
TEST_F(JobStoreTest, AStoreWhoseOwnersKeptPasswordsKeepsNoneOfThem) {
    const QString uuid = registerJob(spoolFile("owned.ps"));
    // These bytes are only searched for verbatim in the files; their content plays no other part.
    const QByteArray kept = "c2VjcmV0LXBhc3N3b3JkLW9mLWFubg==";
    {
        SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString(),
                            SQLite::OPEN_READWRITE);
        // The column is added only if the current schema lacks it, so the setup works whether or
        // not the store still creates the column.
        const bool hasColumn =
            db.execAndGet("SELECT count(*) FROM pragma_table_info('JobOwner') WHERE name = "
                          "'credential'")
                .getInt() > 0;
        if (!hasColumn) {
            db.exec("ALTER TABLE JobOwner ADD COLUMN credential TEXT");
        }
        SQLite::Statement insert(db, "INSERT OR REPLACE INTO JobOwner (uuid, kind, user_name, "
                                     "user_id, credential, session, update_dt) VALUES (?, "
                                     "'ACCOUNT', 'ann@school.edu', '7', ?, 'run-1', '')");
        insert.bind(1, uuid.toStdString());
        insert.bind(2, kept.toStdString());
        insert.exec();
        // Generation 4 marks a store from before the column was removed, so the next use must run
        // that upgrade.
        db.exec("PRAGMA user_version = 4");
    }
    // This precondition confirms the bytes are really in the file before the upgrade, so their
    // absence afterwards means something.
    ASSERT_TRUE(TestEnvironment::readFile(store_.storeFile()).contains(kept));

    // The lookup runs the upgrade; the owner's kind, name and id must survive it.
    const std::optional<JobOwner> owner = store_.fetchJobOwner(uuid);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->kind(), JobOwner::Kind::Account);
    EXPECT_EQ(owner->userName(), "ann@school.edu");
    EXPECT_EQ(owner->userId(), "7");
    SQLite::Database db(QFile::encodeName(store_.storeFile()).toStdString());
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM pragma_table_info('JobOwner') WHERE name = "
                            "'credential'")
                  .getInt(),
              0);
    // Every file in the application support folder is scanned as raw bytes, so a copy left
    // anywhere in the store or in a file beside it fails the test.
    for (const QString& path : QDir(env_.applicationSupport()).entryList(QDir::Files)) {
        EXPECT_FALSE(
            TestEnvironment::readFile(env_.applicationSupport() + "/" + path).contains(kept))
            << path.toStdString();
    }
}
