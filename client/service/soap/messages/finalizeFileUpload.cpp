/*
 * Turns the finalizeFileUpload request to and from XML. createWithNode builds an object from a
 * parsed node, and initWithNode fills every field from that node's child elements.
 * serializeElements writes the fields back as elements after the base class's own. Reading and
 * writing go field by field, in the same order and under the same element names, so a field added
 * to one method must be added to the other at the matching place.
 */
#include "client/service/soap/messages/finalizeFileUpload.h"

#include "platform/net/SoapXml.h"

// Gives nullptr for a null node instead of an empty message, so callers must check the result.
std::shared_ptr<finalizeFileUpload> finalizeFileUpload::createWithNode(xmlNode* node) {
    if (!node) {
        return nullptr;
    }
    auto message = std::make_shared<finalizeFileUpload>();
    message->initWithNode(node);
    return message;
}

void finalizeFileUpload::initWithNode(xmlNode* node) {
    // The base class reads its own part of the node first; the fields below then come from the
    // same node's children.
    SoapObject::initWithNode(node);
    uploadedToServer_ = readText(node, QStringLiteral("uploadedToServer"));
    // size and sizeBeforeCompression are read as float, which holds whole numbers exactly only up
    // to 16,777,216; a value of 16,777,217 comes back as 16,777,216.
    size_ = readFloat(node, QStringLiteral("size"));
    sizeBeforeCompression_ = readFloat(node, QStringLiteral("sizeBeforeCompression"));
    fileID_ = readLongLong(node, QStringLiteral("fileID"));
    releaseCode_ = readText(node, QStringLiteral("releaseCode"));
    filename_ = readText(node, QStringLiteral("filename"));
    originalFileName_ = readText(node, QStringLiteral("originalFileName"));
    pagesprinted_ = readInt(node, QStringLiteral("pagesprinted"));
    color_ = readInt(node, QStringLiteral("color"));
    duplex_ = readInt(node, QStringLiteral("duplex"));
    numcopies_ = readInt(node, QStringLiteral("numcopies"));
    uploadSeconds_ = readInt(node, QStringLiteral("uploadSeconds"));
    reserved1_ = readText(node, QStringLiteral("reserved1"));
    reserved2_ = readText(node, QStringLiteral("reserved2"));
}

QString finalizeFileUpload::serializeElements() const {
    QString out = SoapObject::serializeElements();
    out += textElement(QStringLiteral("uploadedToServer"), uploadedToServer_);
    out += floatElement(QStringLiteral("size"), size_);
    out += floatElement(QStringLiteral("sizeBeforeCompression"), sizeBeforeCompression_);
    out += longLongElement(QStringLiteral("fileID"), fileID_);
    out += textElement(QStringLiteral("releaseCode"), releaseCode_);
    out += textElement(QStringLiteral("filename"), filename_);
    out += textElement(QStringLiteral("originalFileName"), originalFileName_);
    out += intElement(QStringLiteral("pagesprinted"), pagesprinted_);
    out += intElement(QStringLiteral("color"), color_);
    out += intElement(QStringLiteral("duplex"), duplex_);
    out += intElement(QStringLiteral("numcopies"), numcopies_);
    out += intElement(QStringLiteral("uploadSeconds"), uploadSeconds_);
    out += textElement(QStringLiteral("reserved1"), reserved1_);
    out += textElement(QStringLiteral("reserved2"), reserved2_);
    return out;
}

QString finalizeFileUpload::elementName() const {
    return QStringLiteral("finalizeFileUpload");
}
