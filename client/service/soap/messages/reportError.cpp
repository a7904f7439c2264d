/*
 * Reads and writes the reportError request: a fileId, a message text and two reserved texts. They
 * are read from the node's children and written back in the same order after the base class's
 * elements.
 */
#include "client/service/soap/messages/reportError.h"

#include "platform/net/SoapXml.h"

// Gives nullptr for a null node.
std::shared_ptr<reportError> reportError::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<reportError>();
    message->initWithNode(node);
    return message;
}

void reportError::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // fileId is a 32-bit integer here, spanning −2,147,483,648 to 2,147,483,647, a narrower range
    // than the 64-bit ids of generateIdReply.
    fileId_ = readInt(node, QStringLiteral("fileId"));
    message_ = readText(node, QStringLiteral("message"));
    reserved1_ = readText(node, QStringLiteral("reserved1"));
    reserved2_ = readText(node, QStringLiteral("reserved2"));
}

QString reportError::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += intElement(QStringLiteral("fileId"), fileId_);
    out += textElement(QStringLiteral("message"), message_);
    out += textElement(QStringLiteral("reserved1"), reserved1_);
    out += textElement(QStringLiteral("reserved2"), reserved2_);
    return out;
}

QString reportError::elementName() const {
    return QStringLiteral("reportError");
}
