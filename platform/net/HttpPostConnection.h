#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

// One asynchronous HTTP POST, sent from the shared NetworkThread: the caller neither needs an
// event loop nor waits. The delegate's calls arrive on the network thread.
class HttpPostConnection {
public:
    struct Delegate {
        std::function<void(int httpStatus)> didReceiveResponse;
        std::function<void(const QByteArray& data)> didReceiveData;
        std::function<void()> didFinishLoading;
        std::function<void(const QString& error)> didFailWithError;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Starts the request. Null when no connection can be made for the address (not an http or
    // https URL) or there is no network thread to send it from.
    static std::shared_ptr<HttpPostConnection> start(const QUrl& url, const Headers& headers,
                                                     const QByteArray& body, Delegate delegate,
                                                     int timeoutMs = 30000);

    bool isFinished() const { return finished_.load(); }

private:
    HttpPostConnection() = default;
    std::atomic<bool> finished_{false};
};
