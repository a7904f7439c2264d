#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QThread;
class RunLoopThread;

// The one thread that runs print jobs. Every road into the pipeline (the poll's pick-up, a
// sign-in, the retry of unuploaded jobs, the launch's job, a guest print) hands its job here;
// the jobs run one at a time, each from its start to its final state, so the job's shared
// state (CurrentJob, AuthReply, JobSettings) is only ever written by the job that runs. A job
// already queued or running is not queued again.
//
// The thread has its own event loop: the pipeline's SOAP waits spin it. Work queued while a
// job waits is not started inside that wait; it runs after the job.
class PipelineExecutor {
public:
    // One queued piece of work, as its submitter sees it.
    class Ticket {
    public:
        explicit Ticket(QString key) : key_(std::move(key)) {}
        const QString& key() const { return key_; }
        bool finished() const;
        // Waits, serving the calling thread's events, until the work has run (or was dropped
        // at shut-down); false on time-out (a negative time-out waits as long as it takes).
        // Called on the executor's own thread it cannot wait for queued work and answers
        // whether the work has already run.
        bool wait(int timeoutMs = -1) const;

    private:
        friend class PipelineExecutor;
        void finish();

        const QString key_;
        mutable std::mutex mutex_;
        bool finished_ = false;
    };
    using TicketPtr = std::shared_ptr<Ticket>;

    PipelineExecutor();
    ~PipelineExecutor();
    PipelineExecutor(const PipelineExecutor&) = delete;
    PipelineExecutor& operator=(const PipelineExecutor&) = delete;

    // The process's executor; its thread starts with the first submission.
    static PipelineExecutor& shared();

    // Queues a job of the store. Before `work` runs, the executor's thread makes it the job in
    // flight (CurrentJob's uuid and path). When a job of that uuid is queued or running
    // already, nothing is queued and that job's ticket comes back.
    TicketPtr submitJob(const QString& uuid, const QString& path, const QString& road,
                        std::function<void()> work);
    // Queues work that is not one job of the store (the retry's look into the store, a sign-in
    // with no waiting job), de-duplicated by `key` like a job by its uuid. The key is never
    // logged; `road` is.
    TicketPtr submit(const QString& key, const QString& road, std::function<void()> work);

    // Whether the caller runs on the executor's thread (inside a job).
    bool isCurrentThread() const;
    // Whether work of that key (a job's uuid) is queued or running.
    bool isQueuedOrRunning(const QString& key) const;
    // Waits, serving the calling thread's events, until nothing is queued or running.
    bool waitUntilIdle(int timeoutMs);
    // Waits for every ticket (see Ticket::wait); false when one did not finish in time.
    static bool waitForAll(const std::vector<TicketPtr>& tickets, int timeoutMs = -1);
    // A quit the user agreed to: queued work is dropped (its rows stay in the store for the
    // next start) and nothing is queued afterwards; the running job goes on to its end.
    // Answers the uuids of the jobs dropped.
    QStringList dropQueuedWork();
    // Whether a piece of work is running.
    bool busy() const;
    // Tests go on after a quit they ran: work is queued again.
    void acceptWorkAgainForTesting();
    // Ends the thread at process end: queued work is dropped (its rows stay in the store for
    // the next retry), the running job is waited for. Nothing is queued afterwards.
    void shutdown();

private:
    struct Item {
        TicketPtr ticket;
        QString road;
        QString uuid;
        QString path;
        bool isJob = false;
        std::function<void()> work;
    };

    TicketPtr enqueue(Item item);
    // Runs queued items one after another on the executor's thread.
    void drain();
    void runItem(Item& item);
    // Stops the queue (caller holds the lock) and hands back what waited in it.
    std::deque<Item> stopQueueLocked();
    // Finishes the tickets of work that will not run, saying so in the log as `who`.
    static void finishUnrun(std::deque<Item>& dropped, const char* who);

    mutable std::mutex mutex_;
    std::deque<Item> queue_;
    std::set<QString> keys_; // queued or running
    TicketPtr running_;
    bool draining_ = false; // only touched on the executor's thread
    std::unique_ptr<RunLoopThread> thread_;
    const QThread* threadId_ = nullptr;
    bool stopping_ = false;
};
