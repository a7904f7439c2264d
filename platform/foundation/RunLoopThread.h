#pragma once

#include <QObject>
#include <QThread>

#include <QSemaphore>

#include <atomic>
#include <functional>

// A thread that runs its own event loop, so timers and network replies work on it.
class RunLoopThread : public QThread {
    Q_OBJECT
public:
    explicit RunLoopThread(const QString& name, QObject* parent = nullptr);
    ~RunLoopThread() override;

    // Starts the thread and returns once its event loop is ready to take work.
    void startLoop();
    // Asks the loop to end and waits for the thread to finish.
    void stopLoop();

    // Queues work on the thread; it runs inside the thread's event loop.
    void invoke(std::function<void()> work);
    // Runs work on the thread and waits for it. Must not be called from the thread itself.
    void invokeBlocking(const std::function<void()>& work);

    // An object that lives on the thread, usable as a context or parent for its timers.
    QObject* context() const { return context_.load(); }

protected:
    void run() override;

private:
    std::atomic<QObject*> context_{nullptr};
    QSemaphore ready_;
};
