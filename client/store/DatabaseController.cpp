/*
 * Keeps the client's job store in SQLite: job rows (FileDetail), their tracking steps, users, job
 * owners, road records and the spool files of deleted jobs. Each public method opens a kept
 * connection through managedObjectContext or CommitPoints::connectionForTransaction, and decides
 * how it meets the calling thread's held writes. Stamps go through CommitPoints::holdOrWrite or
 * holdUnlessFailure, and writes other threads act on go through writeNow. Reads name the tables
 * they look at with HeldSeenBy, and a check that must see and change rows together runs in one
 * TransactionWithHeld. Registration judges each spool path against the rows and the DeletedJobFile
 * records before it inserts, and a deletion removes a job's files only after its delete has
 * committed. Methods that run their own statements catch std::exception and turn it into a log
 * line and an empty result, false or nullopt.
 */
#include "client/store/DatabaseController.h"

#include "client/state/AuthReply.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobOwner.h"
#include "client/state/JobSettings.h"
#include "client/state/SessionFlags.h"
#include "client/state/SignInSession.h"
#include "client/store/CommitPoints.h"
#include "client/store/KeptConnections.h"
#include "client/store/QuorReadConfig.h"
#include "client/store/StoreSchema.h"
#include "client/store/StoreStatement.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QUuid>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <sys/stat.h>

namespace {

// The class name that every ScopedTrace in this file is opened with, beside the method's own name.
constexpr const char* kClass = "DatabaseController";
// Long enough for any other writer of the store to finish its one short transaction.
std::atomic<int> busyTimeout{15000};
// Counts the connections persistentStoreCoordinator has opened since the process started, read
// through connectionsOpened(). It is atomic, as are the counters further down, so that threads
// opening connections together each add one.
std::atomic<std::int64_t> connections{0};
// The window of the user's job lists and of the launch clean-ups: four days.
constexpr qint64 kWindowMinutes = 5760;
// Every stored time has this form: fixed width and zero-padded, largest field first. Two texts of
// it therefore order as the times do, which lets the SQL in this file compare insert_dt and
// update_dt as texts, e.g. insert_dt > ? against windowStartText().
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

using FileDetailColumn = std::pair<const char*, QString FileDetail::*>;
// Maps each FileDetail column to the member it fills. The order is the column order of every
// SELECT that columnList builds and rowAt reads back: entry i is result column i + 1, after _pk at
// 0. With 25 entries, the columns that readJobList and readRetriedJobs add after these start at
// index 26.
const std::array<FileDetailColumn, 25> kFileDetailColumns{{
    {"uuid", &FileDetail::uuid},
    {"file_path", &FileDetail::file_path},
    {"file_id", &FileDetail::file_id},
    {"file_name", &FileDetail::file_name},
    {"file_color", &FileDetail::file_color},
    {"file_tot_page", &FileDetail::file_tot_page},
    {"file_tot_copy", &FileDetail::file_tot_copy},
    {"file_duplex", &FileDetail::file_duplex},
    {"file_size", &FileDetail::file_size},
    {"file_status", &FileDetail::file_status},
    {"file_status_percentage", &FileDetail::file_status_percentage},
    {"status_in", &FileDetail::status_in},
    {"release_code", &FileDetail::release_code},
    {"email_id", &FileDetail::email_id},
    {"user_id", &FileDetail::user_id},
    {"school_code", &FileDetail::school_code},
    {"pc_type", &FileDetail::pc_type},
    {"device_ip", &FileDetail::device_ip},
    {"insert_dt", &FileDetail::insert_dt},
    {"file_upload_starttime", &FileDetail::file_upload_starttime},
    {"update_dt", &FileDetail::update_dt},
    {"file_upload_endtime", &FileDetail::file_upload_endtime},
    {"isIconnected", &FileDetail::isIconnected},
    {"waits_for_user", &FileDetail::waits_for_user},
    {"spool_identity", &FileDetail::spool_identity},
}};

using FileTrackingColumn = std::pair<const char*, QString FileTracking::*>;
// The FileTracking columns, in the same way. The integer file_details link is not in this table:
// select reads it by name, so a statement that reads tracking rows must select it after these.
const std::array<FileTrackingColumn, 8> kFileTrackingColumns{{
    {"file_id", &FileTracking::file_id},
    {"file_status", &FileTracking::file_status},
    {"insert_dt", &FileTracking::insert_dt},
    {"update_dt", &FileTracking::update_dt},
    {"start_time", &FileTracking::start_time},
    {"end_time", &FileTracking::end_time},
    {"status_in", &FileTracking::status_in},
    {"uuid", &FileTracking::uuid},
}};

using UserDetailColumn = std::pair<const char*, QString UserDetail::*>;
// The UserDetail columns, read back by getUserDefaultSettings in this order after _pk.
const std::array<UserDetailColumn, 7> kUserDetailColumns{{
    {"user_name", &UserDetail::user_name},
    {"user_id", &UserDetail::user_id},
    {"device_ip", &UserDetail::device_ip},
    {"insert_dt", &UserDetail::insert_dt},
    {"status_in", &UserDetail::status_in},
    {"school_code", &UserDetail::school_code},
    {"pc_type", &UserDetail::pc_type},
}};

// Builds the select list for one of the column tables: "_pk" and then each name in table order,
// e.g. "_pk, user_name, user_id, device_ip, ..." for kUserDetailColumns.
template <typename Columns> QString columnList(const Columns& columns) {
    QStringList names{QStringLiteral("_pk")};
    for (const auto& [name, member] : columns) {
        names << QString::fromLatin1(name);
    }
    return names.join(QStringLiteral(", "));
}

// The entity's row at the query's current step: "_pk" first, then the columns in order.
template <typename Row, typename Columns>
Row rowAt(SQLite::Statement& query, const Columns& columns) {
    Row row;
    // _pk is read as an integer. Every other column goes through StoreStatement::text, so the row
    // holds texts whatever the column stores.
    row._pk = query.getColumn(0).getInt64();
    int index = 1;
    for (const auto& [name, member] : columns) {
        // index follows the column table, so the query's select list must have been built from the
        // same table by columnList, or the members get another column's values.
        row.*member = StoreStatement::text(query.getColumn(index++));
    }
    return row;
}

// Runs a SELECT of the entity's columns (the statement text comes with "%1" for them) with
// the given bound texts and turns each result row into a value.
template <typename Row, typename Columns>
std::vector<Row> select(SQLite::Database& db, const Columns& columns, const QString& sql,
                        const QStringList& values) {
    // The column list replaces %1 before the statement is prepared. The WHERE and ORDER text the
    // caller put in sql is compiled as given, and only the bound values vary.
    SQLite::Statement query(db, sql.arg(columnList(columns)).toStdString());
    StoreStatement::bindTexts(query, values);
    std::vector<Row> rows;
    while (query.executeStep()) {
        Row row = rowAt<Row>(query, columns);
        // Only FileTracking has the file_details link. Because it is read by name, the statement
        // must select that column (fetchFileTracking appends it), and a NULL link becomes 0.
        if constexpr (std::is_same_v<Row, FileTracking>) {
            const SQLite::Column link = query.getColumn("file_details");
            row.file_details = link.isNull() ? 0 : link.getInt64();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every FileDetail read builds "SELECT <columns> FROM FileDetail " and appends the caller's WHERE
// and ORDER clause, which must start with WHERE or ORDER.
std::vector<FileDetail> selectFileDetails(SQLite::Database& db, const QString& where,
                                          const QStringList& values) {
    return select<FileDetail>(db, kFileDetailColumns,
                              QStringLiteral("SELECT %1 FROM FileDetail ") + where, values);
}

// The service issues positive file ids; 0 is a job that has none yet, stored empty so that no
// row ever shows an id that is not its job's.
QString fileIdText(std::int64_t fileId) {
    // E.g. 42 gives "42"; 0 or -5 gives an empty text, so no row shows the id of another job.
    return fileId > 0 ? QString::number(static_cast<qlonglong>(fileId)) : QStringLiteral("");
}

QString windowStartText() {
    // The window's start: now minus 5760 × 60 = 345600 seconds, in the stored format, so that rows
    // can be compared against it as texts.
    return Clock::now().addSecs(-kWindowMinutes * 60).toString(kTimeFormat);
}

QString userIdSession() {
    // The signed-in user's id as the session values keep it; empty when nobody is signed in, which
    // the window queries take as "no rows of the user".
    return UserDefaults::string(QStringLiteral("userIdSession"));
}

// A new uuid text, drawn a second time when the first is already a job's uuid.
QString newUuid(SQLite::Database& db) {
    // Upper-case uuid text without braces, 36 characters. One look at FileDetail decides whether
    // the second draw is taken.
    auto draw = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); };
    QString uuid = draw();
    SQLite::Statement query(db, "SELECT 1 FROM FileDetail WHERE uuid = ? LIMIT 1");
    query.bind(1, uuid.toStdString());
    if (query.executeStep()) {
        uuid = draw();
    }
    return uuid;
}

StoreStatement trackingRow(std::int64_t fileId, const QString& trackingStatus, const QString& uuid,
                           const QString& now) {
    // Every tracking row starts and ends at the moment it is written and is marked taken
    // (status_in 'Y'). Its file_id is empty while the job has none (fileIdText). The same
    // statement is held by writeTrackingEntry and run at once by insertTrackingRow.
    return {QStringLiteral("INSERT INTO FileTracking (file_id, file_status, insert_dt, "
                           "start_time, end_time, status_in, uuid) "
                           "VALUES (?, ?, ?, ?, ?, 'Y', ?)"),
            {fileIdText(fileId), trackingStatus, now, now, now, uuid}};
}

// Runs trackingRow at once on the given connection. Its callers have it inside a
// TransactionWithHeld, so the row lands together with their other writes or not at all.
void insertTrackingRow(SQLite::Database& db, std::int64_t fileId, const QString& trackingStatus,
                       const QString& uuid, const QString& now) {
    const StoreStatement row = trackingRow(fileId, trackingStatus, uuid, now);
    StoreStatement::execute(db, row.sql, row.values);
}

// A new row starts in the registration state: PROCESSING at 1 percent and status_in 'N' (not yet
// taken), with no name, colour, pages or size yet. It is inserted and upload-started at the same
// moment. The spool identity is recorded separately, by recordSpoolIdentity.
void insertFileDetail(SQLite::Database& db, std::int64_t fileId, const QString& filePath,
                      const QString& uuid, const QString& deviceAddress) {
    const QString now = DatabaseController::currentTimeText();
    StoreStatement::execute(
        db,
        QStringLiteral(
            "INSERT INTO FileDetail (uuid, file_path, file_id, file_name, file_color, "
            "file_tot_page, file_tot_copy, file_duplex, file_size, file_status, "
            "file_status_percentage, status_in, release_code, email_id, device_ip, "
            "insert_dt, file_upload_starttime) "
            "VALUES (?, ?, ?, '', '', '', '', '', '', 'PROCESSING', '1', 'N', '', '', ?, ?, "
            "?)"),
        {uuid, filePath, fileIdText(fileId), deviceAddress, now, now});
}

// Asks deviceAddress on every call. registerTooOldFiles uses the five-argument form with an
// address it read once for its whole batch.
void insertFileDetail(SQLite::Database& db, std::int64_t fileId, const QString& filePath,
                      const QString& uuid) {
    insertFileDetail(db, fileId, filePath, uuid, DatabaseController::deviceAddress());
}

// True when the file went. Otherwise the reason QFile gives is written to *error, which must point
// at a string.
bool removeFile(const QString& path, QString* error) {
    QFile file(path);
    if (file.remove()) {
        return true;
    }
    *error = file.errorString();
    return false;
}

// Removes one of a job's files, logging the outcome with the given texts.
void removeLogged(const QString& path, const QString& success, const QString& failure) {
    QString error;
    if (removeFile(path, &error)) {
        Logger::log(success);
    } else {
        Logger::log(failure.arg(error));
    }
}

const QString kPdfMetadata = QStringLiteral(".pdf.ps.metadata");
const QString kMetadata = QStringLiteral(".metadata");

// Removes a job's spool files: its file and, for a PDF-queue job, the document beside the
// metadata file.
void removeSpoolFiles(const QString& path) {
    // The same two log texts serve both files, so the log does not tell the metadata file from the
    // document beside it.
    const QString removed = QStringLiteral("Removed the PS file successfully");
    const QString failed = QStringLiteral("Failed to remove the PS file, Error - %1");
    // An empty path (a row that never had a file) removes nothing and logs nothing.
    if (!path.isEmpty()) {
        removeLogged(path, removed, failed);
        // E.g. "7.pdf.ps.metadata" gives the document "7.pdf.ps": every ".metadata" in the path is
        // taken out, then the result is removed as the second file.
        if (path.contains(kPdfMetadata)) {
            QString document = path;
            document.remove(kMetadata);
            removeLogged(document, removed, failed);
        }
    }
}

// Removes the files of a job row: its spool files, and the compressed file when the job is the
// one in flight.
void removeJobFiles(const FileDetail& row) {
    removeSpoolFiles(row.file_path);
    // The compressed file belongs to CurrentJob, not to the row, so it goes only when the row is
    // the job in flight. An empty uuid on either side never matches, so a row without a uuid
    // cannot take the current compressed file with it.
    const QString compressed = CurrentJob::shared().compressedFilePath.get();
    if (!compressed.isEmpty() && !row.uuid.isEmpty() &&
        row.uuid == CurrentJob::shared().currentUuid.get()) {
        removeLogged(compressed, QStringLiteral("Removed the compressed file successfully"),
                     QStringLiteral("Failed to remove the compressed file, Error - %1"));
    }
}

// Which file stands at a spool path: its inode, modification time to the nanosecond and size.
// A print system that gives a new job the number of an old one writes a new file under the old
// name, and none of these stay the same. Empty when no regular file is there.
QString spoolIdentity(const QString& path) {
    // lstat does not follow a symbolic link, so a link at the path counts as no regular file and
    // gives an empty identity, as no file or a failed call does.
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return QString();
    }
    // E.g. inode 12, modified at 3 s and 5 ns, 4096 bytes gives "12:3000000005:4096". The time is
    // seconds × 1,000,000,000 plus the nanoseconds, in 64 bits.
    return QStringLiteral("%1:%2:%3")
        .arg(static_cast<qulonglong>(info.st_ino))
        .arg(static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec)
        .arg(static_cast<qint64>(info.st_size));
}

// The three answers judgeSpoolPath gives. Callers register a path only on New; OfADeletedJob may
// still need its transaction committed.
enum class SpoolPath {
    New,           // a print no job holds: registered
    Registered,    // a job's file: its row holds the path
    OfADeletedJob, // the file of a job whose row was deleted: it goes, it is never a print
};

// What the spool file `path` (as `identity` reads it now) is to the store, inside the
// registration's transaction. A deleted job's row and the record of its file went in one
// transaction (`deleteJobRow`), so between that commit and the file's removal, and after a
// kill in between, the file is known as the deleted job's and finished off here; a file put
// there since is a new print. A completed job holds its path only while the file there is the
// one it was registered from: a school may keep its spool files, and a new print may come under
// a completed job's name.
SpoolPath judgeSpoolPath(SQLite::Database& db, const QString& path, const QString& identity) {
    // First the record of a deleted job's file at this path, which deleteJobRow wrote in the same
    // transaction as the job's delete.
    SQLite::Statement deleted(db, "SELECT spool_identity FROM DeletedJobFile WHERE file_path = ?");
    StoreStatement::bindText(deleted, 1, path);
    if (deleted.executeStep()) {
        const QString ofTheJob = StoreStatement::text(deleted.getColumn(0));
        // The file is the deleted job's when nothing is at the path now or when what is there has
        // the recorded identity. A file is removed only when one is there. E.g. recorded
        // "12:3000000005:4096" and the same now: the file goes and is never registered.
        if (identity.isEmpty() || identity == ofTheJob) {
            if (!identity.isEmpty()) {
                removeSpoolFiles(path);
            }
            return SpoolPath::OfADeletedJob;
        }
        // Another file stands there now. The record is dropped, so later registrations of this
        // path do not meet it, and the path is judged like any other.
        StoreStatement::execute(
            db, QStringLiteral("DELETE FROM DeletedJobFile WHERE file_path = ?"), {path});
    }
    // A row holds the path when it is not completed, when it has no recorded identity, or when its
    // identity matches. An empty identity (no file there) makes every row with the path hold it.
    // E.g. a COMPLETED row recorded with "A" and file "B" there now: no row holds it, and the
    // answer is New.
    SQLite::Statement holder(
        db, "SELECT 1 FROM FileDetail WHERE file_path = ? AND (? = '' OR COALESCE(file_status, "
            "'') <> 'COMPLETED' OR spool_identity IS NULL OR spool_identity = ?) LIMIT 1");
    StoreStatement::bindText(holder, 1, path);
    // A null QString is turned into an empty one before binding, so the "? = ''" test and the
    // identity comparison both get the same text.
    StoreStatement::bindText(holder, 2, identity.isNull() ? QStringLiteral("") : identity);
    StoreStatement::bindText(holder, 3, identity.isNull() ? QStringLiteral("") : identity);
    return holder.executeStep() ? SpoolPath::Registered : SpoolPath::New;
}

// Deletes a job's row, and records its spool file as a deleted job's in the same transaction:
// from the commit on, no registration takes that file as a print, whether its removal comes a
// moment later, fails, or never comes because the client was killed. Every delete of a job
// whose file goes with it passes here; its files go once the transaction landed.
bool deleteJobRow(SQLite::Database& db, const FileDetail& row) {
    // Deletes by _pk, so only the row that was read goes. If 0 rows changed (the row is already
    // gone), the result is false and nothing is recorded.
    if (StoreStatement::execute(db, QStringLiteral("DELETE FROM FileDetail WHERE _pk = ?"),
                                {QString::number(row._pk)}) == 0) {
        return false;
    }
    // The identity is read now, while the file is still there, so a later judgeSpoolPath can tell
    // this file from one put at the path since. A row without a path records nothing.
    if (!row.file_path.isEmpty()) {
        StoreStatement::execute(
            db,
            QStringLiteral("INSERT OR REPLACE INTO DeletedJobFile (file_path, spool_identity, "
                           "update_dt) VALUES (?, ?, ?)"),
            {row.file_path, spoolIdentity(row.file_path), DatabaseController::currentTimeText()});
    }
    return true;
}

// Nothing is written when no regular file is at the path. The row's spool_identity then keeps what
// the insert left, and a NULL there makes judgeSpoolPath count the row as holding the path
// whatever file stands there.
void recordSpoolIdentity(SQLite::Database& db, const QString& uuid, const QString& identity) {
    if (!identity.isEmpty()) {
        StoreStatement::execute(
            db, QStringLiteral("UPDATE FileDetail SET spool_identity = ? WHERE uuid = ?"),
            {identity, uuid});
    }
}

// The one log line each failed save in this file writes, carrying the exception's text.
void logSaveFailure(const std::exception& error) {
    Logger::log(QStringLiteral("Whoops, couldn't save: %1").arg(QString::fromUtf8(error.what())));
}

// Counts managedObjectContext calls, and next to it the commits that the hook set on each
// connection reports. callsMade and transactionsCommitted read them.
std::atomic<std::int64_t> calls{0};
std::atomic<std::int64_t> commits{0};

// The owner row of a job, stamped with the current time. writeOwner runs the same statement at
// once inside a transaction, and recordJobOwner hands it to the hold.
StoreStatement ownerStatement(const QString& uuid, const JobOwner& owner) {
    return {QStringLiteral("INSERT OR REPLACE INTO JobOwner (uuid, kind, user_name, user_id, "
                           "session, update_dt) VALUES (?, ?, ?, ?, ?, ?)"),
            {uuid, JobOwner::kindText(owner.kind()), owner.userName(), owner.userId(),
             owner.session(), DatabaseController::currentTimeText()}};
}

void writeOwner(SQLite::Database& db, const QString& uuid, const JobOwner& owner) {
    const StoreStatement statement = ownerStatement(uuid, owner);
    StoreStatement::execute(db, statement.sql, statement.values);
}

} // namespace

