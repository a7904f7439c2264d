/*
 * Runs queued HTTP requests one at a time on a RunLoopThread of the queue's own. enqueue, callable
 * from any thread, creates the thread and its State on first use and hands each request over with
 * invoke; on that thread State::startNext takes the front entry, checks its address and headers,
 * and send issues it with a body that can be read only once. The reply's finished handler either
 * schedules the single resend after a dropped connection or calls finish, which runs the
 * completion and starts the next entry. State's running flag keeps one request in flight, and its
 * generation counter lets cancelPending void delayed work.
 */
#include "platform/net/SerialRequestQueue.h"

#include "platform/foundation/RunLoopThread.h"
#include "platform/net/NetworkSettings.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// A request body the HTTP client can read once only: when the connection drops, the client
// cannot quietly send the request again (it ends with an error instead), so the queue alone
// decides whether it goes out once more.
class OneShotBody : public QIODevice {
public:
    // Opened read-only in the constructor, so the device is readable as soon as the request is
    // handed it.
    OneShotBody(const QByteArray& data, QObject* parent) : QIODevice(parent), data_(data) {
        open(QIODevice::ReadOnly);
    }
    // Sequential and not resettable: the client cannot rewind the body to send it again.
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    // The unread rest of the data plus whatever QIODevice itself still buffers; e.g. 100 bytes of
    // data after 40 were read gives 60 plus the buffer.
    qint64 bytesAvailable() const override {
        return data_.size() - offset_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* into, qint64 most) override {
        // Never reads past the end; once everything was read, n is 0.
        const qint64 n = std::min<qint64>(most, data_.size() - offset_);
        std::memcpy(into, data_.constData() + offset_, static_cast<size_t>(n));
        offset_ += n;
        return n;
    }
    // The device is read-only, so every write fails with -1.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 offset_ = 0;
};

// A CR, LF or NUL in a header name or value would split or cut the header line, so any such header
// makes the whole request unusable; an empty list passes.
bool usableHeaders(const SerialRequestQueue::Headers& headers) {
    const auto clean = [](const QByteArray& text) {
        return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
    };
    return std::all_of(headers.begin(), headers.end(), [&](const auto& header) {
        return clean(header.first) && clean(header.second);
    });
}

} // namespace

// Shared by shared_ptr between the queue and every pending reply handler and timer, so it stays
// alive while any of them can still run.
struct SerialRequestQueue::State {
    struct Entry {
        Request request;
        Completion completion;
    };

    // Set through invokeBlocking before the State is published, so startNext never sees it null
    // once work arrives.
    QNetworkAccessManager* manager = nullptr; // child of the thread's context object
    std::deque<Entry> waiting;
    // True from the moment an entry is taken until finish; while it is true startNext does
    // nothing, which is what keeps requests strictly serial.
    bool running = false;
    // Raised by cancelPending: delayed requests of an older generation are dropped.
    quint64 generation = 0;

    void startNext(const std::shared_ptr<State>& self);
    // Sends the entry (its `sends`-th time after this one).
    void send(const std::shared_ptr<State>& self, std::shared_ptr<Entry> entry, int sends);
    void finish(const std::shared_ptr<State>& self, const Completion& completion,
                const Answer& answer);
};

// The completion runs first; only then is running cleared and the next waiting entry started. A
// null completion is skipped, but the queue still moves on.
void SerialRequestQueue::State::finish(const std::shared_ptr<State>& self,
                                       const Completion& completion, const Answer& answer) {
    if (completion) {
        completion(answer);
    }
    running = false;
    startNext(self);
}

void SerialRequestQueue::State::startNext(const std::shared_ptr<State>& self) {
    // Returns when a request is in flight or nothing waits; the next one starts from finish.
    if (running || waiting.empty() || manager == nullptr) {
        return;
    }
    // The entry is moved into a shared_ptr so the reply's handlers and a retry timer can all hold
    // it after it leaves the deque.
    auto entry = std::make_shared<Entry>(std::move(waiting.front()));
    waiting.pop_front();
    running = true;

    const QUrl& url = entry->request.url;
    const QString scheme = url.scheme().toLower();
    QString unusable;
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        unusable = QStringLiteral("unusable address");
    } else if (const QString refusal = NetworkSettings::plainHttpRefusal(url); !refusal.isEmpty()) {
        unusable = refusal;
    } else if (!usableHeaders(entry->request.headers)) {
        unusable = QStringLiteral("unusable header");
    }
    if (!unusable.isEmpty()) {
        Answer answer;
        answer.error = unusable;
        // Answered in its own turn of the loop, as a network answer would be.
        QTimer::singleShot(
            0, manager, [self, entry, answer] { self->finish(self, entry->completion, answer); });
        return;
    }
    send(self, entry, 0);
}

