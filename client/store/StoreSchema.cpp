#include "client/store/StoreSchema.h"

#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS FileDetail (
    _pk INTEGER PRIMARY KEY AUTOINCREMENT,
    uuid TEXT, file_path TEXT, file_id TEXT, file_name TEXT, file_color TEXT,
    file_tot_page TEXT, file_tot_copy TEXT, file_duplex TEXT, file_size TEXT,
    file_status TEXT, file_status_percentage TEXT, status_in TEXT, release_code TEXT,
    email_id TEXT, user_id TEXT, school_code TEXT, pc_type TEXT, device_ip TEXT,
    insert_dt TEXT, file_upload_starttime TEXT, update_dt TEXT, file_upload_endtime TEXT,
    isIconnected TEXT, waits_for_user TEXT, spool_identity TEXT);
CREATE INDEX IF NOT EXISTS FileDetail_uuid ON FileDetail (uuid);
CREATE INDEX IF NOT EXISTS FileDetail_file_path ON FileDetail (file_path);
CREATE INDEX IF NOT EXISTS FileDetail_file_id ON FileDetail (file_id);
CREATE INDEX IF NOT EXISTS FileDetail_user_id ON FileDetail (user_id, insert_dt);
CREATE INDEX IF NOT EXISTS FileDetail_file_status ON FileDetail (file_status);
CREATE INDEX IF NOT EXISTS FileDetail_status_in ON FileDetail (status_in);
CREATE INDEX IF NOT EXISTS FileDetail_insert_dt ON FileDetail (insert_dt);
CREATE TABLE IF NOT EXISTS FileTracking (
    _pk INTEGER PRIMARY KEY AUTOINCREMENT,
    file_id TEXT, file_status TEXT, insert_dt TEXT, update_dt TEXT, start_time TEXT,
    end_time TEXT, status_in TEXT, uuid TEXT,
    file_details INTEGER REFERENCES FileDetail (_pk) ON DELETE SET NULL);
CREATE INDEX IF NOT EXISTS FileTracking_uuid ON FileTracking (uuid);
CREATE INDEX IF NOT EXISTS FileTracking_insert_dt ON FileTracking (insert_dt);
CREATE TABLE IF NOT EXISTS UserDetail (
    _pk INTEGER PRIMARY KEY AUTOINCREMENT,
    user_name TEXT, user_id TEXT, device_ip TEXT, insert_dt TEXT, status_in TEXT,
    school_code TEXT, pc_type TEXT);
CREATE INDEX IF NOT EXISTS UserDetail_user_name ON UserDetail (user_name);
CREATE INDEX IF NOT EXISTS UserDetail_user_id ON UserDetail (user_id);
CREATE INDEX IF NOT EXISTS UserDetail_insert_dt ON UserDetail (insert_dt);
CREATE TABLE IF NOT EXISTS JobRoad (
    uuid TEXT PRIMARY KEY, step TEXT NOT NULL, file_id INTEGER NOT NULL, release_code TEXT,
    print_servers TEXT, selection_logic TEXT, upload_server TEXT, compressed_path TEXT,
    size_before INTEGER, size_after INTEGER, upload_seconds INTEGER, update_dt TEXT,
    compressed_digest TEXT);
CREATE TABLE IF NOT EXISTS JobOwner (
    uuid TEXT PRIMARY KEY, kind TEXT NOT NULL, user_name TEXT, user_id TEXT, session TEXT,
    update_dt TEXT);
CREATE INDEX IF NOT EXISTS JobOwner_session ON JobOwner (session, kind);
CREATE TABLE IF NOT EXISTS DeletedJobFile (
    file_path TEXT PRIMARY KEY, spool_identity TEXT, update_dt TEXT);
)SQL";

