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

    // "&", "<", ">", '"' and "'" replaced by their entities, and tab, line feed and carriage
    // return by character references, so that they arrive as they were sent.
    static QString escaped(const QString& text);
    // The first character of the text that no XML 1.0 document can hold, escaped or not (the
    // other C0 controls, U+FFFE, U+FFFF, a lone surrogate), as its code; nothing when none.
    static std::optional<char32_t> firstUnwritable(const QString& text);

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
