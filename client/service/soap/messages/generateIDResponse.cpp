/*
 * Reads and writes the generateID reply, whose one field is a nested generateIdReply object held
 * by shared pointer.
 */
#include "client/service/soap/messages/generateIDResponse.h"

#include "platform/net/SoapXml.h"

std::shared_ptr<generateIDResponse> generateIDResponse::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<generateIDResponse>();
    message->initWithNode(node);
    return message;
}

void generateIDResponse::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    // If the return child is not found and the lookup yields null, createWithNode returns nullptr
    // and the field stays null.
    _return_ =
        generateIdReply::createWithNode(SoapXml::childElement(node, QStringLiteral("return")));
}

QString generateIDResponse::serializeElements() const {
    QString out = SoapObject::serializeElements();
    // A null field writes nothing, so the output then has no _return element at all.
    if (_return_) {
        out += _return_->serialize(QStringLiteral("_return"));
    }
    return out;
}

QString generateIDResponse::elementName() const {
    return QStringLiteral("generateIDResponse");
}
