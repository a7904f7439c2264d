#pragma once

#include "client/store/JobRoadRecord.h"
#include "client/store/StoreStatement.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Transaction.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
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
//
// Write ahead: on a thread whose hold says so (a job's), a commit the store refuses is never
// dropped. The writes stay held and the commit is tried again until it lands, while another
// process holds the store (each try waits out the busy time-out); what must land before the
// job goes on (an explicit commit point, a write that must land at once) waits for it. A store
// that keeps refusing (a full disk, a broken file, held for longer than kStoreWaitLimitSeconds)
// or a process that is stopping ends the wait by throwing StoreRefusal: the job stops where its
// last landed step left it, for the next start to resume.
class CommitPoints {
public:
    // Thrown where a job must not go on because its step is not in the store. Not a
    // std::exception on purpose: the steps' handlers of failed tries must not take it for one.
    struct StoreRefusal {
        QString reason;
        // The process is ending: nothing to tell.
        bool ending = false;
    };
    // How long a job waits for a store another process holds before it stops.
    static constexpr int kStoreWaitLimitSeconds = 600;

    // The tables a held write touches and a read looks at.
    static constexpr unsigned kDetails = 1;
    static constexpr unsigned kTracking = 2;
    static constexpr unsigned kUsers = 4;
    static constexpr unsigned kRoads = 8;
    static constexpr unsigned kOwners = 16;

    // The thread's hold opens (the outermost one names the store and whether it writes ahead)
    // and ends (the outermost one commits what it holds; a job's writes the store refused then
    // wait for the next commit of the thread on the same store).
    static void openHold(const QString& storeFile, bool writeAhead);
    static void closeHold();
    // Whether this thread holds its writes to that store.
    static bool holding(const QString& storeFile);
    // Tries once to commit what this thread holds for the store; false (logged) when the store
    // did not take it. Without write ahead the writes are then dropped, as a failed write of
    // their own would be; with it they stay held for the next try.
    static bool commitHeld(const QString& storeFile);
    // DatabaseController::commitHeldWrites() and commitHeldRoadRecords(): with write ahead they
    // return once the writes landed, or throw StoreRefusal.
    static bool commitHeldWrites();
    static bool commitHeldRoadRecords();
    // The commit point before a request that sends the job `uuid`: what the thread holds lands
    // in one transaction with a look at the job's row. False when the row is gone (the student
    // cancelled or deleted the job while the step waited for the store): then nothing of what
    // was held lands, and nothing may be sent. With nothing held it only reads the row (no write
    // transaction). With write ahead it returns once the store answered (or throws
    // StoreRefusal); without, a store that does not answer is no cancel.
    static bool commitHeldIfJobStands(const QString& storeFile, const QString& uuid);
    // Whether the job's row is still there, read from the store without committing what the
    // thread holds (no held write removes a row). With write ahead it returns once the store
    // answered (or throws StoreRefusal); without, a store that does not answer says it is.
    static bool jobStands(const QString& storeFile, const QString& uuid);
    // Whether this thread's hold writes ahead.
    static bool writesAhead();
    // Runs `attempt` until it answers true, as a commit of a write-ahead hold is tried again:
    // while the store is busy, and a few times when it refuses otherwise; then throws
    // StoreRefusal. `busy` tells whether the last refusal was another process holding the store.
    static void untilTheStoreAnswers(const std::function<bool(bool& busy)>& attempt,
                                     const QString& what);
    // Notes why a store call of this thread failed: whether another process held the store.
    static void noteFailure(const std::exception& error);
    static bool lastFailureWasBusy();
    // The process is ending: no job waits for the store any more.
    static void stopWaiting();
    // Jobs wait for the store again (tests that start the pipeline anew).
    static void resumeWaiting();
    // How many times a job met a store that refused it and waited (tests wait on it; the log
    // says the same).
    static std::int64_t refusalsWaitedOut();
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

private:
    // One try to land what the thread holds in one write transaction; false (logged) when the
    // store did not take it. With a job's `uuid`, its row is read in that transaction first
    // (`stands`) and nothing lands for a job that is gone.
    static bool landHeld(const QString& storeFile, const QString& uuid, bool& stands);
};
