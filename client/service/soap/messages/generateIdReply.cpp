/*
 * Reads and writes the body of the generateID reply. It holds a 64-bit fileId, two text fields,
 * two booleans and two further text fields. initWithNode reads them all from the node's children,
 * and serializeElements writes them back in the same order.
 */
#include "client/service/soap/messages/generateIdReply.h"

#include "platform/net/SoapXml.h"

// Gives nullptr for a null node; generateIDResponse relies on this to leave its field null when
// the return child is absent.
std::shared_ptr<generateIdReply> generateIdReply::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<generateIdReply>();
    message->initWithNode(node);
    return message;
}

void generateIdReply::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // Read as a 64-bit integer, so ids above 2,147,483,647 survive here, whereas reportError holds
    // a fileId only as 32-bit.
    fileId_ = readLongLong(node, QStringLiteral("fileId"));
    message_ = readText(node, QStringLiteral("message"));
    releaseCode_ = readText(node, QStringLiteral("releaseCode"));
    updateAvailable_ = readBool(node, QStringLiteral("updateAvailable"));
    valid_ = readBool(node, QStringLiteral("valid"));
    pSIPs_ = readText(node, QStringLiteral("pSIPs"));
    pSSelectionLogic_ = readText(node, QStringLiteral("pSSelectionLogic"));
}

QString generateIdReply::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += longLongElement(QStringLiteral("fileId"), fileId_);
    out += textElement(QStringLiteral("message"), message_);
    out += textElement(QStringLiteral("releaseCode"), releaseCode_);
    out += boolElement(QStringLiteral("updateAvailable"), updateAvailable_);
    out += boolElement(QStringLiteral("valid"), valid_);
    out += textElement(QStringLiteral("pSIPs"), pSIPs_);
    out += textElement(QStringLiteral("pSSelectionLogic"), pSSelectionLogic_);
    return out;
}

QString generateIdReply::elementName() const {
    return QStringLiteral("generateIdReply");
}
