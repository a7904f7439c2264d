#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Property lists over libplist. Dictionaries map to QVariantMap, arrays to QVariantList,
// strings to QString, booleans, integers (qint64), reals, dates (QDateTime) and data
// (QByteArray) to the matching QVariant types.
class PropertyList {
public:
    enum class Format { Xml, Binary };

    // Parses XML or binary plist bytes; an invalid QVariant when they do not parse.
    static QVariant fromData(const QByteArray& data);
    static QByteArray toData(const QVariant& value, Format format);

    static QVariant readFile(const QString& path);
    // Writes the whole file; false when the value cannot be encoded or the file written.
    static bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml);
};
