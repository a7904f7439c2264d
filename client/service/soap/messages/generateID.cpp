/*
 * Reads and writes the generateID request, which has nine fields: eight text and one boolean.
 * initWithNode takes them from the node's children, and serializeElements writes them back in the
 * same order after the base class's elements.
 */
#include "client/service/soap/messages/generateID.h"

#include "platform/net/SoapXml.h"

// Yields nullptr for a null node, so a missing request element shows up as a null pointer rather
// than as an object of empty fields.
std::shared_ptr<generateID> generateID::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<generateID>();
    message->initWithNode(node);
    return message;
}

void generateID::initWithNode(xmlNode* node) {
    SoapObject::initWithNode(node);
    username_ = readText(node, QStringLiteral("username"));
    password_ = readText(node, QStringLiteral("password"));
    version_ = readText(node, QStringLiteral("version"));
    locationID_ = readText(node, QStringLiteral("locationID"));
    sublocationID_ = readText(node, QStringLiteral("sublocationID"));
    isLab_ = readBool(node, QStringLiteral("isLab"));
    userOS_ = readText(node, QStringLiteral("userOS"));
    reserved1_ = readText(node, QStringLiteral("reserved1"));
    reserved2_ = readText(node, QStringLiteral("reserved2"));
}

QString generateID::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += textElement(QStringLiteral("username"), username_);
    out += textElement(QStringLiteral("password"), password_);
    out += textElement(QStringLiteral("version"), version_);
    out += textElement(QStringLiteral("locationID"), locationID_);
    out += textElement(QStringLiteral("sublocationID"), sublocationID_);
    // isLab is the only non-text field and is written with boolElement, so its text form is
    // whatever that helper produces for true and false.
    out += boolElement(QStringLiteral("isLab"), isLab_);
    out += textElement(QStringLiteral("userOS"), userOS_);
    out += textElement(QStringLiteral("reserved1"), reserved1_);
    out += textElement(QStringLiteral("reserved2"), reserved2_);
    return out;
}

QString generateID::elementName() const {
    return QStringLiteral("generateID");
}