// A store made before jobs had owners: a job with a user id is that account's (its name from
// the user's row; no credentials, no session). On a personal computer a taken, unfinished job
// without one is the account signed in on this desktop account when the store is brought up,
// as the retry took it before; on a lab computer it stays nobody's, and the start puts it back
// to wait in a hold.
void giveOwnersToEarlierJobs(SQLite::Database& db) {
    const QString now = DatabaseController::currentTimeText();
    SQLite::Statement accounts(
        db, "INSERT OR IGNORE INTO JobOwner (uuid, kind, user_name, user_id, session, update_dt) "
            "SELECT f.uuid, 'ACCOUNT', (SELECT u.user_name FROM UserDetail u WHERE u.user_id = "
            "f.user_id ORDER BY u._pk DESC LIMIT 1), f.user_id, '', ? FROM FileDetail f "
            "WHERE f.user_id IS NOT NULL AND f.user_id <> '' AND f.uuid IS NOT NULL");
    accounts.bind(1, now.toStdString());
    accounts.exec();
    const QString signedIn = UserDefaults::string(QStringLiteral("usernameSession"));
    const bool lab = GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString() ==
                     QLatin1String("LABUSER");
    if (signedIn.isEmpty() || lab) {
        return;
    }
    SQLite::Statement desktop(
        db, "INSERT OR IGNORE INTO JobOwner (uuid, kind, user_name, user_id, session, update_dt) "
            "SELECT uuid, 'ACCOUNT', ?, '', '', ? FROM FileDetail WHERE (user_id IS NULL OR "
            "user_id = '') AND status_in = 'Y' AND uuid IS NOT NULL AND (file_status IS NULL OR "
            "file_status <> 'COMPLETED')");
    desktop.bind(1, signedIn.toStdString());
    desktop.bind(2, now.toStdString());
    desktop.exec();
}

bool hasColumn(SQLite::Database& db, const char* table, const char* column) {
    SQLite::Statement columns(db, std::string("PRAGMA table_info(") + table + ")");
    while (columns.executeStep()) {
        if (columns.getColumn(1).getString() == column) {
            return true;
        }
    }
    return false;
}

// Adds `column` to `table` when a store made by an older generation lacks it.
void addMissingColumn(SQLite::Database& db, const char* table, const char* column,
                      const char* type) {
    if (!hasColumn(db, table, column)) {
        db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type);
    }
}

// Generation 4 kept each owner's password in its stored form, which any copy of the client
// turns back into the password. The column goes, and with it every byte of it: the freed
// space is overwritten in the transaction and the file rebuilt after it.
bool dropStoredPasswords(SQLite::Database& db) {
    if (!hasColumn(db, "JobOwner", "credential")) {
        return false;
    }
    db.exec("UPDATE JobOwner SET credential = NULL");
    db.exec("ALTER TABLE JobOwner DROP COLUMN credential");
    return true;
}

} // namespace

void StoreSchema::bringUp(SQLite::Database& db, const QString& storeFile) {
    if (db.execAndGet("PRAGMA user_version").getInt() >= kVersion) {
        return;
    }
    db.exec("PRAGMA secure_delete = ON");
    bool rebuild = false;
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    if (db.execAndGet("PRAGMA user_version").getInt() < kVersion) {
        const bool ownersBefore =
            db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name = 'JobOwner'").getInt() >
            0;
        db.exec(kSchema);
        addMissingColumn(db, "JobRoad", "compressed_digest", "TEXT");
        addMissingColumn(db, "FileDetail", "waits_for_user", "TEXT");
        addMissingColumn(db, "FileDetail", "spool_identity", "TEXT");
        if (!ownersBefore) {
            giveOwnersToEarlierJobs(db);
        }
        rebuild = dropStoredPasswords(db);
        db.exec("PRAGMA user_version = " + std::to_string(kVersion));
    }
    transaction.commit();
    db.exec("PRAGMA secure_delete = OFF");
    // Unfinished jobs keep their release codes here: the owner's alone (a store made by an
    // earlier client may have been made readable to others).
    ::chmod(QFile::encodeName(storeFile).constData(), S_IRUSR | S_IWUSR);
    if (rebuild) {
        try {
            db.exec("VACUUM");
        } catch (const std::exception& error) {
            // The freed space was overwritten already; the file is only not compacted.
            Logger::log(QStringLiteral("StoreSchema:: the store was not rebuilt: %1")
                            .arg(QString::fromUtf8(error.what())));
        }
    }
}

void StoreSchema::createPrivately(const QString& storeFile) {
    const QByteArray folder = QFile::encodeName(QFileInfo(storeFile).absolutePath());
    QDir().mkpath(QFileInfo(storeFile).absolutePath());
    // Other users may not even list it: the journals come and go beside the store.
    ::chmod(folder.constData(), S_IRWXU);
    const int fd = ::open(QFile::encodeName(storeFile).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
    }
}
