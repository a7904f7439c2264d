#include "platform/net/SerialRequestQueue.h"

#include "platform/foundation/RunLoopThread.h"
#include "platform/net/NetworkSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <deque>

struct SerialRequestQueue::State {
    struct Entry {
        Request request;
        Completion completion;
    };

    QNetworkAccessManager* manager = nullptr; // child of the thread's context object
    std::deque<Entry> waiting;
    bool running = false;
    // Raised by cancelPending: delayed requests of an older generation are dropped.
    quint64 generation = 0;

    void startNext(const std::shared_ptr<State>& self);
    void finish(const std::shared_ptr<State>& self, const Completion& completion,
                const Answer& answer);
};

void SerialRequestQueue::State::finish(const std::shared_ptr<State>& self,
                                       const Completion& completion, const Answer& answer) {
    if (completion) {
        completion(answer);
    }
    running = false;
    startNext(self);
}

void SerialRequestQueue::State::startNext(const std::shared_ptr<State>& self) {
    if (running || waiting.empty() || manager == nullptr) {
        return;
    }
    Entry entry = std::move(waiting.front());
    waiting.pop_front();
    running = true;

    const QUrl& url = entry.request.url;
    const QString scheme = url.scheme().toLower();
    const bool usable = url.isValid() && !url.host().isEmpty() &&
                        (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    const QString refusal = usable ? NetworkSettings::plainHttpRefusal(url) : QString();
    if (!usable || !refusal.isEmpty()) {
        Answer answer;
        answer.error = usable ? refusal : QStringLiteral("unusable address");
        // Answered in its own turn of the loop, as a network answer would be.
        QTimer::singleShot(0, manager, [self, completion = std::move(entry.completion), answer] {
            self->finish(self, completion, answer);
        });
        return;
    }

    QNetworkRequest request(url);
    for (const auto& [name, value] : entry.request.headers) {
        request.setRawHeader(name, value);
    }
    request.setSslConfiguration(NetworkSettings::sslConfiguration());
    request.setTransferTimeout(std::max(1, entry.request.timeoutMs));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply =
        entry.request.body.isEmpty() && entry.request.method == "GET"
            ? manager->get(request)
            : manager->sendCustomRequest(request, entry.request.method, entry.request.body);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [self, reply, completion = std::move(entry.completion)] {
                         Answer answer;
                         const QVariant status =
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         answer.status = status.isValid() ? status.toInt() : 0;
                         answer.body = reply->readAll();
                         if (reply->error() != QNetworkReply::NoError) {
                             answer.error = reply->errorString();
                         }
                         reply->deleteLater();
                         self->finish(self, completion, answer);
                     });
}

SerialRequestQueue::SerialRequestQueue(const QString& threadName) : threadName_(threadName) {}

SerialRequestQueue::~SerialRequestQueue() {
    shutdown();
}

bool SerialRequestQueue::enqueue(Request request, Completion completion, int delayMs) {
    std::lock_guard lock(mutex_);
    if (stopped_ || QCoreApplication::instance() == nullptr) {
        return false;
    }
    if (!thread_) {
        thread_ = std::make_unique<RunLoopThread>(threadName_);
        thread_->startLoop();
        auto state = std::make_shared<State>();
        thread_->invokeBlocking([this, &state] {
            // Made on the thread, child of its context: it lives and dies there.
            state->manager = new QNetworkAccessManager(thread_->context());
        });
        state_ = std::move(state);
    }
    std::shared_ptr<State> state = state_;
    QObject* context = thread_->context();
    thread_->invoke([state, context, delayMs, request = std::move(request),
                     completion = std::move(completion)]() mutable {
        if (delayMs <= 0) {
            state->waiting.push_back({std::move(request), std::move(completion)});
            state->startNext(state);
            return;
        }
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
