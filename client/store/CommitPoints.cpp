#include "client/store/CommitPoints.h"

#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

// What a thread holds (DatabaseController::WriteHold), in the order it was written.
struct HeldWrites {
    int depth = 0;
    QString storeFile;
    std::vector<StoreStatement> statements;
    unsigned tables = 0;
    // The road records written or removed (none) since the last commit, by uuid: read back from
    // here, so the road's read-modify-write never commits the hold.
    std::map<QString, std::optional<JobRoadRecord>> roads;
    // Inside a store call that already decided how it meets the held writes.
    int decided = 0;
    // A job's hold: a refused commit keeps its writes, and its commit points wait for them.
    bool writeAhead = false;
};
thread_local HeldWrites held;
// Whether the last commit this thread tried met another process holding the store.
thread_local bool lastRefusalBusy = false;
std::atomic<bool> stopping{false};
std::atomic<std::int64_t> refusals{0};
// Every table: a write that must land at once and waits in the hold names none of its own.
constexpr unsigned kAllTables = 0xff;

bool busyCode(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// Applies the first `count` held statements inside the caller's transaction.
void applyHeld(SQLite::Database& db, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        StoreStatement::execute(db, held.statements[i].sql, held.statements[i].values);
    }
}

// The first `count` held statements are in the store.
void dropApplied(std::size_t count) {
    held.statements.erase(held.statements.begin(),
                          held.statements.begin() + static_cast<std::ptrdiff_t>(count));
    if (held.statements.empty()) {
        held.tables = 0;
        held.roads.clear();
    }
}

} // namespace

CommitPoints::Decided::Decided() {
    ++held.decided;
}

CommitPoints::Decided::~Decided() {
    --held.decided;
}

void CommitPoints::openHold(const QString& storeFile, bool writeAhead) {
    if (held.depth++ == 0) {
        if (!held.statements.empty() && held.storeFile != storeFile) {
            // Kept from a job's hold on another store file (a test's earlier home).
            Logger::log(QStringLiteral("CommitPoints:: %1 writes kept for %2 not stored")
                            .arg(held.statements.size())
                            .arg(held.storeFile));
            dropApplied(held.statements.size());
        }
        held.storeFile = storeFile;
        held.writeAhead = writeAhead;
    }
}

void CommitPoints::closeHold() {
    if (held.depth == 1) {
        if (!commitHeld(held.storeFile) && held.writeAhead && !held.statements.empty()) {
            // What a job wrote after its last commit point waits for the next commit of this
            // thread, never dropped; nothing left the client on the strength of it.
            Logger::log(QStringLiteral("CommitPoints:: %1 writes kept for the next commit")
                            .arg(held.statements.size()));
        }
        held.writeAhead = false;
    }
    --held.depth;
}

void CommitPoints::noteFailure(const std::exception& error) {
    const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error);
    lastRefusalBusy = sqlite != nullptr && busyCode(sqlite->getErrorCode());
}

bool CommitPoints::lastFailureWasBusy() {
    return lastRefusalBusy;
}

bool CommitPoints::writesAhead() {
    return held.depth > 0 && held.writeAhead;
}

void CommitPoints::stopWaiting() {
    stopping = true;
}

void CommitPoints::resumeWaiting() {
    stopping = false;
}

std::int64_t CommitPoints::refusalsWaitedOut() {
    return refusals.load();
}

void CommitPoints::untilTheStoreAnswers(const std::function<bool(bool& busy)>& attempt,
                                        const QString& what) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    int otherRefusals = 0;
    bool told = false;
    for (;;) {
        const auto tried = steady_clock::now();
        bool busy = false;
        if (attempt(busy)) {
            if (told) {
                Logger::log(QStringLiteral("CommitPoints:: %1 stored after %2 s")
                                .arg(what)
                                .arg(duration_cast<seconds>(steady_clock::now() - start).count()));
            }
            return;
        }
        ++refusals;
        if (!told) {
            told = true;
            Logger::log(QStringLiteral("CommitPoints:: %1 waits for the job store (%2)")
                            .arg(what, busy ? QStringLiteral("held by another process")
                                            : QStringLiteral("refused")));
        }
        if (stopping.load()) {
            throw StoreRefusal{QStringLiteral("the client is ending"), true};
        }
        if (!busy && ++otherRefusals >= 3) {
            throw StoreRefusal{QStringLiteral("the job store does not take writes")};
        }
        if (busy && steady_clock::now() - start > seconds(kStoreWaitLimitSeconds)) {
            throw StoreRefusal{QStringLiteral("the job store stayed held by another process")};
        }
        // A try that did not wait out a busy time-out of its own does not spin.
        if (steady_clock::now() - tried < milliseconds(50)) {
            std::this_thread::sleep_for(milliseconds(50));
        }
    }
}

