#pragma once

#include "platform/net/SoapReply.h"
#include "platform/net/SoapRequest.h"
#include "platform/net/SoapValue.h"

#include <QString>

#include <memory>
#include <optional>

// What every service proxy shares: its endpoint, namespace, optional credentials and headers,
// whether the exchange is logged, and the reply operation used when a call names none.
class SoapServiceBase {
public:
    SoapServiceBase() = default;
    SoapServiceBase(QString username, QString password)
        : username_(std::move(username)), password_(std::move(password)) {}
    virtual ~SoapServiceBase() = default;

    const QString& serviceUrl() const { return serviceUrl_; }
    void setServiceUrl(const QString& url) { serviceUrl_ = url; }
    const QString& namespace1() const { return namespace1_; }
    void setNamespace1(const QString& uri) { namespace1_ = uri; }
    const QString& username() const { return username_; }
    const QString& password() const { return password_; }
    const std::optional<SoapDictionary>& headers() const { return headers_; }
    void setHeaders(std::optional<SoapDictionary> headers) { headers_ = std::move(headers); }
    bool logging() const { return logging_; }
    void setLogging(bool on) { logging_ = on; }
    const SoapReplyHandler& defaultHandler() const { return defaultHandler_; }
    void setDefaultHandler(SoapReplyHandler handler) { defaultHandler_ = std::move(handler); }

protected:
    // Sends at once through the runtime; a call without a reply operation uses the default one.
    std::shared_ptr<SoapRequest> sendRequest(SoapReplyHandler handler, const QString& soapAction,
                                             const QString& envelope,
                                             const QString& decodingHint) const;

private:
    QString serviceUrl_;
    QString namespace1_;
    QString username_;
    QString password_;
    std::optional<SoapDictionary> headers_;
    bool logging_ = false;
    SoapReplyHandler defaultHandler_;
};
