#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// Reads a service reply whose element texts may hold an escaped document of their own (the
// service's payload form). The reply is parsed as XML; such a text is parsed as a second
// document (an XML declaration dropped, one root put around its side-by-side elements), never
// by text substitution, and payloads nest at most two deep. Names are matched as written,
// prefix included.
class EscapedPayloadReader {
public:
    // Whether an ended element (name, whole text) is a field the reader keeps; an element that
    // is not and whose text looks like markup is read as a payload.
    using FieldTest = std::function<bool(const QString& name, const QString& text)>;

    explicit EscapedPayloadReader(FieldTest isField);

    // False when the reply is not readable XML (error() says why).
    bool read(const QString& reply);

    // The fields in document order, each payload's after those of the document it came in.
    const QList<QPair<QString, QString>>& fields() const { return fields_; }
    // The text of the element read last.
    QString currentElementValue() const { return currentElementValue_; }
    QString error() const { return error_; }

private:
    bool readDocument(const QString& document, int depth);

    FieldTest isField_;
    QList<QPair<QString, QString>> fields_;
    QString currentElementValue_;
    QString error_;
};
