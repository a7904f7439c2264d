#pragma once

#include "client/state/JobOwner.h"
#include "client/store/FileDetail.h"
#include "client/store/FileTracking.h"
#include "client/store/JobRoadRecord.h"
#include "client/store/TrackingRecorder.h"
#include "client/store/UnfinishedJob.h"
#include "client/store/UserDetail.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

// The job store "FileTracking.sqlite": every spooled job (FileDetail), every recorded pipeline
// step (FileTracking) and every user who signed in (UserDetail), one SQLite table each.
//
// Each thread keeps one connection per store file and reuses it while the file on disk is the
// one it opened, so instances are cheap, may be made per call site and used from any thread.
// Each operation commits before it returns, except on a thread that holds its writes
// (WriteHold): there a job's stamps, tracking rows and road records wait in memory and go to the
// store together, in one transaction, at the next commit point. Writers wait for each other
// through SQLite's locking (busy time-out), so two threads writing at once both land. Rows come
// back in the store's order (`_pk`, insertion order) unless "newest first" is said.
class DatabaseController : public TrackingRecorder {
public:
    // A controller for the user's store file (Folders::jobStoreFile() at construction).
    DatabaseController();
    // A controller for another store file.
    explicit DatabaseController(QString storeFile);
    ~DatabaseController() override;

    // Makes TrackingRecorder::create() hand out controllers for the user's store, so that
    // every component's tracking rows land in the store.
    static void installAsTrackingRecorder();

    // --- Store access ---------------------------------------------------------------------

    // One attribute list per entity: the tables of the store and their text columns.
    struct Entity {
        QString name;
        QStringList attributes;
    };
    static const std::vector<Entity>& managedObjectModel();
    // Opens a new connection to the store file, creating it and its tables when needed
    // ("journal_mode" DELETE, busy time-out). Throws SQLite::Exception when the file cannot be
    // opened.
    std::unique_ptr<SQLite::Database> persistentStoreCoordinator() const;
    // A connection for one operation: the thread's own, opened again when the store file was
    // removed or replaced since, or a new one while the thread's is in use by an outer
    // operation. Null (logged) when the store cannot be opened; every operation then reads
    // nothing and writes nothing.
    std::shared_ptr<SQLite::Database> managedObjectContext() const;
    // The folder of the store file (the user's Application Support folder).
    static QString applicationDocumentsDirectory();
    QString storeFile() const { return storeFile_; }

    // --- Held writes ------------------------------------------------------------------------

    // While one is open on a thread, that thread's writes to this store that only stamp a job
    // (its tracking rows, row stamps, owner, state other than "FAILED", road records) wait in
    // memory, in order. They are committed in one transaction: with the thread's next write
    // that must land at once (a registration, a take, an adoption, a failure...), before a
    // read of a table they touch, at commitHeldWrites(), and when the outermost hold ends. A
    // job's road record is read back from the hold. Other threads see held writes only once
    // committed, so the holder commits before anything waits on them: before each request that
    // carries the job's file id leaves the client, and once its outcome is known.
    // A job's hold writes ahead (CommitPoints): its commit points return only once its writes
    // are in the store, and a refused commit is tried again, never dropped.
    class WriteHold {
    public:
        struct WriteAhead {};
        WriteHold();
        explicit WriteHold(const QString& storeFile);
        // On the user's store.
        explicit WriteHold(WriteAhead);
        ~WriteHold();
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;
    };
    // Commits what this thread holds. Without write ahead false (logged, the writes dropped
    // as a failed write of their own would be) when the store did not take them; with it, it
    // returns once they landed, or throws CommitPoints::StoreRefusal.
    static bool commitHeldWrites();
    // The same when the thread holds a road record not yet in the store: before a long local
    // step, so a client stopped during it finds the job's step.
    static bool commitHeldRoadRecords();

    // --- Job registration and stamping ----------------------------------------------------

