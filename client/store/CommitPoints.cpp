#include "client/store/CommitPoints.h"

#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <stdexcept>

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
};
thread_local HeldWrites held;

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

void CommitPoints::openHold(const QString& storeFile) {
    if (held.depth++ == 0) {
        held.storeFile = storeFile;
    }
}

void CommitPoints::closeHold() {
    if (held.depth == 1) {
        commitHeld(held.storeFile);
    }
    --held.depth;
}

bool CommitPoints::holding(const QString& storeFile) {
    return held.depth > 0 && held.storeFile == storeFile;
}

bool CommitPoints::commitHeld(const QString& storeFile) {
    if (held.statements.empty()) {
        return true;
    }
    const Decided decided;
    const std::size_t count = held.statements.size();
    try {
        const auto db = DatabaseController(storeFile).managedObjectContext();
        if (!db) {
            throw std::runtime_error("the store could not be opened");
        }
        SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
        applyHeld(*db, count);
        transaction.commit();
        dropApplied(count);
        return true;
    } catch (const std::exception& error) {
        Logger::log(
            QStringLiteral("Whoops, couldn't save: %1").arg(QString::fromUtf8(error.what())));
    }
    // Dropped as each of them would have been when written on its own.
    dropApplied(count);
    return false;
}

bool CommitPoints::commitHeldWrites() {
    return held.depth == 0 || commitHeld(held.storeFile);
}

bool CommitPoints::commitHeldRoadRecords() {
    return held.depth == 0 || held.roads.empty() || commitHeld(held.storeFile);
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