// The default store is the job store file that Folders names.
DatabaseController::DatabaseController() : DatabaseController(Folders::jobStoreFile()) {}

DatabaseController::DatabaseController(QString storeFile) : storeFile_(std::move(storeFile)) {}

DatabaseController::~DatabaseController() = default;

// Each tracking recorder the factory makes is a new controller on the default store file.
void DatabaseController::installAsTrackingRecorder() {
    TrackingRecorder::setFactory([] { return std::make_unique<DatabaseController>(); });
}

// --- Store access ---------------------------------------------------------------------------

const std::vector<DatabaseController::Entity>& DatabaseController::managedObjectModel() {
    // Built on the first call only. Later calls return the same vector, so callers may keep
    // references to it.
    static const std::vector<Entity> model = [] {
        auto names = [](const auto& columns) {
            QStringList list;
            for (const auto& [name, member] : columns) {
                list << QString::fromLatin1(name);
            }
            return list;
        };
        // FileTracking lists its file_details link after the column table, in the position its
        // reads select it.
        QStringList tracking = names(kFileTrackingColumns);
        tracking << QStringLiteral("file_details");
        return std::vector<Entity>{{QStringLiteral("FileDetail"), names(kFileDetailColumns)},
                                   {QStringLiteral("FileTracking"), tracking},
                                   {QStringLiteral("UserDetail"), names(kUserDetailColumns)}};
    }();
    return model;
}

std::int64_t DatabaseController::connectionsOpened() {
    return connections.load();
}

std::int64_t DatabaseController::callsMade() {
    return calls.load();
}

std::int64_t DatabaseController::transactionsCommitted() {
    return commits.load();
}

// Holds this thread's writes to the default store, without write ahead.
DatabaseController::WriteHold::WriteHold() : WriteHold(Folders::jobStoreFile()) {}

DatabaseController::WriteHold::WriteHold(const QString& storeFile) {
    CommitPoints::openHold(storeFile, false);
}

// The write-ahead hold is always on the default store file; a named store only gets the plain
// kind.
DatabaseController::WriteHold::WriteHold(WriteAhead) {
    CommitPoints::openHold(Folders::jobStoreFile(), true);
}

// Runs as the hold goes out of scope, so nested holds on one thread close in the reverse order of
// their opening.
DatabaseController::WriteHold::~WriteHold() {
    CommitPoints::closeHold();
}

bool DatabaseController::commitHeldWrites() {
    return CommitPoints::commitHeldWrites();
}

bool DatabaseController::commitHeldRoadRecords() {
    return CommitPoints::commitHeldRoadRecords();
}

std::unique_ptr<SQLite::Database> DatabaseController::persistentStoreCoordinator() const {
    // Counted before the open, so an open that then throws counts too.
    ++connections;
    // StoreSchema::createPrivately runs first. SQLite then opens the file read-write, creating it
    // when absent, in full-mutex mode, with the busy time-out read at this moment: a
    // setBusyTimeoutMs later changes only connections opened after it.
    StoreSchema::createPrivately(storeFile_);
    auto db = std::make_unique<SQLite::Database>(
        QFile::encodeName(storeFile_).toStdString(),
        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX, busyTimeout.load());
    // Every commit on this connection adds one to commits. The hook returns 0, which in SQLite
    // lets the commit go on; a non-zero answer would turn it into a rollback.
    sqlite3_commit_hook(
        db->getHandle(),
        [](void*) {
            ++commits;
            return 0;
        },
        nullptr);
    // A rollback journal, not WAL, set on each new connection before StoreSchema::bringUp.
    db->exec("PRAGMA journal_mode = DELETE");
    StoreSchema::bringUp(*db, storeFile_);
    return db;
}

// Each call counts in calls. CommitPoints::commitBeforeUndecidedCall runs before the connection is
// handed out, so a caller that opened neither a HeldSeenBy nor a TransactionWithHeld works after
// this thread's held writes have been committed.
std::shared_ptr<SQLite::Database> DatabaseController::managedObjectContext() const {
    ++calls;
    CommitPoints::commitBeforeUndecidedCall(storeFile_);
    return KeptConnections::connectionTo(*this);
}

QString DatabaseController::applicationDocumentsDirectory() {
    return Folders::applicationSupport();
}

// --- Shared helpers ---------------------------------------------------------------------------

