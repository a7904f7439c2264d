#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>

class RunLoopThread;

// HTTP requests run strictly one after the other, in the order queued, on a thread of the
// queue's own (with its own QNetworkAccessManager): callers on any thread queue and return at
// once, and each request's answer is handed to its callback on the queue's thread. TLS peers are
// always verified against the system's authorities plus the settings' extra CA file.
class SerialRequestQueue {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method = "GET";
        QUrl url;
        Headers headers;
        QByteArray body;
        int timeoutMs = 60000;
    };

    // status is the HTTP status, 0 when no answer came (then error says why).
    struct Answer {
        int status = 0;
        QByteArray body;
        QString error;
        bool answered() const { return status > 0; }
    };
    using Completion = std::function<void(const Answer& answer)>;

    explicit SerialRequestQueue(const QString& threadName);
    ~SerialRequestQueue();
    SerialRequestQueue(const SerialRequestQueue&) = delete;
    SerialRequestQueue& operator=(const SerialRequestQueue&) = delete;

    // Queues the request (after delayMs, when given: a later request may run before it). False
    // when there is no application object (no event loop to serve replies) or the queue was shut
    // down; the completion is then never called. A request whose address is no http or https URL
    // completes with an error answer in its turn.
    bool enqueue(Request request, Completion completion, int delayMs = 0);

    // Drops the requests not started yet and any delayed ones; the running one still completes.
    void cancelPending();

    // Ends the thread; the running request is abandoned.
    void shutdown();

private:
    struct State;

    std::mutex mutex_;
    QString threadName_;
    std::unique_ptr<RunLoopThread> thread_;
    std::shared_ptr<State> state_; // touched only on the queue's thread
    bool stopped_ = false;
};
