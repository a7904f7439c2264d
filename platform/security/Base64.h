#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Standard Base64 (alphabet "A-Za-z0-9+/", "=" padding, no line breaks), the form the stored
// password is kept in.
class Base64 {
public:
    static QString encode(const QByteArray& data);
    // A count of 0 or less gives an empty text.
    static QString encode(const unsigned char* bytes, long length);

    // Nothing when the text is missing or its length is not a multiple of 4. Trailing "=" are
    // dropped; a character outside the alphabet counts as 0 rather than failing, so a stored
    // value that was damaged still decodes to the same number of bytes.
    static std::optional<QByteArray> decode(const QString& text);
    static std::optional<QByteArray> decode(const char* characters, long length);
};