QString DatabaseController::currentTimeText() {
    // The time that every row written in this file is stamped with, from Clock and in kTimeFormat.
    return Clock::now().toString(kTimeFormat);
}

QString DatabaseController::deviceAddress() {
    // Takes the first address whose text does not start with "127" and has four parts between
    // dots. IPv6 texts, which have no dots, are passed over. The order is the order
    // QNetworkInterface lists them in.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        const QString text = address.toString();
        if (!text.startsWith(QStringLiteral("127")) && text.split(QLatin1Char('.')).size() == 4) {
            return text;
        }
    }
    // With no such address, rows store this text in the device_ip column instead.
    return QStringLiteral("IPv4 address not available");
}

// --- Job registration and stamping --------------------------------------------------------------

void DatabaseController::addNewFileDetails(const QString& filePath) {
    ScopedTrace trace(kClass, "addNewFileDetails");
    const QString uuid = registerFileDetails(filePath);
    // Only a registered job becomes the current one. A path judged already registered, or a
    // deleted job's path, leaves CurrentJob as it was.
    if (!uuid.isEmpty()) {
        CurrentJob::shared().currentUuid.set(uuid);
    }
}

// Registers one spool file as a new job and returns its uuid, or an empty text when the path is
// not a new print or the store refused.
QString DatabaseController::registerFileDetails(const QString& filePath,
                                                const QDateTime& printedAt) {
    ScopedTrace trace(kClass, "registerFileDetails");
    QString uuid;
    try {
        // A connection of its own for the transaction. Getting none means no registration and an
        // empty uuid.
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return QString();
        }
        // The check and the insert are one transaction, so two threads that find the same
        // spool file register it once.
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        // Read before the judgement and recorded with the new row, so later registrations can
        // compare the file at the path with this one.
        const QString identity = spoolIdentity(filePath);
        switch (judgeSpoolPath(*db, filePath, identity)) {
        // Registered: it returns without a commit, so nothing of this transaction lands, held
        // writes included.
        case SpoolPath::Registered:
            trace.log(QStringLiteral("already registered %1").arg(filePath));
            return QString();
        case SpoolPath::OfADeletedJob:
            // The commit lands what the transaction applied, the thread's held writes, even though
            // no job is registered. The file itself was removed in judgeSpoolPath when one was
            // there.
            transaction.commit();
            trace.log(QStringLiteral("the file of a deleted job %1").arg(filePath));
            return QString();
        case SpoolPath::New:
            break;
        }
        // The uuid is drawn inside the transaction, after the judgement, so the uniqueness look
        // sees the rows the judgement saw.
        uuid = newUuid(*db);
        // A new job has no file id yet; the last reply's id is another job's.
        insertFileDetail(*db, 0, filePath, uuid);
        recordSpoolIdentity(*db, uuid, identity);
        // An invalid print time, or one not before now, leaves insert_dt at now. E.g. printed an
        // hour ago: the job is listed from then and leaves the four-day window an hour earlier.
        if (printedAt.isValid() && printedAt < Clock::now()) {
            // The job is listed from when it was printed, not from when a poll got to it.
            StoreStatement::execute(
                *db, QStringLiteral("UPDATE FileDetail SET insert_dt = ? WHERE uuid = ?"),
                {printedAt.toLocalTime().toString(kTimeFormat), uuid});
        }
        transaction.commit();
    } catch (const std::exception& error) {
        // A failure anywhere rolls the transaction back: no row, no tracking rows, and an empty
        // uuid.
        logSaveFailure(error);
        return QString();
    }
    // The two opening tracking rows are written after the commit through insertFileTrackingEntry.
    // They follow the thread's hold, and are skipped while tracksNow says no.
    insertFileTrackingEntry(0, QStringLiteral("PROCESSING"), QStringLiteral("PROCESS_START"), uuid,
                            QStringLiteral("1"));
    insertFileTrackingEntry(0, QStringLiteral("PROCESSING"), QStringLiteral("ARGUEMENT_VALID"),
                            uuid, QStringLiteral("1"));
    // The configuration is read with the new job named as its tracked job, after the job's row has
    // landed.
    QuorReadConfig config;
    config.setTrackedJob(uuid);
    config.readConfig();
    return uuid;
}

// Registers a batch of files found too old as failed jobs already taken, under the given user id
// and tracking status, and returns the paths it registered.
QStringList DatabaseController::registerTooOldFiles(const QStringList& filePaths,
                                                    const QString& userId,
                                                    const QString& trackingStatus, bool* stored) {
    ScopedTrace trace(kClass, "registerTooOldFiles");
    // *stored says whether the batch landed. It stays false on every early return and on failure.
    if (stored != nullptr) {
        *stored = false;
    }
    QStringList registered;
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return {};
        }
        // One address for the whole batch, read before the transaction opens.
        const QString device = deviceAddress();
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        for (const QString& filePath : filePaths) {
            const QString identity = spoolIdentity(filePath);
            // Paths already registered, or of a deleted job, are skipped rather than registered
            // again.
            if (judgeSpoolPath(*db, filePath, identity) != SpoolPath::New) {
                continue;
            }
            const QString uuid = newUuid(*db);
            insertFileDetail(*db, 0, filePath, uuid, device);
            recordSpoolIdentity(*db, uuid, identity);
            const QString now = currentTimeText();
            // Each job gets the two opening tracking rows and the caller's status as a third, all
            // with one timestamp.
            insertTrackingRow(*db, 0, QStringLiteral("PROCESS_START"), uuid, now);
            insertTrackingRow(*db, 0, QStringLiteral("ARGUEMENT_VALID"), uuid, now);
            insertTrackingRow(*db, 0, trackingStatus, uuid, now);
            // Then the job is taken (status_in 'Y') and failed at 0 percent, under the given user
            // id.
            StoreStatement::execute(
                *db,
                QStringLiteral("UPDATE FileDetail SET status_in = 'Y', user_id = ?, "
                               "file_status = 'FAILED', file_status_percentage = '0', "
                               "update_dt = ? WHERE uuid = ?"),
                {userId.isEmpty() ? QString() : userId, now, uuid});
            registered << filePath;
        }
        // One commit for the whole batch: an exception on any path registers none, and the result
        // is then empty.
        transaction.commit();
    } catch (const std::exception& error) {
        logSaveFailure(error);
        return {};
    }
    if (stored != nullptr) {
        *stored = true;
    }
    trace.log(QStringLiteral("%1 of %2 registered").arg(registered.size()).arg(filePaths.size()));
    return registered;
}

// Puts a failed job whose file was found whole again back to waiting, as a new registration would
// be, and returns its uuid; empty when there is no such job.
QString DatabaseController::reopenFinishedFile(const QString& filePath,
                                               const QString& trackingStatus) {
    ScopedTrace trace(kClass, "reopenFinishedFile");
    QString uuid;
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return QString();
        }
        // The check and the change are one transaction: a Retry of the user's that ran
        // meanwhile (it authorised the job) leaves the job to that Retry.
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        // The row meant: FAILED at this path, never given a file id, with a tracking row of the
        // caller's status and never a WS_ACCESS_SUCCESS. Only the first match is taken.
        SQLite::Statement query(
            *db, "SELECT d.uuid FROM FileDetail d WHERE d.file_path = ? AND d.file_status = "
                 "'FAILED' AND COALESCE(d.file_id, '') = '' AND d.uuid IS NOT NULL AND EXISTS "
                 "(SELECT 1 FROM FileTracking t WHERE t.uuid = d.uuid AND t.file_status = ?) "
                 "AND NOT EXISTS (SELECT 1 FROM FileTracking t WHERE t.uuid = d.uuid AND "
                 "t.file_status = 'WS_ACCESS_SUCCESS') LIMIT 1");
        StoreStatement::bindText(query, 1, filePath);
        StoreStatement::bindText(query, 2, trackingStatus);
        // No such job: it returns without a commit, so nothing lands.
        if (!query.executeStep()) {
            return QString();
        }
        uuid = StoreStatement::text(query.getColumn(0));
        // The student whose sign-in the job was registered under (or kept for) stays its
        // owner: whoever is signed in when its writer finishes it may be somebody else.
        QString keptFor;
        SQLite::Statement owner(*db, "SELECT kind, user_name FROM JobOwner WHERE uuid = ?");
        StoreStatement::bindText(owner, 1, uuid);
        // Only the Account, SignIn and Waiting kinds pass their name on. Any other kind, or no
        // owner row, makes the job nobody's.
        if (owner.executeStep()) {
            const JobOwner::Kind kind =
                JobOwner::kindFromText(StoreStatement::text(owner.getColumn(0)));
            if (kind == JobOwner::Kind::Account || kind == JobOwner::Kind::SignIn ||
                kind == JobOwner::Kind::Waiting) {
                keptFor = StoreStatement::text(owner.getColumn(1));
            }
        }
        const QString now = currentTimeText();
        // Waiting as a new registration is: no user, taken by the next pick-up, of its
        // student's name only when it has one.
        StoreStatement::execute(
            *db,
            QStringLiteral("UPDATE FileDetail SET status_in = 'N', file_status = 'PROCESSING', "
                           "file_status_percentage = '1', user_id = NULL, update_dt = ? "
                           "WHERE uuid = ?"),
            {now, uuid});
        // The file its writer finished is the one the job is sent from.
        recordSpoolIdentity(*db, uuid, spoolIdentity(filePath));
        // Without a name the owner row goes; with one, the job is kept for that name through
        // JobOwner::keptFor.
        if (keptFor.isEmpty()) {
            StoreStatement::execute(*db, QStringLiteral("DELETE FROM JobOwner WHERE uuid = ?"),
                                    {uuid});
        } else {
            writeOwner(*db, uuid, JobOwner::keptFor(keptFor));
        }
        // The opening tracking rows again, as a fresh registration writes them, in the same
        // transaction as the reset.
        insertTrackingRow(*db, 0, QStringLiteral("PROCESS_START"), uuid, now);
        insertTrackingRow(*db, 0, QStringLiteral("ARGUEMENT_VALID"), uuid, now);
        transaction.commit();
    } catch (const std::exception& error) {
        logSaveFailure(error);
        return QString();
    }
    trace.log(QStringLiteral("%1 waits again: its file is whole").arg(filePath));
    return uuid;
}

