#pragma once

#include <QByteArray>
#include <QString>

// Operations on byte buffers: AES-256 in ECB mode under a key made from a passphrase, and the
// Base64 text forms the SOAP runtime uses for data values.
class DataAES {
public:
    // The passphrase's UTF-8 bytes, cut at 32 bytes and filled up with zero bytes to 32.
    static QByteArray keyFromPassphrase(const QString& passphrase);

    // Each 16-byte block is encrypted on its own; a last partial block is filled up with
    // blanks (32). Empty input gives empty output.
    static QByteArray aesEncryptWithPassphrase(const QByteArray& data, const QString& passphrase);
    // The blank padding stays in the output. A trailing partial block (a length that is not a
    // multiple of 16 never comes from encryption) is left out rather than read past the input.
    static QByteArray aesDecryptWithPassphrase(const QByteArray& data, const QString& passphrase);

    static QString base64Encoding(const QByteArray& data);
    // With a line length other than 0, "\n" follows each group of four characters that brings
    // the current line to the line length or beyond.
    static QString base64EncodingWithLineLength(const QByteArray& data, unsigned lineLength);

    // Decodes Base64 text: characters outside the alphabet are skipped, the first "=" ends the
    // text, a last group of two or three characters gives one or two bytes. A null text gives
    // an empty buffer.
    static QByteArray dataWithBase64EncodedString(const QString& text);
};
