#pragma once

#include <QString>

// Reads a registration reply (finalizePSFileUpload, finalizeFileUpload) for its "return"
// element. The reply is parsed as an XML document; a text inside it that is itself markup (the
// service's escaped payload form) is parsed as a second document, never by text substitution.
// Names are matched as written, prefix included.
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
    bool readDocument(const QByteArray& document, int depth);

    QString result_;
    QString currentElementValue_;
    QString error_;
};
