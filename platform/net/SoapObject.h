#pragma once

#include "platform/net/SoapSerializable.h"

#include <QString>

#include <libxml/tree.h>

#include <cstddef>
#include <optional>

// The base of the service's message objects: each reads itself from a reply's XML node and
// writes itself as "<name attributes>elements</name>". Two messages are equal when they are of
// the same class and write the same text.
class SoapObject : public SoapSerializable {
public:
    ~SoapObject() override = default;

    // Reads the fields from the node's attributes and child elements; the base has none.
    virtual void initWithNode(xmlNode* node);

    // Under the class's own element name.
    QString serialize() const override;
    QString serialize(const QString& name) const override;
    virtual QString serializeElements() const;
    virtual QString serializeAttributes() const;
    // The class's own element name.
    virtual QString elementName() const = 0;

    bool isEqual(const SoapObject& other) const;
    std::size_t hash() const;

    // Readings of a reply's text, as the platform's own number and bool readings do them:
    // leading blanks skipped, trailing text ignored, nothing readable gives 0 (or false).
    static qint32 intValue(const QString& text);
    static qint64 longLongValue(const QString& text);
    static float floatValue(const QString& text);
    // True for a text starting with "Y", "y", "T", "t" or a non-zero digit (after an optional
    // sign and leading zeros).
    static bool boolValue(const QString& text);

protected:
    // A text field's element: nothing for a nil text, else its escaped value.
    static QString textElement(const QString& name, const QString& value);
    static QString longLongElement(const QString& name, qint64 value);
    static QString intElement(const QString& name, qint32 value);
    static QString floatElement(const QString& name, float value);
    static QString boolElement(const QString& name, bool value);

    static QString readText(xmlNode* node, const QString& name);
    static qint64 readLongLong(xmlNode* node, const QString& name);
    static qint32 readInt(xmlNode* node, const QString& name);
    static float readFloat(xmlNode* node, const QString& name);
    static bool readBool(xmlNode* node, const QString& name);
};