void SerialRequestQueue::State::send(const std::shared_ptr<State>& self,
                                     std::shared_ptr<Entry> entry, int sends) {
    const Request& r = entry->request;
    // Builds a fresh QNetworkRequest on every send, so the retry carries the same headers, TLS
    // configuration and limits as the first.
    QNetworkRequest request(r.url);
    for (const auto& [name, value] : r.headers) {
        request.setRawHeader(name, value);
    }
    request.setSslConfiguration(NetworkSettings::sslConfiguration());
    // Qt treats a transfer timeout of 0 as none, so a zero or negative timeoutMs becomes 1 ms
    // instead of disabling it.
    request.setTransferTimeout(std::max(1, r.timeoutMs));
    // A 3xx answer comes back with its own status and is not followed to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The client reads the body straight from the one-shot device instead of keeping a copy of its
    // own it could resend from.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // The device is sequential, so its length is given up front as Content-Length.
    request.setHeader(QNetworkRequest::ContentLengthHeader, r.body.size());
    // Created as a child of the manager, then reparented to the reply, so it is deleted together
    // with the reply.
    auto* body = new OneShotBody(r.body, manager);
    QNetworkReply* reply = manager->sendCustomRequest(request, r.method, body);
    body->setParent(reply);

    struct Reading {
        QByteArray body;
        bool tooLarge = false;
        QString certificateProblem;
    };
    auto reading = std::make_shared<Reading>();
    // Only collects the distinct error texts, joined by "; "; the errors are not ignored, so the
    // handshake still fails and the finished handler reports them.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reading](const QList<QSslError>& errors) {
                         QStringList texts;
                         for (const QSslError& error : errors) {
                             if (!texts.contains(error.errorString())) {
                                 texts << error.errorString();
                             }
                         }
                         reading->certificateProblem = texts.join(QStringLiteral("; "));
                     });
    const qint64 maxBytes = r.maxBytes;
    // Triggers at most once: the first size over the limit clears what was read and aborts the
    // reply, later calls do nothing. With maxBytes 0 it never triggers.
    const auto tooLarge = [reply, reading, maxBytes](qint64 size) {
        if (maxBytes > 0 && size > maxBytes && !reading->tooLarge) {
            reading->tooLarge = true;
            reading->body.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        // The announced length is checked before any body arrives; e.g. a 9 MiB Content-Length
        // against the 8 MiB default aborts at once.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid()) {
            tooLarge(length.toLongLong());
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reading, tooLarge] {
        // After an abort, further data is neither read nor counted.
        if (reading->tooLarge) {
            return;
        }
        reading->body += reply->readAll();
        tooLarge(reading->body.size());
    });
    QObject::connect(
        reply, &QNetworkReply::finished, reply, [self, entry, reply, reading, maxBytes, sends] {
            Answer answer;
            answer.sends = sends + 1;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // 0 when no HTTP status came, e.g. a refused connection, a timeout or a failed
            // handshake.
            answer.status = status.isValid() ? status.toInt() : 0;
            // The last readAll may carry the body past the limit, which the check below catches.
            if (!reading->tooLarge) {
                reading->body += reply->readAll();
            }
            answer.tooLarge =
                reading->tooLarge || (maxBytes > 0 && reading->body.size() > maxBytes);
            if (answer.tooLarge) {
                answer.error = QStringLiteral("answer larger than %1 bytes").arg(maxBytes);
            } else {
                answer.body = std::move(reading->body);
                // An error status such as 500 keeps its body and status alongside the error text.
                if (reply->error() != QNetworkReply::NoError) {
                    answer.error = reply->errorString();
                }
            }
            const QNetworkReply::NetworkError error = reply->error();
            // Reported only when the handshake failed before any status; the collected sslErrors
            // texts are preferred, and the reply's own error text is used when none were seen.
            if (error == QNetworkReply::SslHandshakeFailedError && answer.status == 0) {
                answer.certificateProblem = reading->certificateProblem.isEmpty()
                                                ? reply->errorString()
                                                : reading->certificateProblem;
            }
            // Deleted later because this handler runs inside the reply's own finished signal.
            reply->deleteLater();
            // Dropped before any answer: the connection went, not the request's answer.
            const bool dropped = answer.status == 0 && !answer.tooLarge &&
                                 (error == QNetworkReply::RemoteHostClosedError ||
                                  error == QNetworkReply::ContentReSendError);
            const int pause = entry->request.dropRetryPauseMs;
            // Only the first send may be repeated, and only when dropRetryPauseMs is 0 or more;
            // the repeat goes out with sends 1, so a second drop finishes normally with sends 2.
            // running stays true during the pause, so no other request starts meanwhile.
            if (dropped && pause >= 0 && sends == 0) {
                const quint64 generation = self->generation;
                QTimer::singleShot(pause, self->manager, [self, entry, generation] {
                    // cancelPending raised the generation during the pause: the request is not
                    // sent again, and finishing it clears running so the queue can go on.
                    if (generation != self->generation) {
                        // Given up meanwhile: the caller still hears of it.
                        Answer abandoned;
                        abandoned.sends = 1;
                        abandoned.error = QStringLiteral("abandoned");
                        self->finish(self, entry->completion, abandoned);
                        return;
                    }
                    self->send(self, entry, 1);
                });
                return;
            }
            self->finish(self, entry->completion, answer);
        });
}

