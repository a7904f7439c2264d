#pragma once

#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

#include <memory>
#include <optional>

// XML helpers of the SOAP runtime over libxml2: escaping for writing, and a parsed reply
// document (no network, no entity expansion) whose nodes the message objects read.
class SoapXml {
public:
    struct DocDeleter {
        void operator()(xmlDoc* doc) const;
    };
    using Document = std::unique_ptr<xmlDoc, DocDeleter>;

    // "&", "<", ">", '"' and "'" replaced by their entities.
    static QString escaped(const QString& text);

    // The document, or null when the text is not well-formed XML.
    static Document parse(const QByteArray& text);
    // The first element at or below the node whose local name (prefix left out) is name.
    static xmlNode* findElement(xmlNode* node, const QString& name);
    // A node's text content.
    static QString text(xmlNode* node);
    // The value named name on an element: its attribute of that name, else the text of its
    // first child element of that name; nothing when it has neither.
    static std::optional<QString> childValue(xmlNode* node, const QString& name);
    // The first child element of that name.
    static xmlNode* childElement(xmlNode* node, const QString& name);
};
