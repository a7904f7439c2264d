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

    // Limits a plist must keep before it is parsed at all: the parser recurses once per level
    // and copies an object once per reference, so a small hostile file could otherwise exhaust
    // the stack or the memory.
    static constexpr qsizetype kMaxBytes = 1024 * 1024;
    static constexpr int kMaxDepth = 64;
    // Objects once every reference is followed (a tree, as the parser builds it), and the bytes
    // of their texts and data counted the same way.
    static constexpr qint64 kMaxObjects = 10000;
    static constexpr qint64 kMaxExpandedBytes = 4 * kMaxBytes;

    // Parses XML or binary plist bytes; an invalid QVariant when they do not parse or break a
    // limit. `error`, when given, says why.
    static QVariant fromData(const QByteArray& data, QString* error = nullptr);
    static QByteArray toData(const QVariant& value, Format format);
    // Empty when the bytes keep the limits above, else the reason they are refused.
    static QString checkLimits(const QByteArray& data);

    // A missing file gives an invalid QVariant and leaves `error` empty; one that cannot be
    // read, does not parse or breaks a limit gives an invalid QVariant and the reason.
    static QVariant readFile(const QString& path, QString* error = nullptr);
    // Writes the whole file; false when the value cannot be encoded or the file written.
    static bool writeFile(const QString& path, const QVariant& value, Format format = Format::Xml);
};
