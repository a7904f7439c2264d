/*
 * Reads and writes the loadPrintServersList reply, a single boolean; createWithNode gives nullptr
 * for a null node.
 */
#include "client/service/soap/messages/loadPrintServersListResponse.h"

#include "platform/net/SoapXml.h"

std::shared_ptr<loadPrintServersListResponse>
loadPrintServersListResponse::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<loadPrintServersListResponse>();
    message->initWithNode(node);
    return message;
}

void loadPrintServersListResponse::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // Read from the child named return; serializeElements writes the same flag under _return.
    _return_ = readBool(node, QStringLiteral("return"));
}

QString loadPrintServersListResponse::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += boolElement(QStringLiteral("_return"), _return_);
    return out;
}

QString loadPrintServersListResponse::elementName() const {
    return QStringLiteral("loadPrintServersListResponse");
}