// Inserts a row at once on the kept connection, outside any hold; managedObjectContext commits the
// thread's held writes first. There is no judgement of the path and no spool identity: the row
// goes in as given, file id included, and a failure is only logged.
void DatabaseController::insertFileDetailEntry(std::int64_t fileId, const QString& emailId,
                                               const QString& filePath, const QString& uuid) {
    ScopedTrace trace(kClass, "insertFileDetailEntry");
    try {
        const auto db = managedObjectContext();
        if (!db) {
            throw std::runtime_error("the store could not be opened");
        }
        insertFileDetail(*db, fileId, filePath, uuid);
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// Any store error reads as no job, so the caller cannot tell a failed read from a missing row;
// readJobExists can.
bool DatabaseController::checkUUID(const QString& uuid) {
    ScopedTrace trace(kClass, "checkUUID");
    try {
        // Held writes to FileDetail are committed first, so a row this thread wrote and still
        // holds is seen.
        const CommitPoints::HeldSeenBy seen(storeFile_, CommitPoints::kDetails);
        if (const auto db = managedObjectContext()) {
            SQLite::Statement query(*db, "SELECT 1 FROM FileDetail WHERE uuid = ? LIMIT 1");
            StoreStatement::bindText(query, 1, uuid);
            return query.executeStep();
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Returns whether the read ran. exists holds the answer and stays false when the read failed.
bool DatabaseController::readJobExists(const QString& uuid, bool& exists) {
    ScopedTrace trace(kClass, "readJobExists");
    exists = false;
    try {
        const CommitPoints::HeldSeenBy seen(storeFile_, CommitPoints::kDetails);
        if (const auto db = managedObjectContext()) {
            SQLite::Statement query(*db, "SELECT 1 FROM FileDetail WHERE uuid = ? LIMIT 1");
            StoreStatement::bindText(query, 1, uuid);
            exists = query.executeStep();
            return true;
        }
    } catch (const std::exception& error) {
        // Notes whether another process held the store, for CommitPoints::lastFailureWasBusy.
        CommitPoints::noteFailure(error);
        trace.log(QString::fromUtf8(error.what()));
    }
    return false;
}

namespace {

// Update operations drop their errors: the pipeline goes on whatever the store says.
const QString kFirstRowOfUuid =
    QStringLiteral("WHERE _pk = (SELECT MIN(_pk) FROM FileDetail WHERE uuid = ?)");

} // namespace

// Stamps the job's first row with its file id, the user's name and id, the job settings' duplex
// and copies, and the path; release_code gets the fixed text shown and file_size an empty one.
void DatabaseController::updateFileId(std::int64_t fileId, const QString& uuid,
                                      const QString& fileName, const QString& filePath) {
    ScopedTrace trace(kClass, "updateFileId");
    // The job's own owner, not whoever the session values name by now.
    const JobOwner owner = JobOwner::forWorkInFlight();
    // A person owner with a name stamps the job; otherwise the session's user name does.
    const bool person = owner.isPerson() && !owner.userName().isEmpty();
    const QString userName =
        person ? owner.userName() : UserDefaults::string(QStringLiteral("usernameSession"));
    // The owner's id when it has one; otherwise the newest UserDetail row for that name gives it,
    // which may be empty.
    const QString userId =
        person && !owner.userId().isEmpty() ? owner.userId() : getUserInfoDetails(userName);
    JobSettings& job = JobSettings::shared();
    // Held with the thread's stamps when it holds, else written at once. The email column takes
    // the user name, and only the job's first row changes.
    CommitPoints::holdOrWrite(
        storeFile_, CommitPoints::kDetails,
        QStringLiteral("UPDATE FileDetail SET file_id = ?, release_code = 'xxxxxx', "
                       "email_id = ?, file_duplex = ?, file_size = '', "
                       "file_tot_copy = ?, file_path = ?, user_id = ? ") +
            kFirstRowOfUuid,
        {fileIdText(fileId), userName, job.duplexMode.get(), job.numCopies.get(), filePath, userId,
         uuid});
}

// Every tracking row of the job gets the file id, so rows written before the id was known carry it
// too. An id of 0 stores empty.
void DatabaseController::updateUUIDFileId(std::int64_t fileId, const QString& uuid) {
    ScopedTrace trace(kClass, "updateUUIDFileId");
    CommitPoints::holdOrWrite(storeFile_, CommitPoints::kTracking,
                              QStringLiteral("UPDATE FileTracking SET file_id = ? WHERE uuid = ?"),
                              {fileIdText(fileId), uuid});
}

// Stamps each row of the uuid with the user id, held or at once like the other stamps.
void DatabaseController::updateUUIDUserId(const QString& userId, const QString& uuid) {
    ScopedTrace trace(kClass, "updateUUIDUserId");
    CommitPoints::holdOrWrite(storeFile_, CommitPoints::kDetails,
                              QStringLiteral("UPDATE FileDetail SET user_id = ? WHERE uuid = ?"),
                              {userId, uuid});
}

// Stamps each row of the uuid with its school code and pc type.
void DatabaseController::updateUUIDschoolAndType(const QString& schoolCode, const QString& pcType,
                                                 const QString& uuid) {
    ScopedTrace trace(kClass, "updateUUIDschoolAndType");
    CommitPoints::holdOrWrite(
        storeFile_, CommitPoints::kDetails,
        QStringLiteral("UPDATE FileDetail SET school_code = ?, pc_type = ? WHERE uuid = ?"),
        {schoolCode, pcType, uuid});
}

// Stamps the name, colour and page count on each row of the uuid; the row is found by uuid alone.
void DatabaseController::fileNameUpdate(std::int64_t, const QString& uuid, const QString& fileName,
                                        const QString& fileColor, const QString& noOfPages) {
    ScopedTrace trace(kClass, "fileNameUpdate");
    CommitPoints::holdOrWrite(storeFile_, CommitPoints::kDetails,
                              QStringLiteral("UPDATE FileDetail SET file_name = ?, file_color = ?, "
                                             "file_tot_page = ? WHERE uuid = ?"),
                              {fileName, fileColor, noOfPages, uuid});
}

// A FAILED status lands at once; any other is held. update_dt is taken when the call is made, not
// when the hold commits.
void DatabaseController::updateFilePercentage(std::int64_t, const QString& fileStatus,
                                              const QString& uuid, const QString& percentage) {
    ScopedTrace trace(kClass, "updateFilePercentage");
    StoreStatement statement{QStringLiteral("UPDATE FileDetail SET file_status = ?, update_dt = ?, "
                                            "file_status_percentage = ? ") +
                                 kFirstRowOfUuid,
                             {fileStatus, currentTimeText(), percentage, uuid}};
    CommitPoints::holdUnlessFailure(storeFile_, fileStatus == QLatin1String("FAILED"),
                                    CommitPoints::kDetails, {statement});
}

void DatabaseController::updateFileStatus(std::int64_t fileId, const QString& fileStatus) {
    ScopedTrace trace(kClass, "updateFileStatus");
    if (fileId <= 0) {
        // No id names no job: every job without one would match.
        return;
    }
    // Finds the job by its file id text and changes its first row only.
    StoreStatement statement{QStringLiteral("UPDATE FileDetail SET file_status = ? WHERE _pk = "
                                            "(SELECT MIN(_pk) FROM FileDetail WHERE file_id = ?)"),
                             {fileStatus, fileIdText(fileId)}};
    CommitPoints::holdUnlessFailure(storeFile_, fileStatus == QLatin1String("FAILED"),
                                    CommitPoints::kDetails, {statement});
}

void DatabaseController::markWaitsForUser(const QString& uuid) {
    ScopedTrace trace(kClass, "markWaitsForUser");
    // Final before the user hears of it: no automatic road takes the job from here.
    CommitPoints::writeNow(storeFile_,
                           {{QStringLiteral("UPDATE FileDetail SET waits_for_user = "
                                            "'Y', file_status = 'FAILED' WHERE uuid = ?"),
                             {uuid}}});
}

// Clears the flag that markWaitsForUser set. This is held like a stamp, while the mark itself
// lands at once.
void DatabaseController::reopenForUsersRetry(const QString& uuid) {
    ScopedTrace trace(kClass, "reopenForUsersRetry");
    CommitPoints::holdOrWrite(
        storeFile_, CommitPoints::kDetails,
        QStringLiteral("UPDATE FileDetail SET waits_for_user = NULL WHERE uuid = ?"), {uuid});
}

// hasConnection is stored as given, on the job's first row.
void DatabaseController::updateConnectionAvailability(const QString& uuid,
                                                      const QString& hasConnection) {
    ScopedTrace trace(kClass, "updateConnectionAvailability");
    CommitPoints::holdOrWrite(storeFile_, CommitPoints::kDetails,
                              QStringLiteral("UPDATE FileDetail SET isIconnected = ? ") +
                                  kFirstRowOfUuid,
                              {hasConnection, uuid});
}

// Puts every row of the uuid back to untaken PROCESSING at once, together with what the thread
// holds.
void DatabaseController::resetPrintJob(const QString& uuid) {
    ScopedTrace trace(kClass, "resetPrintJob");
    // A job that waits is in its registration state again, not failed; the pick-ups act on it
    // at once.
    CommitPoints::writeNow(storeFile_,
                           {{QStringLiteral("UPDATE FileDetail SET status_in = 'N', file_status = "
                                            "'PROCESSING' WHERE uuid = ?"),
                             {uuid}}});
}

// --- Tracking -----------------------------------------------------------------------------------

void DatabaseController::insertFileTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                                 const QString& trackingStatus, const QString& uuid,
                                                 const QString&) {
    ScopedTrace trace(kClass, "insertFileTrackingEntry");
    // While tracksNow says no, nothing is written; otherwise writeTrackingEntry decides whether
    // the row is held.
    if (tracksNow()) {
        writeTrackingEntry(fileId, fileStatus, trackingStatus, uuid);
    }
}

// Tracking is written only while neither changeSchool nor statusLogin says yes.
bool DatabaseController::tracksNow() {
    const SessionFlags& flags = SessionFlags::shared();
    return !flags.changeSchool.isYes() && !flags.statusLogin.isYes();
}

void DatabaseController::writeTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                            const QString& trackingStatus, const QString& uuid) {
    std::vector<StoreStatement> statements{
        trackingRow(fileId, trackingStatus, uuid, currentTimeText())};
    // E.g. a FAILED entry with uuid U gives two statements, the tracking row and U's FileDetail
    // failure, landing together at once. FAILED with no uuid is written as an ordinary held row.
    const bool failure = fileStatus == QLatin1String("FAILED") && !uuid.isEmpty();
    if (failure) {
        // The failure belongs to the job the row was written for. Before that job's own
        // authorisation the current file id is still the previous job's, so the job is found
        // by its uuid, not by the file id.
        statements.push_back(
            {QStringLiteral("UPDATE FileDetail SET file_status = 'FAILED' WHERE uuid = ?"),
             {uuid}});
    }
    CommitPoints::holdUnlessFailure(storeFile_, failure, CommitPoints::kTracking, statements);
}

// Writes a batch of entries in one transaction with what the thread holds: all land or none, and
// then false. Each entry keeps its own time, and a FAILED entry with a uuid fails its job in the
// same transaction. tracksNow is not asked here.
bool DatabaseController::writeTrackingEntries(const std::vector<TrackingEntry>& entries) {
    ScopedTrace trace(kClass, "writeTrackingEntries");
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return false;
        }
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        for (const TrackingEntry& entry : entries) {
            insertTrackingRow(*db, entry.fileId, entry.trackingStatus, entry.uuid, entry.time);
            if (entry.fileStatus == QLatin1String("FAILED") && !entry.uuid.isEmpty()) {
                StoreStatement::execute(
                    *db,
                    QStringLiteral("UPDATE FileDetail SET file_status = 'FAILED' WHERE uuid = ?"),
                    {entry.uuid});
            }
        }
        transaction.commit();
        return true;
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
    return false;
}

// --- Users --------------------------------------------------------------------------------------

namespace {

// The JobRoad columns, in the order jobRoadFrom reads them and recordJobRoad binds them: 12 names.
// update_dt is written after them but never read.
const char* const kJobRoadColumns =
    "uuid, step, file_id, release_code, print_servers, selection_logic, upload_server, "
    "compressed_path, size_before, size_after, upload_seconds, compressed_digest";

// Column indexes follow kJobRoadColumns. The sizes are stored as signed integers and cast back to
// unsigned.
JobRoadRecord jobRoadFrom(SQLite::Statement& query) {
    JobRoadRecord record;
    record.uuid = StoreStatement::text(query.getColumn(0));
    record.step = JobRoadRecord::stepNamed(StoreStatement::text(query.getColumn(1)));
    record.fileId = query.getColumn(2).getInt64();
    record.releaseCode = StoreStatement::text(query.getColumn(3));
    record.printServers = StoreStatement::text(query.getColumn(4));
    record.selectionLogic = StoreStatement::text(query.getColumn(5));
    record.uploadServer = StoreStatement::text(query.getColumn(6));
    record.compressedPath = StoreStatement::text(query.getColumn(7));
    record.sizeBefore = static_cast<std::uint64_t>(query.getColumn(8).getInt64());
    record.sizeAfter = static_cast<std::uint64_t>(query.getColumn(9).getInt64());
    record.uploadSeconds = query.getColumn(10).getInt64();
    record.compressedDigest = StoreStatement::text(query.getColumn(11));
    return record;
}

} // namespace

bool DatabaseController::recordJobRoad(const JobRoadRecord& record) {
    ScopedTrace trace(kClass, "recordJobRoad");
    trace.log(QStringLiteral("%1 %2 file id %3")
                  .arg(record.uuid, JobRoadRecord::stepName(record.step))
                  .arg(record.fileId));
    // The numbers go in as texts; the INTEGER columns store them as integers.
    const QString sql =
        QStringLiteral("INSERT OR REPLACE INTO JobRoad (%1, update_dt) VALUES (?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QLatin1String(kJobRoadColumns));
    // 13 values for the 12 columns plus update_dt, in the order of the placeholders.
    const QStringList values{record.uuid,
                             JobRoadRecord::stepName(record.step),
                             QString::number(static_cast<qlonglong>(record.fileId)),
                             record.releaseCode,
                             record.printServers,
                             record.selectionLogic,
                             record.uploadServer,
                             record.compressedPath,
                             QString::number(static_cast<qulonglong>(record.sizeBefore)),
                             QString::number(static_cast<qulonglong>(record.sizeAfter)),
                             QString::number(static_cast<qlonglong>(record.uploadSeconds)),
                             record.compressedDigest,
                             currentTimeText()};
    // The hold's copy is set before the write is held or run, so readJobRoad on this thread
    // answers from it without committing the hold.
    CommitPoints::holdRoad(storeFile_, record.uuid, record);
    // The result is holdOrWrite's: true when the write was held, or when it ran at once and the
    // store took it.
    return CommitPoints::holdOrWrite(storeFile_, CommitPoints::kRoads, sql, values);
}

// A failed read and a job without a road both give none.
std::optional<JobRoadRecord> DatabaseController::fetchJobRoad(const QString& uuid) {
    std::optional<JobRoadRecord> record;
    readJobRoad(uuid, record);
    return record;
}

bool DatabaseController::readJobRoad(const QString& uuid, std::optional<JobRoadRecord>& record) {
    ScopedTrace trace(kClass, "fetchJobRoad");
    record.reset();
    // A held record, or a held removal (none), answers first, since the store may not have it yet.
    if (CommitPoints::heldRoad(storeFile_, uuid, record)) {
        return true;
    }
    try {
        // Every held road write is in the hold's records: the store has this job's.
        const CommitPoints::HeldSeenBy seen(storeFile_, 0);
        const auto db = managedObjectContext();
        if (!db) {
            return false;
        }
        SQLite::Statement query(*db, std::string("SELECT ") + kJobRoadColumns +
                                         " FROM JobRoad WHERE uuid = ?");
        StoreStatement::bindText(query, 1, uuid);
        if (query.executeStep()) {
            record = jobRoadFrom(query);
        }
        // True for a read that found nothing, too; record is then none.
        return true;
    } catch (const std::exception& error) {
        trace.log(QString::fromUtf8(error.what()));
    }
    return false;
}

// persistentStoreCoordinator reads it at each open, so it applies only to connections opened
// afterwards.
void DatabaseController::setBusyTimeoutMs(int milliseconds) {
    busyTimeout.store(milliseconds);
}

int DatabaseController::busyTimeoutMs() {
    return busyTimeout.load();
}

void DatabaseController::deleteJobRoad(const QString& uuid) {
    ScopedTrace trace(kClass, "deleteJobRoad");
    // The removal is recorded in the hold first, as none, so a readJobRoad on this thread sees the
    // road gone before the delete lands.
    CommitPoints::holdRoad(storeFile_, uuid, std::nullopt);
    CommitPoints::holdOrWrite(storeFile_, CommitPoints::kRoads,
                              QStringLiteral("DELETE FROM JobRoad WHERE uuid = ?"), {uuid});
}

// Roads whose uuid no FileDetail row has. The IS NOT NULL keeps NULL out of the NOT IN list, where
// SQL would make the condition match no row.
std::vector<JobRoadRecord> DatabaseController::fetchJobRoadsWithoutJob() {
    return fetchJobRoadsWhere("fetchJobRoadsWithoutJob",
                              "uuid NOT IN (SELECT uuid FROM FileDetail WHERE uuid IS NOT NULL)");
}

std::vector<JobRoadRecord> DatabaseController::fetchJobRoadsOfCompletedJobs() {
    return fetchJobRoadsWhere("fetchJobRoadsOfCompletedJobs",
                              "uuid IN (SELECT uuid FROM FileDetail WHERE uuid IS NOT NULL AND "
                              "file_status = 'COMPLETED')");
}

// Opens no HeldSeenBy, so managedObjectContext commits the thread's held writes before the read.
// Rows come in rowid order; an error ends the read, and the records read before it are returned.
std::vector<JobRoadRecord> DatabaseController::fetchJobRoadsWhere(const char* method,
                                                                  const char* condition) {
    ScopedTrace trace(kClass, method);
    std::vector<JobRoadRecord> records;
    try {
        if (const auto db = managedObjectContext()) {
            SQLite::Statement query(*db, std::string("SELECT ") + kJobRoadColumns +
                                             " FROM JobRoad WHERE " + condition +
                                             " ORDER BY rowid");
            while (query.executeStep()) {
                records.push_back(jobRoadFrom(query));
            }
        }
    } catch (const std::exception& error) {
        trace.log(QString::fromUtf8(error.what()));
    }
    return records;
}

void DatabaseController::insertUserDetailEntry(const QString& userName) {
    ScopedTrace trace(kClass, "insertUserDetailEntry");
    // Both are asked: a plain hold, or no hold, falls through to the write at once below.
    if (CommitPoints::writesAhead() && CommitPoints::holding(storeFile_)) {
        // On a job's road the user's row lands before the road goes on, as its steps do.
        CommitPoints::writeNow(
            storeFile_,
            {{QStringLiteral("INSERT INTO UserDetail (user_name, user_id, device_ip, insert_dt, "
                             "status_in) VALUES (?, ?, ?, ?, 'Y')"),
              {userName, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
               deviceAddress(), currentTimeText()}}});
        return;
    }
    // Outside a write-ahead hold, the row is written on the kept connection at once;
    // managedObjectContext commits the thread's held writes first. The id is drawn by newUuid
    // against FileDetail uuids.
    try {
        const auto db = managedObjectContext();
        if (!db) {
            throw std::runtime_error("the store could not be opened");
        }
        StoreStatement::execute(
            *db,
            QStringLiteral("INSERT INTO UserDetail (user_name, user_id, device_ip, "
                           "insert_dt, status_in) VALUES (?, ?, ?, ?, 'Y')"),
            {userName, newUuid(*db), deviceAddress(), currentTimeText()});
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// Empty when no row has the name or when the read failed.
QString DatabaseController::getUserInfoDetails(const QString& userName) {
    ScopedTrace trace(kClass, "getUserInfoDetails");
    QString userId;
    readUserId(userName, userId);
    return userId;
}

// The newest row of the name gives the id. True when the read ran, whether it found one or not; a
// failure is noted for lastFailureWasBusy.
bool DatabaseController::readUserId(const QString& userName, QString& userId) {
    userId = QString();
    try {
        const CommitPoints::HeldSeenBy seen(storeFile_, CommitPoints::kUsers);
        if (const auto db = managedObjectContext()) {
            SQLite::Statement query(*db, "SELECT user_id FROM UserDetail WHERE user_name = ? "
                                         "ORDER BY _pk DESC LIMIT 1");
            StoreStatement::bindText(query, 1, userName);
            if (query.executeStep()) {
                userId = StoreStatement::text(query.getColumn(0));
            }
            return true;
        }
    } catch (const std::exception& error) {
        CommitPoints::noteFailure(error);
    }
    return false;
}

// Only the oldest row of the user id is changed.
void DatabaseController::updateUserInfo(const QString& userId, const QString& pcType,
                                        const QString& schoolCode) {
    ScopedTrace trace(kClass, "updateUserInfo");
    CommitPoints::holdOrWrite(
        storeFile_, CommitPoints::kUsers,
        QStringLiteral("UPDATE UserDetail SET pc_type = ?, school_code = ? WHERE _pk = "
                       "(SELECT MIN(_pk) FROM UserDetail WHERE user_id = ?)"),
        {pcType, schoolCode, userId});
}

// Newest first; any error gives an empty list. Opening no HeldSeenBy, it has the thread's held
// writes committed first.
std::vector<UserDetail> DatabaseController::getUserDefaultSettings(const QString& userId) {
    ScopedTrace trace(kClass, "getUserDefaultSettings");
    try {
        if (const auto db = managedObjectContext()) {
            return select<UserDetail>(
                *db, kUserDetailColumns,
                QStringLiteral("SELECT %1 FROM UserDetail WHERE user_id = ? ORDER BY _pk DESC"),
                {userId});
        }
    } catch (const std::exception&) {
    }
    return {};
}

// --- Queries over FileDetail
// ----------------------------------------------------------------------

namespace {

// A fresh controller on the given store gives the connection. A failed read is logged and gives an
// empty list, just as a read that found nothing does.
std::vector<FileDetail> fetchQuietly(const QString& storeFile, const QString& where,
                                     const QStringList& values) {
    try {
        // The job lists' conditions look at the rows and their owners.
        const CommitPoints::HeldSeenBy seen(storeFile,
                                            CommitPoints::kDetails | CommitPoints::kOwners);
        if (const auto db = DatabaseController(storeFile).managedObjectContext()) {
            return selectFileDetails(*db, where, values);
        }
    } catch (const std::exception& error) {
        Logger::log(QStringLiteral("DatabaseController:: fetch failed: %1")
                        .arg(QString::fromUtf8(error.what())));
    }
    return {};
}

// The signed-in user's rows registered inside the window, newest first, with an extra
// condition on the state. The stored times are "yyyy-MM-dd HH:mm:ss", which order as texts
// the way they order as times.
std::vector<FileDetail> userRowsInWindow(const QString& storeFile, const QString& stateCondition) {
    // Nobody signed in: no rows and no read.
    const QString userId = userIdSession();
    if (userId.isEmpty()) {
        return {};
    }
    // stateCondition is pasted in as SQL text, so it must be empty or start with AND. E.g. "AND
    // file_status = 'FAILED'" gives user_id = ? AND insert_dt > ? AND file_status = 'FAILED'.
    return fetchQuietly(storeFile,
                        QStringLiteral("WHERE user_id = ? AND insert_dt > ? ") + stateCondition +
                            QStringLiteral(" ORDER BY _pk DESC"),
                        {userId, windowStartText()});
}

} // namespace

// All of the signed-in user's rows inside the window, newest first.
std::vector<FileDetail> DatabaseController::getAllTrackingDetailsId() {
    ScopedTrace trace(kClass, "getAllTrackingDetailsId");
    return userRowsInWindow(storeFile_, QString());
}

// The signed-in user's rows inside the window that are not completed, a NULL status counting as
// not completed.
std::vector<FileDetail> DatabaseController::getUnuploadedTrackingDetailsId() {
    ScopedTrace trace(kClass, "getUnuploadedTrackingDetailsId");
    return userRowsInWindow(
        storeFile_, QStringLiteral("AND (file_status IS NULL OR file_status <> 'COMPLETED')"));
}

// Taken, uncompleted rows of no user inside the window, newest first. The session's user plays no
// part.
std::vector<FileDetail> DatabaseController::getUnownedUnuploadedDetails() {
    ScopedTrace trace(kClass, "getUnownedUnuploadedDetails");
    return fetchQuietly(storeFile_,
                        QStringLiteral("WHERE (user_id IS NULL OR user_id = '') AND status_in = "
                                       "'Y' AND insert_dt > ? AND (file_status IS NULL OR "
                                       "file_status <> 'COMPLETED') ORDER BY _pk DESC"),
                        {windowStartText()});
}

// Reads the rows of the job list in one statement: each row with whether it has no user and, for a
// failed one, the newest tracking status among failureWords.
bool DatabaseController::readJobList(const QStringList& failureWords,
                                     std::vector<JobListRow>& rows) {
    ScopedTrace trace(kClass, "readJobList");
    rows.clear();
    // No session key at all is not a failure: true and no rows.
    if (!UserDefaults::value(QStringLiteral("userIdSession")).isValid()) {
        return true;
    }
    const QString userId = userIdSession();
    const QString window = windowStartText();
    QStringList values;
    QStringList marks;
    for (const QString& word : failureWords) {
        marks << QStringLiteral("?");
        values << word;
    }
    // With no words the list is IN (NULL), which matches no row, so failed jobs carry no reason
    // and the SQL stays valid.
    if (marks.isEmpty()) {
        marks << QStringLiteral("NULL");
    }
    const QString unowned = QStringLiteral("(d.user_id IS NULL OR d.user_id = '')");
    QString condition = QStringLiteral("(%1 AND d.status_in = 'Y' AND d.insert_dt > ? AND "
                                       "(d.file_status IS NULL OR d.file_status <> 'COMPLETED'))")
                            .arg(unowned);
    QStringList conditionValues{window};
    // Signed in: the user's own rows in the window, whatever their state, or the unowned taken
    // ones not completed; otherwise only the latter.
    if (!userId.isEmpty()) {
        condition = QStringLiteral("(d.user_id = ? AND d.insert_dt > ?) OR ") + condition;
        conditionValues = QStringList{userId, window} + conditionValues;
    }
    // Each failed job's reason comes with its row, through the tracking rows' uuid index: the
    // list costs one statement, not one more per failed job.
    const QString sql =
        QStringLiteral("SELECT %1, %2, CASE WHEN d.file_status = 'FAILED' THEN (SELECT "
                       "t.file_status FROM FileTracking t WHERE t.uuid = d.uuid AND "
                       "t.file_status IN (%3) ORDER BY t._pk DESC LIMIT 1) END FROM FileDetail d "
                       "WHERE %4 ORDER BY d._pk DESC")
            .arg(columnList(kFileDetailColumns), unowned, marks.join(QStringLiteral(", ")),
                 condition);
    try {
        // Names all three tables the statement reads, so held writes to any of them land first.
        const CommitPoints::HeldSeenBy seen(
            storeFile_, CommitPoints::kDetails | CommitPoints::kOwners | CommitPoints::kTracking);
        const auto db = managedObjectContext();
        if (!db) {
            return false;
        }
        SQLite::Statement query(*db, sql.toStdString());
        // The failure words come first in the SQL text (the reason subquery), then the condition
        // values, so they are bound in that order. E.g. signed in with two words: ?1 and ?2 words,
        // ?3 user id, ?4 window, ?5 window.
        StoreStatement::bindTexts(query, values + conditionValues);
        // _pk is column 0 and the 25 detail columns are 1 to 25, so the unowned flag is column 26
        // and the reason 27.
        const int extra = static_cast<int>(kFileDetailColumns.size()) + 1;
        while (query.executeStep()) {
            JobListRow row;
            row.row = rowAt<FileDetail>(query, kFileDetailColumns);
            row.unowned = query.getColumn(extra).getInt() != 0;
            row.failureWord = StoreStatement::text(query.getColumn(extra + 1));
            rows.push_back(std::move(row));
        }
        return true;
    } catch (const std::exception& error) {
        trace.log(QString::fromUtf8(error.what()));
        // A failed read clears what it had gathered, so rows is empty whenever the result is
        // false.
        rows.clear();
    }
    return false;
}

namespace {

// The condition on FileDetail of the jobs the retry of unfinished jobs looks at, with its
// values; empty when it looks at none.
QString retriedJobsCondition(bool withCompleted, const QString& unownedOf, QStringList& values) {
    // Both parts are limited to the window read here, once for the whole condition.
    const QString window = windowStartText();
    const QString userId = userIdSession();
    QStringList conditions;
    if (!userId.isEmpty()) {
        // Without withCompleted, the user's completed jobs are left out.
        conditions << QStringLiteral("(user_id = ? AND insert_dt > ?%1)")
                          .arg(withCompleted ? QString()
                                             : QStringLiteral(" AND (file_status IS NULL OR "
                                                              "file_status <> 'COMPLETED')"));
        // Values are appended in the order of their ? marks, after whatever the caller had already
        // put in.
        values << userId << window;
    }
    if (!unownedOf.isEmpty()) {
        // Of the jobs without a user id only those whose owner is this account.
        conditions << QStringLiteral(
            "((user_id IS NULL OR user_id = '') AND status_in = 'Y' AND insert_dt > ? AND "
            "(file_status IS NULL OR file_status <> 'COMPLETED') AND uuid IN (SELECT uuid FROM "
            "JobOwner WHERE kind = 'ACCOUNT' AND user_name = ?))");
        values << window << unownedOf;
    }
    // E.g. both parts give "((user_id = ? ...) OR ((user_id IS NULL ...)))". Neither (nobody
    // signed in and no unownedOf) gives an empty text.
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral("(%1)").arg(conditions.join(QStringLiteral(" OR ")));
}

// Whether the job of the FileDetail row named `row` waits for the user's Retry: its failure was
// told as the user's to act on (`waits_for_user`), or one of the words (bound from `values`)
// and no authorisation since.
QString waitsForTheUsersRetrySql(const QString& row, const QStringList& words,
                                 QStringList& values) {
    // The words are appended to values at the point where the caller places this text, so its
    // marks must come next among the statement's marks.
    QStringList marks;
    for (const QString& word : words) {
        marks << QStringLiteral("?");
        values << word;
    }
    if (marks.isEmpty()) {
        marks << QStringLiteral("NULL");
    }
    // %1 names the row's table or alias, e.g. "FileDetail" gives FileDetail.waits_for_user and
    // FileDetail.uuid.
    return QStringLiteral("(%1.waits_for_user IS NOT NULL OR (EXISTS (SELECT 1 FROM FileTracking t "
                          "WHERE t.uuid = %1.uuid AND t.file_status IN (%2)) AND NOT EXISTS "
                          "(SELECT 1 FROM FileTracking t WHERE t.uuid = %1.uuid AND "
                          "t.file_status = 'WS_ACCESS_SUCCESS')))")
        .arg(row, marks.join(QStringLiteral(", ")));
}

} // namespace

// Reads in one statement the newest completion time among the jobs the retry looks at, and whether
// a failed one exists that does not wait for the user's Retry.
bool DatabaseController::readRetryOutlook(const QString& unownedOf,
                                          const QStringList& usersRetryWords, bool& failedJob,
                                          QString& lastCompletion) {
    ScopedTrace trace(kClass, "readRetryOutlook");
    failedJob = false;
    lastCompletion.clear();
    QStringList values;
    // An empty condition means there are no jobs to look at: true, no failed job and no completion
    // time.
    const QString completed = retriedJobsCondition(true, unownedOf, values);
    if (completed.isEmpty()) {
        return true;
    }
    // Appends the same condition values a second time, for the condition's second place in the
    // statement.
    const QString failed = retriedJobsCondition(true, unownedOf, values);
    QStringList marks;
    for (const QString& word : usersRetryWords) {
        marks << QStringLiteral("?");
        values << word;
    }
    if (marks.isEmpty()) {
        marks << QStringLiteral("NULL");
    }
    // The jobs waiting for the user's Retry as one set, made once, rather than two lookups per
    // failed job: a folder of thousands of old jobs is thousands of failed ones.
    const QString sql =
        QStringLiteral("SELECT (SELECT MAX(update_dt) FROM FileDetail WHERE %1 AND file_status = "
                       "'COMPLETED'), EXISTS (SELECT 1 FROM FileDetail d WHERE %2 AND "
                       "d.file_status = 'FAILED' AND (d.status_in IS NULL OR d.status_in <> 'N') "
                       "AND d.uuid IS NOT NULL AND d.waits_for_user IS NULL AND d.uuid NOT IN "
                       "(SELECT uuid FROM FileTracking WHERE uuid IS NOT NULL AND file_status IN "
                       "(%3) AND uuid NOT IN (SELECT uuid FROM FileTracking WHERE uuid IS NOT "
                       "NULL AND file_status = 'WS_ACCESS_SUCCESS')))")
            .arg(completed, failed, marks.join(QStringLiteral(", ")));
    try {
        // No HeldSeenBy: managedObjectContext commits the thread's held writes before this read.
        const auto db = managedObjectContext();
        if (!db) {
            return false;
        }
        SQLite::Statement query(*db, sql.toStdString());
        StoreStatement::bindTexts(query, values);
        // A SELECT without FROM gives one row. Its first value is the newest update_dt of a
        // completed job; its second says whether a failed, taken job exists outside the set
        // waiting for the Retry.
        if (query.executeStep()) {
            lastCompletion = StoreStatement::text(query.getColumn(0));
            failedJob = query.getColumn(1).getInt() != 0;
        }
        return true;
    } catch (const std::exception& error) {
        trace.log(QString::fromUtf8(error.what()));
    }
    return false;
}

// Reads the rows the retry of unfinished jobs looks at, newest first, each with whether it waits
// for the user's Retry.
bool DatabaseController::readRetriedJobs(bool withCompleted, const QString& unownedOf,
                                         const QStringList& usersRetryWords,
                                         std::vector<RetriedJob>& jobs) {
    ScopedTrace trace(kClass, "readRetriedJobs");
    jobs.clear();
    QStringList values;
    // Whether each job waits for the user's Retry is asked in the same statement: one read,
    // however many old jobs the store keeps.
    const QString waits =
        waitsForTheUsersRetrySql(QStringLiteral("FileDetail"), usersRetryWords, values);
    // The condition's values come after the words, as its text comes after the waits column in the
    // SELECT.
    const QString condition = retriedJobsCondition(withCompleted, unownedOf, values);
    // Nothing to look at: true with no jobs.
    if (condition.isEmpty()) {
        return true;
    }
    const QString sql = QStringLiteral("SELECT %1, %2 FROM FileDetail WHERE %3 ORDER BY _pk DESC")
                            .arg(columnList(kFileDetailColumns), waits, condition);
    try {
        const auto db = managedObjectContext();
        if (!db) {
            return false;
        }
        SQLite::Statement query(*db, sql.toStdString());
        StoreStatement::bindTexts(query, values);
        // As in readJobList, the flag is column 26, after _pk and the 25 detail columns.
        const int flag = static_cast<int>(kFileDetailColumns.size()) + 1;
        while (query.executeStep()) {
            RetriedJob job;
            job.row = rowAt<FileDetail>(query, kFileDetailColumns);
            job.waitsForTheUsersRetry = query.getColumn(flag).getInt() != 0;
            jobs.push_back(std::move(job));
        }
        return true;
    } catch (const std::exception& error) {
        trace.log(QString::fromUtf8(error.what()));
        jobs.clear();
    }
    return false;
}

// The signed-in user's failed rows inside the window, newest first.
std::vector<FileDetail> DatabaseController::getFailedTrackingDetailsId() {
    ScopedTrace trace(kClass, "getFailedTrackingDetailsId");
    return userRowsInWindow(storeFile_, QStringLiteral("AND file_status = 'FAILED'"));
}

// Every PROCESSING row of the store, oldest first, whoever's and however old.
std::vector<FileDetail> DatabaseController::checkProcessingFile() {
    ScopedTrace trace(kClass, "checkProcessingFile");
    return fetchQuietly(storeFile_, QStringLiteral("WHERE file_status = 'PROCESSING' ORDER BY _pk"),
                        {});
}

std::vector<FileDetail> DatabaseController::getLiveProcessingDetails() {
    // Five values in the order of their marks: window start, session user id, current job's uuid,
    // session user name, signed-in token. The name comparison ignores case: a job kept for "ABC"
    // counts as this session's when "abc" is signed in.
    ScopedTrace trace(kClass, "getLiveProcessingDetails");
    // A row left "PROCESSING" by another user, or from before the window, is no job of this
    // session; one still waiting to be taken has no user yet, one kept for another name's
    // sign-in is that name's, and one held for the next session (nobody in this one printed
    // it) is the first sign-in's after this session.
    return fetchQuietly(
        storeFile_,
        QStringLiteral("WHERE file_status = 'PROCESSING' AND insert_dt > ? AND "
                       "((user_id IS NOT NULL AND user_id <> '' AND user_id = ?) "
                       "OR (uuid = ? AND status_in = 'Y') "
                       "OR ((user_id IS NULL OR user_id = '') AND status_in = 'N' AND uuid NOT "
                       "IN (SELECT uuid FROM JobOwner WHERE kind = 'WAITING' AND "
                       "((user_name <> '' AND lower(user_name) <> lower(?)) OR "
                       "(session <> '' AND session = ?))))) "
                       "ORDER BY _pk DESC"),
        {windowStartText(), userIdSession(), CurrentJob::shared().currentUuid.get(),
         UserDefaults::string(QStringLiteral("usernameSession")), SignInSession::signedInToken()});
}

// The completed rows of the uuid, empty when the job has not completed or the read failed.
std::vector<FileDetail> DatabaseController::getCompletedStatus(const QString& uuid) {
    ScopedTrace trace(kClass, "getCompletedStatus");
    return fetchQuietly(storeFile_,
                        QStringLiteral("WHERE uuid = ? AND file_status = 'COMPLETED' ORDER BY _pk"),
                        {uuid});
}

// Rows with the given status_in, oldest first.
std::vector<FileDetail> DatabaseController::fetchFileDetailsWithStatusIn(const QString& statusIn) {
    ScopedTrace trace(kClass, "fetchFileDetailsWithStatusIn");
    return fetchQuietly(storeFile_, QStringLiteral("WHERE status_in = ? ORDER BY _pk"), {statusIn});
}

void DatabaseController::updateStatusIn(const QString& uuid, const QString& statusIn) {
    ScopedTrace trace(kClass, "updateStatusIn");
    // Whether a job waits or is taken: the pick-ups act on it at once.
    CommitPoints::writeNow(
        storeFile_,
        {{QStringLiteral("UPDATE FileDetail SET status_in = ? WHERE uuid = ?"), {statusIn, uuid}}});
}

// All rows of the uuid, oldest first.
std::vector<FileDetail> DatabaseController::fetchFileDetails(const QString& uuid) {
    ScopedTrace trace(kClass, "fetchFileDetails");
    return fetchQuietly(storeFile_, QStringLiteral("WHERE uuid = ? ORDER BY _pk"), {uuid});
}

// Held tracking writes land first; any error gives an empty list.
std::vector<FileTracking> DatabaseController::fetchFileTracking(const QString& uuid) {
    ScopedTrace trace(kClass, "fetchFileTracking");
    try {
        const CommitPoints::HeldSeenBy seen(storeFile_, CommitPoints::kTracking);
        if (const auto db = managedObjectContext()) {
            return select<FileTracking>(
                *db, kFileTrackingColumns,
                QStringLiteral("SELECT %1, file_details FROM FileTracking WHERE uuid = ? "
                               "ORDER BY _pk"),
                {uuid});
        }
    } catch (const std::exception&) {
    }
    return {};
}

// --- Deletions
// ------------------------------------------------------------------------------------

namespace {

// Removes the first job row whose column (a constant name) holds the value, with its files.
// True when a job was found and its row deleted.
// The row goes first, read and deleted under the store's write lock, and the files only once
// its delete landed: a store another process holds (for writing, or whole) or a commit it
// refuses leaves the job whole, row and files, instead of a row whose document is gone, which a
// start would take up again as a job already on the print server.
DatabaseController::JobDeletion
deleteFirstJob(const DatabaseController& store, const QString& column, const QString& value,
               const std::function<bool(const FileDetail&)>& still = {}) {
    using JobDeletion = DatabaseController::JobDeletion;
    // Set only once the delete has committed. The files go after that, outside the transaction.
    std::optional<FileDetail> deleted;
    try {
        const auto db = CommitPoints::connectionForTransaction(store);
        if (!db) {
            return JobDeletion::StoreUnavailable;
        }
        // The read, the still check and the delete run in one write transaction, so no other
        // writer changes the row between them.
        CommitPoints::TransactionWithHeld transaction(*db, store.storeFile());
        // A path a completed job used may hold a new print since: the job not completed, then
        // the newest, is the one meant.
        const auto rows = selectFileDetails(
            *db,
            QStringLiteral("WHERE %1 = ? ORDER BY COALESCE(file_status, '') = 'COMPLETED', _pk "
                           "DESC LIMIT 1")
                .arg(column),
            {value});
        // still sees the row as it was read under the lock; a false answer keeps the job, as no
        // row does. E.g. completed _pk 3 and processing _pk 7 give 7; only completed rows give the
        // newest.
        if (rows.empty() || (still && !still(rows.front()))) {
            return JobDeletion::Kept;
        }
        // A row that went between the read and the delete keeps the job; returning without a
        // commit lands nothing.
        if (!deleteJobRow(*db, rows.front())) {
            return JobDeletion::Kept;
        }
        transaction.commit();
        deleted = rows.front();
    } catch (const std::exception& error) {
        logSaveFailure(error);
        return JobDeletion::StoreUnavailable;
    }
    removeJobFiles(*deleted);
    return JobDeletion::Deleted;
}

} // namespace

// Deletes every row of the uuid at once, with no DeletedJobFile record and no file removed.
// managedObjectContext commits the held writes first. It answers true whatever happened.
bool DatabaseController::deleteRecord(std::int64_t, const QString& uuid) {
    ScopedTrace trace(kClass, "deleteRecord");
    try {
        if (const auto db = managedObjectContext()) {
            StoreStatement::execute(*db, QStringLiteral("DELETE FROM FileDetail WHERE uuid = ?"),
                                    {uuid});
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
    return true;
}

// The newest uncompleted job at the path: its row, then its files.
DatabaseController::JobDeletion DatabaseController::deleteDocsbyPath(const QString& filePath) {
    ScopedTrace trace(kClass, "deleteDocsbyPath");
    return deleteFirstJob(*this, QStringLiteral("file_path"), filePath);
}

// As deleteDocsbyPath, by uuid, and only when still approves the row as read under the lock.
DatabaseController::JobDeletion
DatabaseController::deleteJobIf(const QString& uuid,
                                const std::function<bool(const FileDetail&)>& still) {
    ScopedTrace trace(kClass, "deleteJobIf");
    return deleteFirstJob(*this, QStringLiteral("uuid"), uuid, still);
}

// An empty transaction that carries the held writes: committing it lands what this thread holds.
// The error text goes to *error when a pointer is given.
bool DatabaseController::saveContext(QString* error) {
    ScopedTrace trace(kClass, "saveContext");
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            throw std::runtime_error("the store could not be opened");
        }
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        transaction.commit();
        return true;
    } catch (const std::exception& failure) {
        logSaveFailure(failure);
        if (error != nullptr) {
            *error = QString::fromUtf8(failure.what());
        }
        return false;
    }
}

// Only Deleted is true; Kept and StoreUnavailable are both false here.
bool DatabaseController::deleteDocsId(const QString& uuid) {
    ScopedTrace trace(kClass, "deleteDocsId");
    return deleteFirstJob(*this, QStringLiteral("uuid"), uuid) == JobDeletion::Deleted;
}

// Every PROCESSING row goes in one transaction, with its files left in place and no DeletedJobFile
// record. One Success line is logged per deleted row.
void DatabaseController::deleteProcessList() {
    ScopedTrace trace(kClass, "deleteProcessList");
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return;
        }
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        const int deleted = StoreStatement::execute(
            *db, QStringLiteral("DELETE FROM FileDetail WHERE file_status = 'PROCESSING'"), {});
        for (int i = 0; i < deleted; ++i) {
            Logger::log(QStringLiteral("deleteProcessList - Success"));
        }
        Logger::log(QStringLiteral("deleteProcessList - Save"));
        transaction.commit();
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// Rows inserted before the window's start go one by one with their spool files, inside one
// transaction. Each file is removed as its row is met.
void DatabaseController::deleteLaterFileDetail() {
    ScopedTrace trace(kClass, "deleteLaterFileDetail");
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return;
        }
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        const auto rows = selectFileDetails(*db, QStringLiteral("WHERE insert_dt < ? ORDER BY _pk"),
                                            {windowStartText()});
        for (const FileDetail& row : rows) {
            if (!row.file_path.isEmpty()) {
                removeLogged(row.file_path, QStringLiteral("PS file is removed successfully"),
                             QStringLiteral("Failed to remove the PS file, Error - %1"));
            }
            // By _pk, so each row that was read is the one deleted.
            StoreStatement::execute(*db, QStringLiteral("DELETE FROM FileDetail WHERE _pk = ?"),
                                    {QString::number(row._pk)});
        }
        // A deleted job's file that was removed long ago: no poll lists it any more.
        StoreStatement::execute(*db,
                                QStringLiteral("DELETE FROM DeletedJobFile WHERE update_dt < ?"),
                                {windowStartText()});
        transaction.commit();
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// Tracking rows older than the window, in one statement on the kept connection.
void DatabaseController::deleteLaterFileTracking() {
    ScopedTrace trace(kClass, "deleteLaterFileTracking");
    try {
        if (const auto db = managedObjectContext()) {
            StoreStatement::execute(*db,
                                    QStringLiteral("DELETE FROM FileTracking WHERE insert_dt < ?"),
                                    {windowStartText()});
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

void DatabaseController::deleteLaterUserDetail() {
    ScopedTrace trace(kClass, "deleteLaterUserDetail");
    try {
        if (const auto db = managedObjectContext()) {
            // A user who stays signed in keeps the row that their jobs are stamped from.
            const QString signedIn = userIdSession();
            // Nobody signed in: every old row goes. Signed in: old rows go except the signed-in
            // id's, and rows with a NULL id go too.
            if (signedIn.isEmpty()) {
                StoreStatement::execute(
                    *db, QStringLiteral("DELETE FROM UserDetail WHERE insert_dt < ?"),
                    {windowStartText()});
            } else {
                StoreStatement::execute(
                    *db,
                    QStringLiteral("DELETE FROM UserDetail WHERE insert_dt < ? AND "
                                   "(user_id IS NULL OR user_id <> ?)"),
                    {windowStartText(), signedIn});
            }
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// --- Owners -----------------------------------------------------------------------------------

bool DatabaseController::recordJobOwner(const QString& uuid, const JobOwner& owner) {
    // Held as a write to the owners' table, so reads that name kOwners commit it first.
    ScopedTrace trace(kClass, "recordJobOwner");
    const StoreStatement statement = ownerStatement(uuid, owner);
    return CommitPoints::holdOrWrite(storeFile_, CommitPoints::kOwners, statement.sql,
                                     statement.values);
}

// Takes a job for owner unless a Waiting owner keeps it for another name or for the next session;
// true when a row was taken.
bool DatabaseController::takeJob(const QString& uuid, const JobOwner& owner,
                                 std::optional<JobOwner>* waited) {
    ScopedTrace trace(kClass, "takeJob");
    try {
        if (const auto db = CommitPoints::connectionForTransaction(*this)) {
            // The owner read, the checks and the take are one transaction, so two takers of one
            // job cannot both pass the checks.
            CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
            SQLite::Statement before(
                *db, "SELECT kind, user_name, user_id, session FROM JobOwner WHERE uuid = ?");
            StoreStatement::bindText(before, 1, uuid);
            std::optional<JobOwner> had;
            if (before.executeStep()) {
                had = JobOwner::stored(
                    JobOwner::kindFromText(StoreStatement::text(before.getColumn(0))),
                    StoreStatement::text(before.getColumn(1)),
                    StoreStatement::text(before.getColumn(2)),
                    StoreStatement::text(before.getColumn(3)));
            }
            // The read statement is reset before the writes of the same transaction.
            before.reset();
            // Only a Waiting owner refuses. E.g. kept for "ABC": a person signed in as "abc" takes
            // it; any other name, or a non-person, is refused. Kept for nobody in session S: a
            // taker in S is refused; another session takes it.
            if (had && had->kind() == JobOwner::Kind::Waiting) {
                // A job kept for the name a killed sign-in typed is that name's sign-in's only.
                if (!had->userName().isEmpty() &&
                    (!owner.isPerson() ||
                     owner.userName().compare(had->userName(), Qt::CaseInsensitive) != 0)) {
                    trace.log(QStringLiteral("job %1 is kept for %2").arg(uuid, had->userName()));
                    return false;
                }
                // One for anyone, put back while a session was signed in that did not print it,
                // waits for the first sign-in after that session.
                if (had->userName().isEmpty() && !had->session().isEmpty() &&
                    owner.session() == had->session()) {
                    trace.log(QStringLiteral("job %1 waits for the next session").arg(uuid));
                    return false;
                }
            }
            // *waited gets the owner from before the take, or none, and only once the checks have
            // passed.
            if (waited != nullptr) {
                *waited = had;
            }
            // taken counts the FileDetail rows marked taken; the job's tracking rows follow them.
            const int taken = StoreStatement::execute(
                *db, QStringLiteral("UPDATE FileDetail SET status_in = 'Y' WHERE uuid = ?"),
                {uuid});
            StoreStatement::execute(
                *db, QStringLiteral("UPDATE FileTracking SET status_in = 'Y' WHERE uuid = ?"),
                {uuid});
            // The owner and the user id are written only when a row was taken; the transaction
            // commits either way.
            if (taken > 0) {
                writeOwner(*db, uuid, owner);
                if (!owner.userId().isEmpty()) {
                    // Its account's from now on: in that account's lists, and its jobs to cancel.
                    StoreStatement::execute(
                        *db, QStringLiteral("UPDATE FileDetail SET user_id = ? WHERE uuid = ?"),
                        {owner.userId(), uuid});
                }
            }
            transaction.commit();
            return taken > 0;
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
    return false;
}

// Held owner writes land first; no row, or an error, gives none.
std::optional<JobOwner> DatabaseController::fetchJobOwner(const QString& uuid) {
    ScopedTrace trace(kClass, "fetchJobOwner");
    try {
        const CommitPoints::HeldSeenBy seen(storeFile_, CommitPoints::kOwners);
        if (const auto db = managedObjectContext()) {
            SQLite::Statement query(*db, "SELECT kind, user_name, user_id, session "
                                         "FROM JobOwner WHERE uuid = ?");
            query.bind(1, uuid.toStdString());
            if (query.executeStep()) {
                return JobOwner::stored(
                    JobOwner::kindFromText(StoreStatement::text(query.getColumn(0))),
                    StoreStatement::text(query.getColumn(1)),
                    StoreStatement::text(query.getColumn(2)),
                    StoreStatement::text(query.getColumn(3)));
            }
        }
    } catch (const std::exception& error) {
        Logger::log(QStringLiteral("DatabaseController:: fetch failed: %1")
                        .arg(QString::fromUtf8(error.what())));
    }
    return std::nullopt;
}

int DatabaseController::adoptJobsOfSignIn(const QString& session, const QString& userName,
                                          const QString& userId, bool personalComputer) {
    ScopedTrace trace(kClass, "adoptJobsOfSignIn");
    int adopted = 0;
    try {
        if (const auto db = CommitPoints::connectionForTransaction(*this)) {
            CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
            // The jobs of this sign-in, and on a personal computer the account's own earlier
            // jobs that have no user id yet (credentials restored without one) and the taken
            // jobs of nobody (stored before owners, or found too old while nobody was signed
            // in), which belong to this desktop account.
            const QString mine =
                personalComputer
                    ? QStringLiteral(
                          "(SELECT uuid FROM JobOwner WHERE (kind = 'SIGN_IN' AND session = ?1) "
                          "OR (kind = 'ACCOUNT' AND user_name = ?2 AND (user_id IS NULL OR "
                          "user_id = '')) UNION SELECT uuid FROM FileDetail WHERE status_in = "
                          "'Y' AND (user_id IS NULL OR user_id = '') AND uuid NOT IN (SELECT "
                          "uuid FROM JobOwner))")
                    : QStringLiteral(
                          "(SELECT uuid FROM JobOwner WHERE kind = 'SIGN_IN' AND session = ?1)");
            // Numbered marks: ?1 is the session and, on a personal computer, ?2 the user name,
            // reused wherever mine names them. Later marks are numbered from the value count: user
            // id ?3 when personal, else ?2.
            QStringList values{session};
            if (personalComputer) {
                values << userName;
            }
            SQLite::Statement rows(
                *db, QStringLiteral("UPDATE FileDetail SET user_id = ?%1 WHERE uuid IN %2")
                         .arg(values.size() + 1)
                         .arg(mine)
                         .toStdString());
            StoreStatement::bindTexts(rows, values);
            StoreStatement::bindText(rows, values.size() + 1, userId);
            // The result is the number of FileDetail rows this UPDATE changed.
            adopted = rows.exec();
            // Each job mine names when this statement runs gets an ACCOUNT owner with this name
            // and id, keeping its session when it had an owner row and empty otherwise. E.g.
            // personal: ?3 name, ?4 id, ?5 time.
            SQLite::Statement owners(
                *db, QStringLiteral("INSERT OR REPLACE INTO JobOwner (uuid, kind, user_name, "
                                    "user_id, session, update_dt) SELECT f.uuid, 'ACCOUNT', ?%1, "
                                    "?%2, COALESCE(o.session, ''), ?%3 FROM FileDetail f LEFT "
                                    "JOIN JobOwner o ON o.uuid = f.uuid WHERE f.uuid IN %4")
                         .arg(values.size() + 1)
                         .arg(values.size() + 2)
                         .arg(values.size() + 3)
                         .arg(mine)
                         .toStdString());
            StoreStatement::bindTexts(owners, values);
            StoreStatement::bindText(owners, values.size() + 1, userName);
            StoreStatement::bindText(owners, values.size() + 2, userId);
            StoreStatement::bindText(owners, values.size() + 3, currentTimeText());
            owners.exec();
            transaction.commit();
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
    return adopted;
}

// Unowned, taken, uncompleted jobs in the window whose owner is the ACCOUNT of this name.
std::vector<FileDetail>
DatabaseController::getUnuploadedDetailsWithoutUserIdOf(const QString& userName) {
    ScopedTrace trace(kClass, "getUnuploadedDetailsWithoutUserIdOf");
    return fetchQuietly(
        storeFile_,
        QStringLiteral("WHERE (user_id IS NULL OR user_id = '') AND status_in = 'Y' AND "
                       "insert_dt > ? AND (file_status IS NULL OR file_status <> 'COMPLETED') "
                       "AND uuid IN (SELECT uuid FROM JobOwner WHERE kind = 'ACCOUNT' AND "
                       "user_name = ?) ORDER BY _pk DESC"),
        {windowStartText(), userName});
}

// Paths of untaken jobs that a Waiting owner keeps for another name, compared without case.
QStringList DatabaseController::pathsKeptForOtherNames(const QString& userName) {
    ScopedTrace trace(kClass, "pathsKeptForOtherNames");
    QStringList paths;
    for (const FileDetail& row : fetchQuietly(
             storeFile_,
             QStringLiteral("WHERE status_in = 'N' AND uuid IN (SELECT uuid FROM JobOwner WHERE "
                            "kind = 'WAITING' AND user_name <> '' AND lower(user_name) <> "
                            "lower(?)) ORDER BY _pk"),
             {userName})) {
        paths << row.file_path;
    }
    return paths;
}

// One entry per uncompleted job with a uuid, oldest first, with its owner and road joined when
// they exist.
bool DatabaseController::readUnfinishedJobs(std::vector<UnfinishedJob>& jobs) {
    ScopedTrace trace(kClass, "readUnfinishedJobs");
    jobs.clear();
    try {
        const CommitPoints::HeldSeenBy seen(
            storeFile_, CommitPoints::kDetails | CommitPoints::kOwners | CommitPoints::kRoads);
        const auto db = managedObjectContext();
        if (!db) {
            return false;
        }
        SQLite::Statement query(
            *db, "SELECT f.uuid, f.file_path, f.status_in, f.file_status, f.user_id, o.kind, "
                 "o.user_name, o.user_id, o.session, r.step, r.file_id FROM FileDetail f LEFT "
                 "JOIN JobOwner o ON o.uuid = f.uuid LEFT JOIN JobRoad r ON r.uuid = f.uuid "
                 "WHERE f.uuid IS NOT NULL AND (f.file_status IS NULL OR f.file_status <> "
                 "'COMPLETED') ORDER BY f._pk");
        while (query.executeStep()) {
            UnfinishedJob job;
            job.uuid = StoreStatement::text(query.getColumn(0));
            job.filePath = StoreStatement::text(query.getColumn(1));
            job.statusIn = StoreStatement::text(query.getColumn(2));
            job.fileStatus = StoreStatement::text(query.getColumn(3));
            job.userId = StoreStatement::text(query.getColumn(4));
            // A NULL kind means no owner row, and owner stays unset.
            if (!query.getColumn(5).isNull()) {
                job.owner = JobOwner::stored(
                    JobOwner::kindFromText(StoreStatement::text(query.getColumn(5))),
                    StoreStatement::text(query.getColumn(6)),
                    StoreStatement::text(query.getColumn(7)),
                    StoreStatement::text(query.getColumn(8)));
            }
            // A road's step counts only when the road has a positive file id; a road without one
            // leaves step unset.
            if (!query.getColumn(10).isNull() && query.getColumn(10).getInt64() > 0) {
                job.step = JobRoadRecord::stepNamed(StoreStatement::text(query.getColumn(9)));
            }
            jobs.push_back(std::move(job));
        }
        return true;
    } catch (const std::exception& error) {
        trace.log(QString::fromUtf8(error.what()));
    }
    return false;
}

// All jobs go back in one transaction: untaken, PROCESSING, no user and no file id, their tracking
// rows untaken, each with its given owner.
void DatabaseController::returnJobsToWaiting(
    const std::vector<std::pair<QString, JobOwner>>& jobs) {
    ScopedTrace trace(kClass, "returnJobsToWaiting");
    try {
        if (const auto db = CommitPoints::connectionForTransaction(*this)) {
            CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
            for (const auto& [uuid, owner] : jobs) {
                StoreStatement::execute(
                    *db,
                    QStringLiteral("UPDATE FileDetail SET status_in = 'N', file_status = "
                                   "'PROCESSING', user_id = '', file_id = '' WHERE uuid = ?"),
                    {uuid});
                StoreStatement::execute(
                    *db, QStringLiteral("UPDATE FileTracking SET status_in = 'N' WHERE uuid = ?"),
                    {uuid});
                writeOwner(*db, uuid, owner);
            }
            transaction.commit();
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// Cancels the uncompleted jobs among rows and returns those actually cancelled; nullopt when the
// store refused.
std::optional<std::vector<FileDetail>>
DatabaseController::cancelJobs(const std::vector<FileDetail>& rows) {
    ScopedTrace trace(kClass, "cancelJobs");
    std::vector<FileDetail> cancelled;
    try {
        const auto db = CommitPoints::connectionForTransaction(*this);
        if (!db) {
            return std::nullopt;
        }
        CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
        for (const FileDetail& row : rows) {
            // Read under the write lock: a job completed since it was named was printed, and a
            // cancel now would tell the student a registered job will not be.
            const auto now = selectFileDetails(
                *db, QStringLiteral("WHERE uuid = ? AND COALESCE(file_status, '') <> 'COMPLETED'"),
                {row.uuid});
            // A job that went or completed since it was named is skipped and not returned.
            if (now.empty()) {
                continue;
            }
            // deleteJobRow records the file as a deleted job's, so no registration takes it while
            // its removal is pending.
            deleteJobRow(*db, now.front());
            StoreStatement::execute(*db, QStringLiteral("DELETE FROM JobOwner WHERE uuid = ?"),
                                    {row.uuid});
            cancelled.push_back(now.front());
        }
        transaction.commit();
    } catch (const std::exception& error) {
        logSaveFailure(error);
        // nullopt tells a cancel that did not land from one that found nothing, which gives an
        // empty list.
        return std::nullopt;
    }
    // Files go only after the commit, and only for the rows actually cancelled.
    for (const FileDetail& row : cancelled) {
        removeJobFiles(row);
    }
    return cancelled;
}

// Owner rows whose uuid no job row has; managedObjectContext commits the held writes first.
void DatabaseController::deleteOwnersWithoutJob() {
    ScopedTrace trace(kClass, "deleteOwnersWithoutJob");
    try {
        if (const auto db = managedObjectContext()) {
            StoreStatement::execute(
                *db,
                QStringLiteral("DELETE FROM JobOwner WHERE uuid NOT IN (SELECT uuid FROM "
                               "FileDetail WHERE uuid IS NOT NULL)"),
                {});
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}

// For each path, every uncompleted job with a uuid at that path gets this owner; all paths go in
// one transaction.
void DatabaseController::recordJobOwnerOfPaths(const QStringList& filePaths,
                                               const JobOwner& owner) {
    ScopedTrace trace(kClass, "recordJobOwnerOfPaths");
    try {
        if (const auto db = CommitPoints::connectionForTransaction(*this)) {
            CommitPoints::TransactionWithHeld transaction(*db, storeFile_);
            const QString now = currentTimeText();
            for (const QString& path : filePaths) {
                StoreStatement::execute(
                    *db,
                    QStringLiteral("INSERT OR REPLACE INTO JobOwner (uuid, kind, user_name, "
                                   "user_id, session, update_dt) SELECT uuid, ?, ?, ?, ?, ? FROM "
                                   "FileDetail WHERE file_path = ? AND uuid IS NOT NULL AND "
                                   "COALESCE(file_status, '') <> 'COMPLETED'"),
                    {JobOwner::kindText(owner.kind()), owner.userName(), owner.userId(),
                     owner.session(), now, path});
            }
            transaction.commit();
        }
    } catch (const std::exception& error) {
        logSaveFailure(error);
    }
}
