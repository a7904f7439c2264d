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
//
// A request is sent once; only when its connection is dropped before any answer came, and the
// request asks for it, it is sent once more after a pause. The HTTP client's own quiet resends
// of a dropped request are ruled out by a body it cannot read twice.
class SerialRequestQueue {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method = "GET";
        QUrl url;
        Headers headers;
        QByteArray body;
        int timeoutMs = 60000;
        // Largest body read (0: no limit); a longer answer ends as tooLarge.
        qint64 maxBytes = 0;
        // Pause before the one more send after a dropped connection; negative: none.
        int dropRetryPauseMs = -1;
    };

    // status is the HTTP status, 0 when no answer came (then error says why).
    struct Answer {
        int status = 0;
        QByteArray body;
        QString error;
        // The body was longer than the request's maxBytes; it is not kept.
        bool tooLarge = false;
        // How many times the request went out.
        int sends = 0;
        // The service's certificate was refused (untrusted, expired, for another host): what
        // was wrong with it. Empty when no certificate was refused.
        QString certificateProblem;
        bool answered() const { return status > 0 && !tooLarge; }
    };
    using Completion = std::function<void(const Answer& answer)>;

    explicit SerialRequestQueue(const QString& threadName);
    ~SerialRequestQueue();
    SerialRequestQueue(const SerialRequestQueue&) = delete;
    SerialRequestQueue& operator=(const SerialRequestQueue&) = delete;

    // Queues the request (after delayMs, when given: a later request may run before it). False
    // when there is no application object (no event loop to serve replies) or the queue was shut
    // down; the completion is then never called. A request whose address is no http or https URL,
    // or with a header holding a line break or a NUL, completes with an error answer in its turn.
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
