#include "platform/net/SoapServiceBase.h"

#include "platform/net/SoapClient.h"

std::shared_ptr<SoapRequest> SoapServiceBase::sendRequest(SoapReplyHandler handler,
                                                          const QString& soapAction,
                                                          const QString& envelope,
                                                          const QString& decodingHint) const {
    return SoapClient::send(serviceUrl_, soapAction, envelope,
                            handler ? std::move(handler) : defaultHandler_, decodingHint, logging_);
}
