#pragma once

#include "client/store/JobRoadRecord.h"
#include "client/store/StoreStatement.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Transaction.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}
class DatabaseController;

// Where the job store's writes land: at once, or held on the thread that holds its writes
// (DatabaseController::WriteHold) until its next commit point, where they land together in one
// transaction. Everything here acts on the calling thread's own hold.
class CommitPoints {
public:
    // The tables a held write touches and a read looks at.
    static constexpr unsigned kDetails = 1;
    static constexpr unsigned kTracking = 2;
    static constexpr unsigned kUsers = 4;
    static constexpr unsigned kRoads = 8;
    static constexpr unsigned kOwners = 16;

    // The thread's hold opens (the outermost one names the store) and ends (the outermost one
    // commits what it holds).
    static void openHold(const QString& storeFile);
    static void closeHold();
    // Whether this thread holds its writes to that store.
    static bool holding(const QString& storeFile);
    // Commits what this thread holds for the store; false (logged, the writes dropped as a
    // failed write of their own would be) when the store did not take them.
    static bool commitHeld(const QString& storeFile);
    // DatabaseController::commitHeldWrites() and commitHeldRoadRecords().
    static bool commitHeldWrites();
    static bool commitHeldRoadRecords();
    // Before a store call that did not say which tables it reads: it sees every held write.
    static void commitBeforeUndecidedCall(const QString& storeFile);

    // A write that only stamps a job: held when the thread holds its writes, else run at once.
    // False (logged) when it was run and the store did not take it.
    static bool holdOrWrite(const QString& storeFile, unsigned tables, const QString& sql,
                            const QStringList& values);
    // A write that must land at once (another thread acts on it): with what the thread holds,
    // in one transaction.
    static void writeNow(const QString& storeFile, const std::vector<StoreStatement>& statements);
    // A change of a job's state: a failure lands at once (the user is told and the retry acts
    // on it), any other state is held with the job's stamps.
    static void holdUnlessFailure(const QString& storeFile, bool failure, unsigned tables,
                                  const std::vector<StoreStatement>& statements);

    // The job's road record as the hold has it (written, or removed: none), so the road's
    // read-modify-write never commits the hold. False when the hold has none of the job's.
    static bool heldRoad(const QString& storeFile, const QString& uuid,
                         std::optional<JobRoadRecord>& record);
    // Keeps the road record written (or removed: none) in the hold, when the thread holds.
    static void holdRoad(const QString& storeFile, const QString& uuid,
                         const std::optional<JobRoadRecord>& record);

    // A store call that has decided how it meets the held writes: managedObjectContext() then
    // does not commit them on its own.
    class Decided {
    public:
        Decided();
        ~Decided();
        Decided(const Decided&) = delete;
        Decided& operator=(const Decided&) = delete;
    };

    // How a read meets the held writes: when they touch a table it reads, they are committed
    // first, so the thread reads what it wrote.
    class HeldSeenBy : Decided {
    public:
        HeldSeenBy(const QString& storeFile, unsigned tables);
    };

    // A write transaction that first applies what the thread holds, so they land together; the
    // held writes count as committed only when it commits.
    class TransactionWithHeld : Decided {
    public:
        TransactionWithHeld(SQLite::Database& db, const QString& storeFile);
        void commit();

    private:
        SQLite::Transaction transaction_;
        std::size_t applied_;
    };

    // The connection of a write transaction that applies the held writes itself.
    static std::shared_ptr<SQLite::Database>
    connectionForTransaction(const DatabaseController& store);
};