    // Registers the spool file as a new waiting job unless a row already has that path: a new
    // uuid goes into CurrentJob, the FileDetail row is inserted, "PROCESS_START" and
    // "ARGUEMENT_VALID" are recorded and the configuration reader runs.
    void addNewFileDetails(const QString& filePath);
    // The same registration without touching the job in flight (the poll registers while a
    // job may run): answers the new uuid, empty when nothing was registered.
    // `printedAt`, when given and past, is the job's registration time ("insert_dt"): when
    // its spool file was written.
    QString registerFileDetails(const QString& filePath, const QDateTime& printedAt = {});
    // Registers, in one transaction, each spool file not registered yet as a job found too old
    // to be sent on its own: a failed job ("FAILED", taken "Y", percentage 0) of `userId` (none
    // when empty) with the tracking words "PROCESS_START", "ARGUEMENT_VALID" and
    // `trackingStatus`. A folder that kept thousands of old jobs is registered at once, not a
    // store connection and a page of log per file. Answers the paths registered; `stored` says
    // whether the store took the transaction (false: another process held it, nothing written).
    QStringList registerTooOldFiles(const QStringList& filePaths, const QString& userId,
                                    const QString& trackingStatus, bool* stored = nullptr);
    // A job registered failed by `trackingStatus` because its file was not written to the end,
    // whose file is now whole: it waits again ("N", "PROCESSING", no user, no owner) for the
    // next pick-up, as a new registration does, unless it was authorised since (the user's
    // Retry took it). Answers its uuid; empty when there is no such job or the store did not
    // take the change.
    QString reopenFinishedFile(const QString& filePath, const QString& trackingStatus);
    // Inserts a FileDetail row as a registration makes it (the e-mail is not stored).
    void insertFileDetailEntry(std::int64_t fileId, const QString& emailId, const QString& filePath,
                               const QString& uuid);
    bool checkUUID(const QString& uuid);
    // Whether the job still has its row, telling it apart from a store that could not be read
    // (false). A job whose row went was cancelled or removed by the user.
    bool readJobExists(const QString& uuid, bool& exists);
    // Stamps the job after its authorisation (the name argument is not used).
    void updateFileId(std::int64_t fileId, const QString& uuid, const QString& fileName,
                      const QString& filePath);
    // Every tracking row of the job gets the file id.
    void updateUUIDFileId(std::int64_t fileId, const QString& uuid);
    void updateUUIDUserId(const QString& userId, const QString& uuid);
    void updateUUIDschoolAndType(const QString& schoolCode, const QString& pcType,
                                 const QString& uuid);
    // The file id is not used.
    void fileNameUpdate(std::int64_t fileId, const QString& uuid, const QString& fileName,
                        const QString& fileColor, const QString& noOfPages);
    // The file id is not used.
    void updateFilePercentage(std::int64_t fileId, const QString& fileStatus, const QString& uuid,
                              const QString& percentage);
    void updateFilePercentage(const QString& fileStatus, const QString& uuid,
                              const QString& percentage) {
        updateFilePercentage(0, fileStatus, uuid, percentage);
    }
    // The first job whose file id is the given one gets the state.
    void updateFileStatus(std::int64_t fileId, const QString& fileStatus);
    void updateConnectionAvailability(const QString& uuid, const QString& hasConnection);
    // The job's failure was told as the user's to act on: it is final ("FAILED", waiting for
    // the user), in the store at once; no automatic road takes it until the user's own Retry
    // reopens it (reopenForUsersRetry).
    void markWaitsForUser(const QString& uuid);
    void reopenForUsersRetry(const QString& uuid);
    // Puts the job back to waiting for a signed-in user ("N"), in its registration state
    // "PROCESSING" (a refused job is waiting, not failed).
    void resetPrintJob(const QString& uuid);

    // --- Tracking ---------------------------------------------------------------------------