bool CommitPoints::holding(const QString& storeFile) {
    return held.depth > 0 && held.storeFile == storeFile;
}

bool CommitPoints::landHeld(const QString& storeFile, const QString& uuid, bool& stands) {
    const Decided decided;
    const std::size_t count = held.statements.size();
    stands = true;
    try {
        const auto db = DatabaseController(storeFile).managedObjectContext();
        if (!db) {
            throw std::runtime_error("the store could not be opened");
        }
        SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
        if (!uuid.isEmpty()) {
            SQLite::Statement row(*db, "SELECT 1 FROM FileDetail WHERE uuid = ? LIMIT 1");
            StoreStatement::bindText(row, 1, uuid);
            stands = row.executeStep();
        }
        if (stands) {
            applyHeld(*db, count);
            transaction.commit();
        }
        // A job that is gone keeps none of its stamps: they would land for no row.
        dropApplied(count);
        return true;
    } catch (const SQLite::Exception& error) {
        noteFailure(error);
        Logger::log(
            QStringLiteral("Whoops, couldn't save: %1").arg(QString::fromUtf8(error.what())));
    } catch (const std::exception& error) {
        // The store could not be opened: KeptConnections noted why.
        Logger::log(
            QStringLiteral("Whoops, couldn't save: %1").arg(QString::fromUtf8(error.what())));
    }
    return false;
}

bool CommitPoints::commitHeld(const QString& storeFile) {
    if (held.statements.empty()) {
        return true;
    }
    bool stands = true;
    if (landHeld(storeFile, QString(), stands)) {
        return true;
    }
    if (!held.writeAhead) {
        // Dropped as each of them would have been when written on its own.
        dropApplied(held.statements.size());
    }
    return false;
}

bool CommitPoints::commitHeldWrites() {
    if (held.depth == 0) {
        return true;
    }
    if (!held.writeAhead) {
        return commitHeld(held.storeFile);
    }
    const QString storeFile = held.storeFile;
    untilTheStoreAnswers(
        [&storeFile](bool& busy) {
            const bool landed = commitHeld(storeFile);
            busy = lastRefusalBusy;
            return landed;
        },
        QStringLiteral("a job's step"));
    return true;
}

bool CommitPoints::jobStands(const QString& storeFile, const QString& uuid) {
    bool stands = true;
    const auto attempt = [&](bool& busy) {
        const Decided decided;
        try {
            const auto db = DatabaseController(storeFile).managedObjectContext();
            if (!db) {
                throw std::runtime_error("the store could not be opened");
            }
            SQLite::Statement row(*db, "SELECT 1 FROM FileDetail WHERE uuid = ? LIMIT 1");
            StoreStatement::bindText(row, 1, uuid);
            stands = row.executeStep();
            return true;
        } catch (const SQLite::Exception& error) {
            noteFailure(error);
            busy = lastRefusalBusy;
            Logger::log(QStringLiteral("CommitPoints:: the job's row could not be read: %1")
                            .arg(QString::fromUtf8(error.what())));
        } catch (const std::exception& error) {
            Logger::log(QStringLiteral("CommitPoints:: the job's row could not be read: %1")
                            .arg(QString::fromUtf8(error.what())));
        }
        return false;
    };
    if (writesAhead()) {
        untilTheStoreAnswers(attempt, QStringLiteral("whether the job was cancelled"));
        return stands;
    }
    bool busy = false;
    attempt(busy);
    return stands;
}

