/*
 * Counts the upload steps alive in the process and holds work back until that count falls to zero.
 * watchUploads wraps the installed factory, so each step it makes calls begin when built and end
 * when destroyed. One mutex guards both the count and the waiter list. When end brings the count
 * to zero, it takes every waiter. whenIdle parks work while steps are alive. Work always runs
 * queued on its context's thread, never inside the call that releases it.
 */
#include "client/app/UploadActivity.h"

#include <QPointer>

#include <mutex>
#include <vector>

namespace {

struct Waiter {
    // A QPointer, so a context destroyed before the idle moment reads as null and its work is
    // skipped.
    QPointer<QObject> context;
    std::function<void()> work;
};

std::mutex& activityMutex() {
    static std::mutex mutex;
    return mutex;
}
int& activeCount() {
    static int count = 0;
    return count;
}
std::vector<Waiter>& waiters() {
    static std::vector<Waiter> list;
    return list;
}

void queue(const Waiter& waiter) {
    if (QObject* context = waiter.context.data()) {
        QMetaObject::invokeMethod(context, waiter.work, Qt::QueuedConnection);
    }
}

// The installed step, counted for as long as it lives.
class CountedUploadStep : public UploadStep {
public:
    // Counted from construction, not from first use; copying is deleted so each step ends its
    // count only once.
    explicit CountedUploadStep(std::shared_ptr<UploadStep> inner) : inner_(std::move(inner)) {
        UploadActivity::begin();
    }
    ~CountedUploadStep() override { UploadActivity::end(); }
    CountedUploadStep(const CountedUploadStep&) = delete;
    CountedUploadStep& operator=(const CountedUploadStep&) = delete;

    bool compressFile(const QString& filePath, int counter) override {
        return inner_->compressFile(filePath, counter);
    }
    bool compressionFoundDiskFull() const override { return inner_->compressionFoundDiskFull(); }
    bool sftpUploadFile() override { return inner_->sftpUploadFile(); }

private:
    std::shared_ptr<UploadStep> inner_;
};

} // namespace

void UploadActivity::watchUploads(UploadStep::Factory make) {
    UploadStep::setFactory([make = std::move(make)]() -> std::shared_ptr<UploadStep> {
        // A null factory or a null step yields null and is never counted.
        std::shared_ptr<UploadStep> inner = make ? make() : nullptr;
        if (!inner) {
            return nullptr;
        }
        return std::make_shared<CountedUploadStep>(std::move(inner));
    });
}

int UploadActivity::active() {
    std::lock_guard lock(activityMutex());
    return activeCount();
}

void UploadActivity::begin() {
    std::lock_guard lock(activityMutex());
    ++activeCount();
}

void UploadActivity::end() {
    std::vector<Waiter> ready;
    {
        std::lock_guard lock(activityMutex());
        // With two steps alive, the first end leaves 1 and releases nothing; the second reaches 0
        // and swaps out every waiter at once.
        if (--activeCount() == 0) {
            ready.swap(waiters());
        }
    }
    // Posted after the lock is released, so queuing never runs while the mutex is held.
    for (const Waiter& waiter : ready) {
        queue(waiter);
    }
}

void UploadActivity::whenIdle(QObject* context, std::function<void()> work) {
    Waiter waiter{context, std::move(work)};
    {
        std::lock_guard lock(activityMutex());
        // The check and the push share end's lock, so no waiter can join after end emptied the
        // list and be left waiting forever.
        if (activeCount() > 0) {
            waiters().push_back(std::move(waiter));
            return;
        }
    }
    // Queued even when idle, so work never runs inside this call.
    queue(waiter);
}
