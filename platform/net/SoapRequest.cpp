/*
 * Runs one SOAP POST on the calling thread and hands its outcome to the reply operation exactly
 * once. create registers the request in a process-wide in-flight set that keeps it alive. start
 * posts the envelope through a fresh QNetworkAccessManager and sets up a size check and a
 * single-shot timer. onTimeout and onFinished turn the outcome into a SoapReply. deliver stores
 * it, unregisters the request and calls the handler. waitForReply spins the event loop until then
 * and rethrows anything the handler raised.
 */
#include "platform/net/SoapRequest.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <set>

namespace {
// Requests whose reply has not been delivered yet; they stay alive until then.
std::mutex& inFlightMutex() {
    // Function-local statics are built on first use, so the registry exists before any request is
    // created.
    static std::mutex mutex;
    return mutex;
}
std::set<std::shared_ptr<SoapRequest>>& inFlight() {
    static std::set<std::shared_ptr<SoapRequest>> requests;
    return requests;
}

// How much longer than the request's own time-out a wait may last before it gives up on a
// reply that should already have been delivered.
constexpr int kWaitGraceMs = 5000;

} // namespace

// deleteLater defers the deletion to the event loop of the object's thread instead of deleting at
// once.
void SoapRequest::DeleteLater::operator()(QObject* object) const {
    if (object) {
        object->deleteLater();
    }
}

// The Passkey argument leaves create as the way to build a request, so each one is registered in
// flight. The time-out and the size limit are read from the settings here, once per request.
SoapRequest::SoapRequest(Passkey, QUrl url, QString soapAction, QString envelope,
                         QString decodingHint, bool logging, SoapReplyHandler handler)
    : url_(std::move(url)), soapAction_(std::move(soapAction)), envelope_(std::move(envelope)),
      decodingHint_(std::move(decodingHint)), logging_(logging),
      timeoutMs_(NetworkSettings::soapRequestTimeoutMs()),
      maxReplyBytes_(NetworkSettings::soapReplyMaxBytes()), handler_(std::move(handler)) {}

SoapRequest::~SoapRequest() = default;

std::shared_ptr<SoapRequest> SoapRequest::create(QUrl url, QString soapAction, QString envelope,
                                                 QString decodingHint, bool logging,
                                                 SoapReplyHandler handler) {
    auto request = std::make_shared<SoapRequest>(Passkey{}, std::move(url), std::move(soapAction),
                                                 std::move(envelope), std::move(decodingHint),
                                                 logging, std::move(handler));
    // The request is registered before it is returned, so a caller that drops the pointer does not
    // end it before its reply.
    std::lock_guard lock(inFlightMutex());
    inFlight().insert(request);
    return request;
}

std::optional<SoapReply> SoapRequest::reply() const {
    std::lock_guard lock(mutex_);
    // Empty until deliver has run; the value is copied under the lock that deliver also takes.
    return reply_;
}

QString SoapRequest::decodedText(const QByteArray& body, const QByteArray& contentType) {
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml[^>]*\\sencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"),
        QRegularExpression::CaseInsensitiveOption);
    // The Content-Type charset wins, e.g. "text/xml; charset=ISO-8859-1" decodes as Latin-1. Only
    // without one is the XML declaration in the first 256 bytes read.
    QRegularExpressionMatch match = charset.match(QString::fromLatin1(contentType));
    if (!match.hasMatch()) {
        match = declared.match(QString::fromLatin1(body.left(256)));
    }
    const std::optional<QStringConverter::Encoding> encoding =
        match.hasMatch()
            ? QStringConverter::encodingForName(match.captured(1).toLatin1().constData())
            : std::nullopt;
    // No charset, or a name Qt does not know, falls back to UTF-8.
    if (!encoding) {
        return QString::fromUtf8(body);
    }
    QStringDecoder decoder(*encoding);
    return decoder.decode(body);
}

