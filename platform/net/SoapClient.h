#pragma once

#include "platform/net/SoapReply.h"
#include "platform/net/SoapRequest.h"

#include <QString>
#include <QUrl>

#include <memory>

// The SOAP client runtime: sends an envelope by HTTP POST ("text/xml; charset=utf-8", the
// SOAPAction header whenever an action is given, certificates verified) and hands the reply
// operation the raw response text, a fault or an error. Callable from any thread: the request
// lives on the calling thread, which receives the reply while it spins its event loop.
class SoapClient {
public:
    // A null soapAction sends no SOAPAction header; an empty one sends it with an empty value.
    // When the network or the endpoint's host is not reachable the error reaches the reply
    // operation before send returns and nothing is sent.
    static std::shared_ptr<SoapRequest> send(const QString& serviceUrl, const QString& soapAction,
                                             const QString& envelope, SoapReplyHandler handler,
                                             const QString& decodingHint = QString(),
                                             bool logging = false);

    // A network interface other than loopback is up and has an address.
    static bool isNetworkAvailable();
    // The URL's host is the local machine, or the network is up and the host name resolves.
    static bool isHostReachable(const QUrl& url);
};
