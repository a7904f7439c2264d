/*
 * Reads and writes the finalizeFileUpload reply, a single boolean; createWithNode gives nullptr
 * for a null node.
 */
#include "client/service/soap/messages/finalizeFileUploadResponse.h"

#include "platform/net/SoapXml.h"

std::shared_ptr<finalizeFileUploadResponse>
finalizeFileUploadResponse::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<finalizeFileUploadResponse>();
    message->initWithNode(node);
    return message;
}

void finalizeFileUploadResponse::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // The flag is read from the child element named return; serializeElements writes it under the
    // name _return.
    _return_ = readBool(node, QStringLiteral("return"));
}

QString finalizeFileUploadResponse::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += boolElement(QStringLiteral("_return"), _return_);
    return out;
}

QString finalizeFileUploadResponse::elementName() const {
    return QStringLiteral("finalizeFileUploadResponse");
}
