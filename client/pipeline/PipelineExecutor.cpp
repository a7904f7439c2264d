#include "client/pipeline/PipelineExecutor.h"

#include "client/pipeline/JobPipeline.h"
#include "client/state/AuthReply.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobCancel.h"
#include "client/state/JobOwner.h"
#include "client/state/PrintServerList.h"
#include "client/state/SessionFlags.h"
#include "client/state/SignInSession.h"
#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopThread.h"
#include "platform/foundation/ScopedTrace.h"

#include <QCoreApplication>
#include <QThread>

namespace {

void stopSharedExecutor() {
    PipelineExecutor::shared().shutdown();
}

} // namespace

bool PipelineExecutor::Ticket::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void PipelineExecutor::Ticket::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
}

bool PipelineExecutor::Ticket::wait(int timeoutMs) const {
    if (PipelineExecutor::shared().isCurrentThread()) {
        // Queued work runs only after the job this thread is running: waiting would never end.
        return finished();
    }
    return RunLoop::spinUntil([this] { return finished(); }, timeoutMs);
}

PipelineExecutor::PipelineExecutor() = default;

PipelineExecutor::~PipelineExecutor() {
    shutdown();
}

PipelineExecutor& PipelineExecutor::shared() {
    static PipelineExecutor executor;
    return executor;
}

PipelineExecutor::TicketPtr PipelineExecutor::submitJob(const QString& uuid, const QString& path,
                                                        const QString& road,
                                                        std::function<void()> work) {
    Item item;
    item.ticket = std::make_shared<Ticket>(uuid);
    item.road = road;
    item.uuid = uuid;
    item.path = path;
    item.isJob = true;
    item.work = std::move(work);
    return enqueue(std::move(item));
}

PipelineExecutor::TicketPtr PipelineExecutor::submit(const QString& key, const QString& road,
                                                     std::function<void()> work) {
    Item item;
    item.ticket = std::make_shared<Ticket>(key);
    item.road = road;
    item.work = std::move(work);
    return enqueue(std::move(item));
}

PipelineExecutor::TicketPtr PipelineExecutor::enqueue(Item item) {
    ScopedTrace trace("PipelineExecutor", "enqueue");
    const QString key = item.ticket->key();
    std::unique_lock lock(mutex_);
    if (stopping_) {
        trace.log(QStringLiteral("shutting down, not queued: %1").arg(item.road));
        item.ticket->finish();
        return item.ticket;
    }
    if (keys_.count(key) != 0) {
        trace.log(QStringLiteral("already queued or running, not queued again: %1 %2")
                      .arg(item.road, item.isJob ? key : QString()));
        if (running_ && running_->key() == key) {
            return running_;
        }
        for (const Item& queued : queue_) {
            if (queued.ticket->key() == key) {
                return queued.ticket;
            }
        }
    }
    trace.log(QStringLiteral("queued: %1 %2").arg(item.road, item.isJob ? key : QString()));
    TicketPtr ticket = item.ticket;
    keys_.insert(key);
    queue_.push_back(std::move(item));
    if (!thread_) {
        thread_ = std::make_unique<RunLoopThread>(QStringLiteral("pipeline"));
        thread_->startLoop();
        threadId_ = thread_.get();
        if (this == &shared() && QCoreApplication::instance() != nullptr) {
            // The thread must end before the application object goes.
            qAddPostRoutine(stopSharedExecutor);
        }
    }
    thread_->invoke([this] { drain(); });
    return ticket;
}

void PipelineExecutor::drain() {
    // A job's SOAP wait serves this thread's events, the queued call of drain() among them;
    // the next job starts only when the running one has returned.
    if (draining_) {
        return;
    }
    draining_ = true;
    for (;;) {
        Item item;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty() || stopping_) {
                break;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
            running_ = item.ticket;
        }
        runItem(item);
        {
            std::lock_guard lock(mutex_);
            keys_.erase(item.ticket->key());
            running_.reset();
        }
        item.ticket->finish();
    }
    draining_ = false;
}