    // Records one pipeline step of the job `uuid`. Nothing is written while a sign-in without
    // a job runs. A "FAILED" state also marks that job failed. The percentage is not stored.
    void insertFileTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                 const QString& trackingStatus, const QString& uuid,
                                 const QString& percentage) override;
    // Whether tracking rows are written now: not while a sign-in without a job runs.
    static bool tracksNow();
    // The row alone, whatever sign-in marker is up: for a step whose tracksNow() was asked
    // when it was recorded, or a road that names its job itself (not the job in flight).
    void writeTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                            const QString& trackingStatus, const QString& uuid);

    // A tracking row recorded earlier than it is written, with the time it was recorded.
    struct TrackingEntry {
        std::int64_t fileId = 0;
        QString fileStatus;
        QString trackingStatus;
        QString uuid;
        QString time;
    };
    // Writes the rows in one transaction, as writeTrackingEntry writes one; false (nothing
    // written) when the store did not take them.
    bool writeTrackingEntries(const std::vector<TrackingEntry>& entries);

    // --- The road of unfinished jobs ------------------------------------------------------------

    // Writes the job's road record (one per uuid), replacing its earlier one. False (logged)
    // when the store did not take it.
    bool recordJobRoad(const JobRoadRecord& record);
    // The job's record; none when nothing is recorded or the store could not be read.
    std::optional<JobRoadRecord> fetchJobRoad(const QString& uuid);
    // The same, telling the two apart: false when the store could not be read (busy past its
    // time-out, or damaged), true with no record when nothing is recorded.
    bool readJobRoad(const QString& uuid, std::optional<JobRoadRecord>& record);
    void deleteJobRoad(const QString& uuid);
    // The records whose job has no row any more (removed by the user, a clean-up or a refusal).
    std::vector<JobRoadRecord> fetchJobRoadsWithoutJob();
    // The records whose job is "COMPLETED": left behind by a client stopped between the two.
    std::vector<JobRoadRecord> fetchJobRoadsOfCompletedJobs();

    // --- Owners (see JobOwner) -----------------------------------------------------------------

    // Writes the job's owner, replacing its earlier one. False (logged) when the store did not
    // take it.
    bool recordJobOwner(const QString& uuid, const JobOwner& owner);
    // Takes the job ("Y" on its rows) for the owner, both in one transaction; false when the
    // job has no row any more, is kept for another name's sign-in, or waits for the session
    // after the owner's. `waited` gets the owner the job had before (none when it had none).
    bool takeJob(const QString& uuid, const JobOwner& owner,
                 std::optional<JobOwner>* waited = nullptr);
    // The same owner for the jobs registered with those spool paths, in one transaction.
    void recordJobOwnerOfPaths(const QStringList& filePaths, const JobOwner& owner);
    // The job's owner; none when the job has none recorded or the store could not be read.
    std::optional<JobOwner> fetchJobOwner(const QString& uuid);
    // A sign-in completed: every job of its session becomes the account's (its user id on the
    // rows), and on a personal computer also the account's earlier jobs without a user id (same
    // user name) and the taken jobs of nobody (stored before owners, or found too old while
    // nobody was signed in). Set-based, one transaction. Answers the rows adopted.
    int adoptJobsOfSignIn(const QString& session, const QString& userName, const QString& userId,
                          bool personalComputer);
    // The jobs in the window, taken, not completed and without a user id that the account of
    // that user name owns, newest first.
    std::vector<FileDetail> getUnuploadedDetailsWithoutUserIdOf(const QString& userName);
    // The spool paths of waiting jobs kept for a name other than `userName`.
    QStringList pathsKeptForOtherNames(const QString& userName);
    // Every job not completed, with its owner and its recorded step (None without a file id),
    // in the store's order; false when the store could not be read.
    bool readUnfinishedJobs(std::vector<UnfinishedJob>& jobs);
    // Each job waits again ("N", "PROCESSING", no user, no file id) as its waiting owner says
    // (JobOwner::keptFor, waitingForAnyone, waitingForTheNextSession). One transaction.
    void returnJobsToWaiting(const std::vector<std::pair<QString, JobOwner>>& jobs);

    // Launch clean-up: the owners of jobs whose rows are gone.
    void deleteOwnersWithoutJob();
    // Cancels the jobs still there and not completed: all their rows go in one transaction (a
    // client killed right after finds none of them), then their files. Answers the rows
    // cancelled, as they were; none, with nothing changed, when the store did not take it.
    std::optional<std::vector<FileDetail>> cancelJobs(const std::vector<FileDetail>& rows);

    // --- Users ------------------------------------------------------------------------------

    void insertUserDetailEntry(const QString& userName);
    // The user id of the newest row of the user name, or a null text.
    QString getUserInfoDetails(const QString& userName);
    // The same, telling "no such user" (true, empty) from a store that could not be read (false).
    bool readUserId(const QString& userName, QString& userId);
    void updateUserInfo(const QString& userId, const QString& pcType, const QString& schoolCode);
    // The rows of the user id, newest first.
    std::vector<UserDetail> getUserDefaultSettings(const QString& userId);

    // --- Queries over FileDetail --------------------------------------------------------------
    // The window is the last 5760 minutes by Clock::now(); the user is the user default
    // "userIdSession" (no user, no rows).

    // The user's jobs in the window, newest first.
    std::vector<FileDetail> getAllTrackingDetailsId();
    // The user's jobs in the window that are not "COMPLETED", newest first.
    std::vector<FileDetail> getUnuploadedTrackingDetailsId();
    // The jobs in the window taken by a road ("Y") that no user owns and that are not
    // "COMPLETED", newest first: taken while the stored credentials had no user id yet (settings
    // restored from the archive), they belong to this computer account as well.
    std::vector<FileDetail> getUnownedUnuploadedDetails();
    // A row of the panel's job list: the job, whether no user owns it yet (one of
    // getUnownedUnuploadedDetails), and for a failed job the last of its tracking words that is
    // one of the words asked for (empty when none is).
    struct JobListRow {
        FileDetail row;
        bool unowned = false;
        QString failureWord;
    };
    // In one statement, newest first, whatever the number of failed jobs: the user's jobs in the
    // window (getAllTrackingDetailsId) and, when a user id is stored, the jobs no user owns
    // yet. False when the store could not be read (busy past its time-out, or damaged).
    bool readJobList(const QStringList& failureWords, std::vector<JobListRow>& rows);
    // A job the retry of unfinished jobs looks at, and whether it waits for the user's own
    // Retry (its failure told as the user's to act on, or a tracking word of `usersRetryWords`
    // and no authorisation since).
    struct RetriedJob {
        FileDetail row;
        bool waitsForTheUsersRetry = false;
    };
    // In one read, newest first: the user's jobs in the window (`withCompleted`: all, else those
    // not "COMPLETED") and, unless `unownedOf` is empty, those without a user id whose owner is
    // the account `unownedOf` (getUnuploadedDetailsWithoutUserIdOf). False when the store could
    // not be read (busy past its time-out, or damaged), which is not "none".
    bool readRetriedJobs(bool withCompleted, const QString& unownedOf,
                         const QStringList& usersRetryWords, std::vector<RetriedJob>& jobs);
    // What the retry of unfinished jobs asks at every poll, over the same jobs as
    // readRetriedJobs(true, unownedOf, ...), in one statement without reading the rows:
    // whether one of them failed and may be retried on its own (not waiting for a sign-in or for
    // the user's Retry), and the newest "update_dt" of a completed one (empty when none). False
    // when the store could not be read.
    bool readRetryOutlook(const QString& unownedOf, const QStringList& usersRetryWords,
                          bool& failedJob, QString& lastCompletion);
    // The user's jobs in the window that are "FAILED", newest first.
    std::vector<FileDetail> getFailedTrackingDetailsId();
    // Every job in state "PROCESSING", any user, any age.
    std::vector<FileDetail> checkProcessingFile();
    // The live jobs of this session: "PROCESSING" inside the window and the signed-in user's,
    // the job in flight (CurrentJob, taken by a road) or waiting to be taken, newest first.
    std::vector<FileDetail> getLiveProcessingDetails();
    // The rows of the uuid in state "COMPLETED".
    std::vector<FileDetail> getCompletedStatus(const QString& uuid);

    // The jobs whose `status_in` is the given flag ("N": waiting for a signed-in user), in
    // store order: the pick-up of the poll, the sign-in and guest printing.
    std::vector<FileDetail> fetchFileDetailsWithStatusIn(const QString& statusIn);
    // Sets `status_in` of every row of the job ("Y" when the pipeline takes it).
    void updateStatusIn(const QString& uuid, const QString& statusIn);
    // The rows of the job, in store order.
    std::vector<FileDetail> fetchFileDetails(const QString& uuid);
    // The tracking rows of the job, in store order.
    std::vector<FileTracking> fetchFileTracking(const QString& uuid);

    // --- Deletions ----------------------------------------------------------------------------

    // Deletes every row of the job (the file id is not used); always true.
    bool deleteRecord(std::int64_t fileId, const QString& uuid);
    // What a job's delete did. A store another process holds, or that fails, changes nothing:
    // the row and the files stay.
    enum class JobDeletion { Deleted, Kept, StoreUnavailable };
    // Removes the row of the job registered with this spool path, then its files.
    JobDeletion deleteDocsbyPath(const QString& filePath);
    // Removes the row of the job, then its files.
    // True when the job was found and deleted.
    bool deleteDocsId(const QString& uuid);
    // Deletes the job's row when `still` says so of it, read under the store's write lock in
    // the same transaction (Kept when there is no row or `still` says no); its files go once
    // the delete landed.
    JobDeletion deleteJobIf(const QString& uuid,
                            const std::function<bool(const FileDetail&)>& still);
    // The store's save at quit: every write is committed as it is made, so this checks that the
    // store still takes a write (open, lock and commit). False with the reason otherwise.
    bool saveContext(QString* error = nullptr);
    // Deletes every job in state "PROCESSING".
    void deleteProcessList();
    // Launch clean-ups: rows registered before the 5760-minute window are deleted (job rows
    // with their spool files).
    void deleteLaterFileDetail();
    void deleteLaterFileTracking();
    // Keeps the signed-in user's row (user default "userIdSession") whatever its age.
    void deleteLaterUserDetail();

    // --- Shared helpers -----------------------------------------------------------------------

    // The store's time text ("yyyy-MM-dd HH:mm:ss", local time) of Clock::now().
    static QString currentTimeText();
    // How many store connections this process has opened, how many operations asked for one,
    // and how many write transactions were committed: what a poll and a job ask of the store is
    // counted by the benchmarks.
    static std::int64_t connectionsOpened();
    static std::int64_t callsMade();
    static std::int64_t transactionsCommitted();
    // How long a call waits for another writer of the store before it gives up (15 s); tests
    // shorten it.
    static void setBusyTimeoutMs(int milliseconds);
    static int busyTimeoutMs();
    // The first IPv4 address of this host outside 127.x, else "IPv4 address not available".
    static QString deviceAddress();

private:
    std::vector<JobRoadRecord> fetchJobRoadsWhere(const char* method, const char* condition);

    QString storeFile_;
};