QString SoapRequest::maskedForLog(const QString& envelope) {
    // A password signs the student in; a release code prints the job at any print station. The
    // log goes out with the support mail, so neither is ever written to it.
    static const QRegularExpression element(
        QStringLiteral("<((?:[A-Za-z_][\\w.-]*:)?(?:password|credentials|releaseCode))(\\s[^>]*)?>"
                       "(.*?)</\\1>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression escaped(
        QStringLiteral("&lt;((?:[A-Za-z_][\\w.-]*:)?(?:password|credentials|releaseCode))"
                       "((?:(?!&gt;).)*)&gt;(.*?)&lt;/\\1&gt;"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString masked = envelope;
    // The backreference makes the closing tag repeat the same name and prefix, and the lazy match
    // stops at the first such tag. For example, "<ns:password>x</ns:password>" becomes
    // "<ns:password>********</ns:password>", with any attributes kept.
    masked.replace(element, QStringLiteral("<\\1\\2>********</\\1>"));
    // This second pass masks the same elements when they travel escaped as text inside another
    // value.
    masked.replace(escaped, QStringLiteral("&lt;\\1\\2&gt;********&lt;/\\1&gt;"));
    return masked;
}

void SoapRequest::start() {
    if (!QCoreApplication::instance()) {
        deliver(SoapReply(SoapError{SoapError::Code::ConnectionFailed,
                                    QStringLiteral("no application object to run requests")}));
        return;
    }
    // A thread that was not started as an event-loop thread gets its event dispatcher here, so
    // the request's events are served while the thread spins.
    { QEventLoop ensureDispatcher; }

    manager_.reset(new QNetworkAccessManager());
    QNetworkRequest request(url_);
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    // A null action sends no header. An empty one is passed as a non-null empty value, so the
    // header is still set.
    if (!soapAction_.isNull()) {
        request.setRawHeader("SOAPAction",
                             soapAction_.toUtf8().isNull() ? QByteArray("") : soapAction_.toUtf8());
    }
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (url_.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        request.setSslConfiguration(NetworkSettings::sslConfiguration());
    }
    networkReply_ = manager_->post(request, envelope_.toUtf8());

    std::weak_ptr<SoapRequest> weak = weak_from_this();
    // A reply past the size limit is dropped as soon as it shows, by its declared length or by
    // what has arrived.
    const auto checkSize = [weak](qint64 bytes) {
        auto self = weak.lock();
        // tooLarge_ is set before abort, so the finished signal that follows reports TooLarge. A
        // missing Content-Length reads as 0 and never trips the check.
        if (self && bytes > self->maxReplyBytes_ && !self->tooLarge_ && self->networkReply_) {
            self->tooLarge_ = true;
            self->networkReply_->abort();
        }
    };
    // Each lambda holds only a weak pointer and has the manager as its context, so nothing runs
    // once the request or the manager is gone.
    QObject::connect(
        networkReply_.data(), &QNetworkReply::metaDataChanged, manager_.get(), [weak, checkSize] {
            if (auto self = weak.lock(); self && self->networkReply_) {
                checkSize(
                    self->networkReply_->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            }
        });
    QObject::connect(networkReply_.data(), &QNetworkReply::downloadProgress, manager_.get(),
                     [checkSize](qint64 received, qint64) { checkSize(received); });
    QObject::connect(networkReply_.data(), &QNetworkReply::finished, manager_.get(), [weak] {
        if (auto self = weak.lock()) {
            self->onFinished();
        }
    });
    QObject::connect(
        networkReply_.data(), &QNetworkReply::sslErrors, manager_.get(),
        [](const QList<QSslError>& errors) {
            for (const QSslError& error : errors) {
                Logger::log(QStringLiteral("SoapRequest:: TLS error: %1").arg(error.errorString()));
            }
        });
    auto* timer = new QTimer(manager_.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, manager_.get(), [weak] {
        if (auto self = weak.lock()) {
            self->onTimeout();
        }
    });
    timer->start(timeoutMs_);
}

void SoapRequest::onTimeout() {
    // A timer that fires after delivery, or before the reply exists, does nothing.
    if (finished_.load() || !networkReply_) {
        return;
    }
    // This is set before abort for the same reason as tooLarge_: onFinished then reports TimedOut.
    timedOut_ = true;
    networkReply_->abort();
}

void SoapRequest::onFinished() {
    QNetworkReply* network = networkReply_.data();
    if (!network) {
        return;
    }
    if (timedOut_) {
        deliver(SoapReply(SoapError{
            SoapError::Code::TimedOut,
            QStringLiteral("no reply within %1 ms from %2").arg(timeoutMs_).arg(url_.toString())}));
        return;
    }
    if (tooLarge_) {
        deliver(SoapReply(
            SoapError{SoapError::Code::TooLarge,
                      QStringLiteral("the reply from %1 is larger than %2 bytes (the setting %3)")
                          .arg(url_.toString())
                          .arg(maxReplyBytes_)
                          .arg(QString::fromLatin1(NetworkSettings::kSoapReplyMaxBytesKey))}));
        return;
    }
    const QByteArray body = network->readAll();
    const QVariant status = network->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no HTTP response arrived, so the network error text is reported.
    if (!status.isValid()) {
        deliver(SoapReply(SoapError{SoapError::Code::ConnectionFailed, network->errorString()}));
        return;
    }
    const int httpStatus = status.toInt();
    // The fault is checked before the status, so a 500 carrying a SOAP fault arrives as a fault. A
    // 404 with an HTML page becomes HttpStatus, and a 200 with one becomes NotXml.
    if (auto fault = SoapFault::fromResponse(body)) {
        deliver(SoapReply(std::move(*fault)));
        return;
    }
    if (httpStatus >= 400) {
        SoapError error{
            SoapError::Code::HttpStatus,
            QStringLiteral("HTTP status %1 from %2").arg(httpStatus).arg(url_.toString())};
        error.httpStatus = httpStatus;
        deliver(SoapReply(std::move(error)));
        return;
    }
    if (!SoapFault::isXml(body)) {
        SoapError error{SoapError::Code::NotXml,
                        QStringLiteral("the response from %1 is not XML").arg(url_.toString())};
        error.httpStatus = httpStatus;
        deliver(SoapReply(std::move(error)));
        return;
    }
    deliver(SoapReply(decodedText(body, network->rawHeader("Content-Type"))));
}

void SoapRequest::deliver(SoapReply reply) {
    // exchange lets exactly one delivery through, whether it comes from send's checks, onFinished
    // or a timeout racing the finish.
    if (finished_.exchange(true)) {
        return;
    }
    // The reply's line goes through the same masking as the envelope.
    if (logging_) {
        Logger::log(QStringLiteral("SoapRequest:: reply from %1: %2")
                        .arg(url_.toString(), maskedForLog(reply.description())));
    }
    {
        std::lock_guard lock(mutex_);
        // The reply is stored before the handler runs, so reply() already returns it inside the
        // handler.
        reply_ = reply;
    }
    // Keeps this request alive through the reply operation even when the registry held the
    // last reference.
    const std::shared_ptr<SoapRequest> keep = shared_from_this();
    {
        std::lock_guard lock(inFlightMutex());
        inFlight().erase(keep);
    }
    if (manager_) {
        if (networkReply_) {
            // Disconnecting first keeps any later signal of the network reply from reaching the
            // lambdas connected in start.
            QObject::disconnect(networkReply_.data(), nullptr, manager_.get(), nullptr);
        }
        // The manager, the network reply and the timer go once this thread is back in its
        // event loop; they are not torn down inside their own signal.
        manager_.reset();
    }
    if (!handler_) {
        return;
    }
    try {
        handler_(reply);
    } catch (...) {
        Logger::log(QStringLiteral("SoapRequest:: the reply operation for %1 raised an error")
                        .arg(url_.toString()));
        std::lock_guard lock(mutex_);
        // The exception is kept so waitForReply can rethrow it on the waiting thread, instead of
        // letting it escape into the event loop.
        handlerException_ = std::current_exception();
    }
}

bool SoapRequest::waitForReply(const std::function<bool()>& done) {
    // Spins until delivery, or until done reports true, for at most the time-out plus
    // kWaitGraceMs; a 30000 ms time-out waits at most 35000 ms.
    const bool ended = RunLoop::spinUntil(
        [this, &done] { return finished_.load() || (done && done()); }, timeoutMs_ + kWaitGraceMs);
    std::exception_ptr raised;
    {
        std::lock_guard lock(mutex_);
        // Swapping clears the stored exception, so it is rethrown only once.
        std::swap(raised, handlerException_);
    }
    if (raised) {
        std::rethrow_exception(raised);
    }
    return ended;
}