void PipelineExecutor::runItem(Item& item) {
    ScopedTrace trace("PipelineExecutor", "runJob");
    trace.log(QStringLiteral("%1 %2").arg(item.road, item.isJob ? item.uuid : QString()));
    CurrentJob& job = CurrentJob::shared();
    SessionFlags& flags = SessionFlags::shared();
    // A cancel stops the job it was raised for, never another job. (Work that is not a job
    // honours no cancel: it has no job in flight for one to be meant for.)
    if (item.isJob && JobCancel::job() != item.uuid) {
        JobCancel::clear();
    }
    if (item.isJob) {
        // Two roads may have taken the same job one after the other (a poll and a sign-in that
        // both found it waiting): a job that has completed meanwhile is not run again.
        const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(item.uuid);
        if (!rows.empty() && rows.front().file_status == QLatin1String("COMPLETED")) {
            trace.log(QStringLiteral("already completed, not run again: %1").arg(item.uuid));
            return;
        }
        // The sign-in markers say that no job is in hand; left up by a sign-in that failed, or
        // by a window the user keeps open, they would keep this job from its rows and upload.
        flags.statusLogin.set(QString());
        flags.changeSchool.set(QString());
    }
    // Every piece of work starts with its own job in flight, or with none: work that is not a
    // job (a sign-in without a waiting job, the retry's look into the store) must never act on
    // the job that ran before it.
    job.currentUuid.set(item.uuid);
    job.currentFilePath.set(item.path);
    // Until its own authorisation the job has no file id: its rows and reports must not carry
    // the previous job's.
    AuthReply::shared().fileId.store(0);
    PrintServerList::shared().resumeServer.set(QString());
    // Work belongs to a sign-in only when the sign-in's own work says so.
    JobOwner::setForWorkInFlight(JobOwner());
    // The piece's stamps, tracking rows and road records go to the store together at its commit
    // points (before each request, at its outcome) and when it ends.
    const DatabaseController::WriteHold hold{DatabaseController::WriteHold::WriteAhead{}};
    try {
        item.work();
    } catch (const CommitPoints::StoreRefusal& refusal) {
        // The job stops at its last step in the store, which the next start resumes.
        trace.log(QStringLiteral("the job stopped: %1").arg(refusal.reason));
        if (!refusal.ending) {
            JobPipeline::tellStoreRefusal();
        }
    } catch (const std::exception& error) {
        trace.log(
            QStringLiteral("the job ended with an error: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        trace.log(QStringLiteral("the job ended with an unknown error"));
    }
    if (item.isJob) {
        // The job the cancel was raised for has ended.
        JobCancel::clear();
    } else {
        // A sign-in's marker goes with the sign-in, whichever way it ended.
        flags.statusLogin.set(QString());
    }
}

bool PipelineExecutor::isCurrentThread() const {
    std::lock_guard lock(mutex_);
    return threadId_ != nullptr && QThread::currentThread() == threadId_;
}

bool PipelineExecutor::isQueuedOrRunning(const QString& key) const {
    std::lock_guard lock(mutex_);
    return keys_.count(key) != 0;
}

bool PipelineExecutor::waitUntilIdle(int timeoutMs) {
    if (isCurrentThread()) {
        return false;
    }
    return RunLoop::spinUntil(
        [this] {
            std::lock_guard lock(mutex_);
            return keys_.empty();
        },
        timeoutMs);
}

bool PipelineExecutor::waitForAll(const std::vector<TicketPtr>& tickets, int timeoutMs) {
    bool all = true;
    for (const TicketPtr& ticket : tickets) {
        all = ticket->wait(timeoutMs) && all;
    }
    return all;
}

std::deque<PipelineExecutor::Item> PipelineExecutor::stopQueueLocked() {
    stopping_ = true;
    std::deque<Item> dropped;
    dropped.swap(queue_);
    for (const Item& item : dropped) {
        keys_.erase(item.ticket->key());
    }
    return dropped;
}

void PipelineExecutor::finishUnrun(std::deque<Item>& dropped, const char* who) {
    for (Item& item : dropped) {
        Logger::log(QStringLiteral("PipelineExecutor:: %1: not run: %2 %3")
                        .arg(QLatin1String(who), item.road, item.isJob ? item.uuid : QString()));
        item.ticket->finish();
    }
}

QStringList PipelineExecutor::dropQueuedWork() {
    // The client is quitting: a job waiting for a store another process holds stops there,
    // for the next start to resume.
    CommitPoints::stopWaiting();
    std::deque<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = stopQueueLocked();
    }
    QStringList jobs;
    for (const Item& item : dropped) {
        if (item.isJob && !item.uuid.isEmpty() && !jobs.contains(item.uuid)) {
            jobs << item.uuid;
        }
    }
    finishUnrun(dropped, "dropQueuedWork");
    return jobs;
}

bool PipelineExecutor::busy() const {
    std::lock_guard lock(mutex_);
    return running_ != nullptr;
}

void PipelineExecutor::acceptWorkAgainForTesting() {
    CommitPoints::resumeWaiting();
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void PipelineExecutor::shutdown() {
    // A job waiting for a store another process holds stops waiting: the next start resumes it.
    CommitPoints::stopWaiting();
    std::unique_ptr<RunLoopThread> thread;
    std::deque<Item> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = stopQueueLocked();
        thread.swap(thread_);
    }
    finishUnrun(dropped, "shutdown");
    if (thread) {
        // Waits for the running job; the main thread keeps serving hand-offs meanwhile.
        thread->stopLoop();
    }
    std::lock_guard lock(mutex_);
    threadId_ = nullptr;
}
