#pragma once

#include "platform/net/SoapReply.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QThread;

// One SOAP exchange. It belongs to the thread that sent it: the network events and the reply
// operation run on that thread, while it waits by spinning its own event loop. The reply
// operation is called exactly once per request — with the response text, a fault or an error
// (time-out included) — and the request stays alive until then even when the sender drops it.
class SoapRequest : public std::enable_shared_from_this<SoapRequest> {
    struct Passkey {};

public:
    SoapRequest(Passkey, QUrl url, QString soapAction, QString envelope, QString decodingHint,
                bool logging, SoapReplyHandler handler);
    ~SoapRequest();
    SoapRequest(const SoapRequest&) = delete;
    SoapRequest& operator=(const SoapRequest&) = delete;

    const QUrl& url() const { return url_; }
    const QString& soapAction() const { return soapAction_; }
    const QString& envelope() const { return envelope_; }
    // How the reply would be decoded into objects; callers read the raw text instead.
    const QString& decodingHint() const { return decodingHint_; }
    int timeoutMs() const { return timeoutMs_; }

    // True once the reply operation has been called.
    bool isFinished() const { return finished_.load(); }
    std::optional<SoapReply> reply() const;

    // Spins the calling thread's event loop until the reply operation has been called or
    // done() holds, for at most the request's time-out and a short grace. True unless that
    // bound ran out. An exception thrown by the reply operation is rethrown here, so the
    // caller's own error handling sees it. Call it on the thread that sent the request.
    bool waitForReply(const std::function<bool()>& done = {});

    // A request's or reply's text for the log: the values of its password, credentials and
    // release code elements hidden, also where a reply carries them escaped inside a value.
    static QString maskedForLog(const QString& envelope);
    // A reply's text, decoded once: by the charset its Content-Type names, else by the encoding
    // its XML declaration names, else as UTF-8. Readers parse this text as it stands, whatever
    // its declaration says (XmlEventParser::parse of a text).
    static QString decodedText(const QByteArray& body, const QByteArray& contentType);

private:
    friend class SoapClient;
    static std::shared_ptr<SoapRequest> create(QUrl url, QString soapAction, QString envelope,
                                               QString decodingHint, bool logging,
                                               SoapReplyHandler handler);
    void start();
    void onFinished();
    void onTimeout();
    void deliver(SoapReply reply);

    struct DeleteLater {
        void operator()(QObject* object) const;
    };

    const QUrl url_;
    const QString soapAction_;
    const QString envelope_;
    const QString decodingHint_;
    const bool logging_;
    const int timeoutMs_;
    const qint64 maxReplyBytes_;
    SoapReplyHandler handler_;

    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager_;
    QPointer<QNetworkReply> networkReply_;
    bool timedOut_ = false;
    bool tooLarge_ = false;

    std::atomic<bool> finished_{false};
    mutable std::mutex mutex_;
    std::optional<SoapReply> reply_;
    std::exception_ptr handlerException_;
};
