/*
 * Sends SOAP envelopes after a chain of checks, each of which hands the request an error instead
 * of starting it. send builds the request and logs the masked envelope. It then rejects, in order,
 * a bad URL, refused plain http, a character XML cannot carry, a missing network and an
 * unreachable host. Only when all pass does start post it. The reachability helpers inspect the
 * interfaces and resolve the host name.
 */
#include "platform/net/SoapClient.h"

#include "platform/foundation/ScopedTrace.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/SoapXml.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

bool SoapClient::isNetworkAvailable() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        // Interfaces that are down, not running or loopback never count; one with any address is
        // enough.
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack)) {
            continue;
        }
        if (!iface.addressEntries().isEmpty()) {
            return true;
        }
    }
    return false;
}

bool SoapClient::isHostReachable(const QUrl& url) {
    const QString host = url.host();
    if (host.isEmpty()) {
        return false;
    }
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host that parses as an IP address needs no lookup.
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        return literal.isLoopback() || isNetworkAvailable();
    }
    if (!isNetworkAvailable()) {
        return false;
    }
    // A blocking lookup on the calling thread.
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

std::shared_ptr<SoapRequest> SoapClient::send(const QString& serviceUrl, const QString& soapAction,
                                              const QString& envelope, SoapReplyHandler handler,
                                              const QString& decodingHint, bool logging) {
    ScopedTrace trace("SoapClient", "send");
    const QUrl url(serviceUrl, QUrl::StrictMode);
    auto request =
        SoapRequest::create(url, soapAction, envelope, decodingHint, logging, std::move(handler));
    if (logging) {
        trace.log(QStringLiteral("URL: %1 SOAPAction: \"%2\" Request: %3")
                      .arg(serviceUrl, soapAction, SoapRequest::maskedForLog(envelope)));
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        // Each early error is delivered before send returns, so the handler has already run and
        // the returned request holds its reply.
        request->deliver(
            SoapReply(SoapError{SoapError::Code::InvalidUrl,
                                QStringLiteral("not a usable endpoint: %1").arg(serviceUrl)}));
        return request;
    }
    if (const QString refusal = NetworkSettings::plainHttpRefusal(url); !refusal.isEmpty()) {
        request->deliver(SoapReply(SoapError{SoapError::Code::PlainHttp, refusal}));
        return request;
    }
    // The code point is written as upper-case hex padded to four digits, e.g. 0x1 as U+0001.
    if (const auto bad = SoapXml::firstUnwritable(envelope)) {
        request->deliver(SoapReply(
            SoapError{SoapError::Code::Unwritable,
                      QStringLiteral("the request was not sent: a value holds the character "
                                     "U+%1, which XML cannot carry")
                          .arg(QString::number(*bad, 16).toUpper().rightJustified(4, u'0'))}));
        return request;
    }
    // localhost and loopback literals skip the network check.
    const QHostAddress literal(url.host());
    const bool local = url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                       (!literal.isNull() && literal.isLoopback());
    if (!local && !isNetworkAvailable()) {
        request->deliver(SoapReply(
            SoapError{SoapError::Code::NoNetwork, QStringLiteral("no network connection")}));
        return request;
    }
    // For a name, this repeats the interface check and adds the DNS lookup.
    if (!isHostReachable(url)) {
        request->deliver(
            SoapReply(SoapError{SoapError::Code::HostUnreachable,
                                QStringLiteral("the host %1 cannot be reached").arg(url.host())}));
        return request;
    }
    request->start();
    return request;
}
