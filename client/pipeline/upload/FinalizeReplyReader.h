#pragma once

#include <QString>

// Reads a registration reply (finalizePSFileUpload, finalizeFileUpload) for its "return"
// element, escaped payloads included (EscapedPayloadReader).
class FinalizeReplyReader {
public:
    // False when the reply is not readable XML.
    bool read(const QString& reply);

    // The text of the last "return" element; null when there was none.
    QString result() const { return result_; }
    // The text of the element read last.
    QString currentElementValue() const { return currentElementValue_; }
    QString error() const { return error_; }

private:
    QString result_;
    QString currentElementValue_;
    QString error_;
};
