/*
 * Reads and writes the loadPrintServersList request, whose one field is a credentials text;
 * createWithNode gives nullptr for a null node.
 */
#include "client/service/soap/messages/loadPrintServersList.h"

#include "platform/net/SoapXml.h"

std::shared_ptr<loadPrintServersList> loadPrintServersList::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<loadPrintServersList>();
    message->initWithNode(node);
    return message;
}

void loadPrintServersList::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // credentials is kept as one opaque text; nothing here splits or checks it.
    credentials_ = readText(node, QStringLiteral("credentials"));
}

QString loadPrintServersList::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += textElement(QStringLiteral("credentials"), credentials_);
    return out;
}

QString loadPrintServersList::elementName() const {
    return QStringLiteral("loadPrintServersList");
}