SerialRequestQueue::SerialRequestQueue(const QString& threadName) : threadName_(threadName) {}

SerialRequestQueue::~SerialRequestQueue() {
    shutdown();
}

// The mutex guards thread_, state_ and stopped_ against calls from several threads and against
// shutdown.
bool SerialRequestQueue::enqueue(Request request, Completion completion, int delayMs) {
    std::lock_guard lock(mutex_);
    if (stopped_ || QCoreApplication::instance() == nullptr) {
        return false;
    }
    if (!thread_) {
        thread_ = std::make_unique<RunLoopThread>(threadName_);
        thread_->startLoop();
        auto state = std::make_shared<State>();
        // Blocks until the manager exists on the thread, so state_ is published with its manager
        // already set; capturing state by reference is only possible because the call waits.
        thread_->invokeBlocking([this, &state] {
            // Made on the thread, child of its context: it lives and dies there.
            state->manager = new QNetworkAccessManager(thread_->context());
        });
        state_ = std::move(state);
    }
    std::shared_ptr<State> state = state_;
    QObject* context = thread_->context();
    // The lambda is mutable so the request and completion can be moved out again into the queue on
    // the thread.
    thread_->invoke([state, context, delayMs, request = std::move(request),
                     completion = std::move(completion)]() mutable {
        if (delayMs <= 0) {
            state->waiting.push_back({std::move(request), std::move(completion)});
            state->startNext(state);
            return;
        }
        // The generation is read on the thread when the delay starts; if cancelPending raises it
        // before the timer fires, the request is dropped silently and its completion is never
        // called.
        const quint64 generation = state->generation;
        QTimer::singleShot(
            delayMs, context,
            [state, generation, request = std::move(request),
             completion = std::move(completion)]() mutable {
                if (generation != state->generation) {
                    return;
                }
                state->waiting.push_back({std::move(request), std::move(completion)});
                state->startNext(state);
            });
    });
    return true;
}

// Blocks until the thread has cleared the queue; the running entry is no longer in waiting, so it
// still completes. Completions of the dropped entries are never called.
void SerialRequestQueue::cancelPending() {
    std::lock_guard lock(mutex_);
    if (!thread_) {
        return;
    }
    std::shared_ptr<State> state = state_;
    thread_->invokeBlocking([state] {
        state->waiting.clear();
        ++state->generation;
    });
}

// stopped_ stays true, so every later enqueue returns false; the thread is taken out under the
// lock and stopped outside it.
void SerialRequestQueue::shutdown() {
    std::unique_ptr<RunLoopThread> thread;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        thread = std::move(thread_);
    }
    if (thread) {
        thread->stopLoop();
    }
}
