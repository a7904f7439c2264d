/*
 * Reads and writes the reportError reply, one boolean; createWithNode gives nullptr for a null
 * node.
 */
#include "client/service/soap/messages/reportErrorResponse.h"

#include "platform/net/SoapXml.h"

std::shared_ptr<reportErrorResponse> reportErrorResponse::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<reportErrorResponse>();
    message->initWithNode(node);
    return message;
}

void reportErrorResponse::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // Read from the child named return and written back under _return.
    _return_ = readBool(node, QStringLiteral("return"));
}

QString reportErrorResponse::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += boolElement(QStringLiteral("_return"), _return_);
    return out;
}

QString reportErrorResponse::elementName() const {
    return QStringLiteral("reportErrorResponse");
}