bool CommitPoints::commitHeldIfJobStands(const QString& storeFile, const QString& uuid) {
    if (!holding(storeFile) || held.statements.empty()) {
        // Nothing to land, so nothing waited for the store: the row is read as it is now, and no
        // write transaction is spent on it.
        return jobStands(storeFile, uuid);
    }
    bool stands = true;
    const auto attempt = [&](bool& busy) {
        const bool landed = landHeld(storeFile, uuid, stands);
        busy = lastRefusalBusy;
        return landed;
    };
    if (held.writeAhead) {
        untilTheStoreAnswers(attempt, QStringLiteral("a job's step"));
        return stands;
    }
    bool busy = false;
    if (!attempt(busy)) {
        // Dropped as each of them would have been when written on its own.
        dropApplied(held.statements.size());
    }
    return stands;
}

bool CommitPoints::commitHeldRoadRecords() {
    return held.depth == 0 || held.roads.empty() || commitHeldWrites();
}

void CommitPoints::commitBeforeUndecidedCall(const QString& storeFile) {
    if (held.decided == 0 && holding(storeFile) && !held.statements.empty()) {
        commitHeld(storeFile);
    }
}

CommitPoints::HeldSeenBy::HeldSeenBy(const QString& storeFile, unsigned tables) {
    if (holding(storeFile) && (held.tables & tables) != 0) {
        commitHeld(storeFile);
    }
}

CommitPoints::TransactionWithHeld::TransactionWithHeld(SQLite::Database& db,
                                                       const QString& storeFile)
    : transaction_(db, SQLite::TransactionBehavior::IMMEDIATE),
      applied_(holding(storeFile) ? held.statements.size() : 0) {
    applyHeld(db, applied_);
}

void CommitPoints::TransactionWithHeld::commit() {
    transaction_.commit();
    dropApplied(applied_);
}

std::shared_ptr<SQLite::Database>
CommitPoints::connectionForTransaction(const DatabaseController& store) {
    const Decided decided;
    return store.managedObjectContext();
}

bool CommitPoints::holdOrWrite(const QString& storeFile, unsigned tables, const QString& sql,
                               const QStringList& values) {
    if (holding(storeFile)) {
        held.statements.push_back({sql, values});
        held.tables |= tables;
        return true;
    }
    try {
        if (const auto db = DatabaseController(storeFile).managedObjectContext()) {
            StoreStatement::execute(*db, sql, values);
            return true;
        }
    } catch (const std::exception& error) {
        Logger::log(QStringLiteral("DatabaseController:: update not saved: %1")
                        .arg(QString::fromUtf8(error.what())));
    }
    return false;
}

void CommitPoints::writeNow(const QString& storeFile,
                            const std::vector<StoreStatement>& statements) {
    if (holding(storeFile) && held.writeAhead) {
        // With what the job holds, in one transaction, and landed before the job goes on.
        held.statements.insert(held.statements.end(), statements.begin(), statements.end());
        held.tables |= kAllTables;
        commitHeldWrites();
        return;
    }
    try {
        if (const auto db = connectionForTransaction(DatabaseController(storeFile))) {
            TransactionWithHeld transaction(*db, storeFile);
            for (const StoreStatement& statement : statements) {
                StoreStatement::execute(*db, statement.sql, statement.values);
            }
            transaction.commit();
        }
    } catch (const std::exception& error) {
        Logger::log(QStringLiteral("DatabaseController:: update not saved: %1")
                        .arg(QString::fromUtf8(error.what())));
    }
}

void CommitPoints::holdUnlessFailure(const QString& storeFile, bool failure, unsigned tables,
                                     const std::vector<StoreStatement>& statements) {
    if (failure) {
        writeNow(storeFile, statements);
        return;
    }
    for (const StoreStatement& statement : statements) {
        holdOrWrite(storeFile, tables, statement.sql, statement.values);
    }
}

bool CommitPoints::heldRoad(const QString& storeFile, const QString& uuid,
                            std::optional<JobRoadRecord>& record) {
    if (holding(storeFile)) {
        if (const auto written = held.roads.find(uuid); written != held.roads.end()) {
            record = written->second;
            return true;
        }
    }
    return false;
}

void CommitPoints::holdRoad(const QString& storeFile, const QString& uuid,
                            const std::optional<JobRoadRecord>& record) {
    if (holding(storeFile)) {
        held.roads[uuid] = record;
    }
}
