#include "client/store/KeptConnections.h"

#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "client/store/StoreSchema.h"
#include "platform/foundation/Logger.h"

#include <QFile>
#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace {

// A thread's open connection to one store file, and which file on disk it opened: a store
// removed or replaced since (a test, the support utility) is opened again, never written through
// a connection to the unlinked one. While this connection holds the old file open, no new file
// can be given its device and inode.
struct KeptConnection {
    QString storeFile;
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<SQLite::Database> db;
};
// A few store files per thread: tests use many, the client one.
constexpr std::size_t kConnectionsKept = 4;
thread_local std::vector<KeptConnection> keptConnections;

bool sameFileOnDisk(const KeptConnection& kept, const struct stat& now) {
    return kept.device == now.st_dev && kept.inode == now.st_ino;
}

} // namespace

std::shared_ptr<SQLite::Database> KeptConnections::connectionTo(const DatabaseController& store) {
    const QString storeFile = store.storeFile();
    try {
        struct stat now {};
        const bool onDisk = ::stat(QFile::encodeName(storeFile).constData(), &now) == 0;
        auto kept = std::find_if(
            keptConnections.begin(), keptConnections.end(),
            [&storeFile](const KeptConnection& c) { return c.storeFile == storeFile; });
        if (kept != keptConnections.end()) {
            if (kept->db.use_count() > 1) {
                // An outer operation of this thread is using it (and may be in a transaction).
                return store.persistentStoreCoordinator();
            }
            // Another process may have put an earlier generation's store in its place (an
            // earlier client run against the same home): it is brought up by opening it anew.
            if (onDisk && sameFileOnDisk(*kept, now) &&
                sqlite3_get_autocommit(kept->db->getHandle()) != 0) {
                kept->db->setBusyTimeout(DatabaseController::busyTimeoutMs());
                if (kept->db->execAndGet("PRAGMA user_version").getInt() >= StoreSchema::kVersion) {
                    return kept->db;
                }
            }
            keptConnections.erase(kept);
        }
        std::shared_ptr<SQLite::Database> db = store.persistentStoreCoordinator();
        if (::stat(QFile::encodeName(storeFile).constData(), &now) == 0) {
            if (keptConnections.size() >= kConnectionsKept) {
                keptConnections.erase(keptConnections.begin());
            }
            keptConnections.push_back({storeFile, now.st_dev, now.st_ino, db});
        }
        return db;
    } catch (const std::exception& error) {
        CommitPoints::noteFailure(error);
        Logger::log(QStringLiteral("DatabaseController:: managedObjectContext: store %1 not "
                                   "opened: %2")
                        .arg(storeFile, QString::fromUtf8(error.what())));
        return nullptr;
    }
}
