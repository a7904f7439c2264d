#include "client/service/EscapedPayloadReader.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/XmlEventParser.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// How deep escaped payloads may nest inside each other.
constexpr int kMaxPayloadDepth = 2;

// One document: the fields it holds, in document order, and the texts that look like an
// escaped document of their own.
class DocumentReader : public XmlEventParser {
public:
    explicit DocumentReader(const EscapedPayloadReader::FieldTest& isField) : isField_(isField) {}

    QList<QPair<QString, QString>> fields;
    QStringList payloads;
    QString error;

    // The text read last, up to the end of the document.
    QString lastValue() const { return pendingText_ ? text_ : lastValue_; }

protected:
    void startElement(const QString&, const QMap<QString, QString>&) override { restartText(); }
    void characters(const QString& text) override {
        // A value may come in several runs (around entities, across buffers); it is read whole.
        // Appending to a text nothing else shares keeps the reading linear in the reply.
        text_ += text;
        pendingText_ = true;
    }
    void endElement(const QString& name) override {
        if (isField_(name, text_)) {
            fields.append({name, text_});
        } else if (text_.trimmed().startsWith(QLatin1Char('<'))) {
            payloads << text_.trimmed();
        }
        restartText();
    }
    void parseError(const QString& message) override { error = message; }

private:
    // The text read so far becomes the last value only when it is done with.
    void restartText() {
        if (pendingText_) {
            lastValue_ = std::move(text_);
            pendingText_ = false;
        }
        text_ = QString();
    }

    const EscapedPayloadReader::FieldTest& isField_;
    QString text_;
    QString lastValue_;
    bool pendingText_ = false;
};

QString payloadDocument(QString payload) {
    static const QRegularExpression declaration(QStringLiteral("^<\\?xml[^>]*\\?>\\s*"));
    payload.remove(declaration);
    return QStringLiteral("<payload>") + payload + QStringLiteral("</payload>");
}

} // namespace

EscapedPayloadReader::EscapedPayloadReader(FieldTest isField) : isField_(std::move(isField)) {}

bool EscapedPayloadReader::read(const QString& reply) {
    fields_.clear();
    currentElementValue_.clear();
    error_.clear();
    return readDocument(reply, 0);
}

bool EscapedPayloadReader::readDocument(const QString& document, int depth) {
    DocumentReader reader(isField_);
    // The reply arrives decoded: an encoding its declaration names must not decode it again.
    if (!reader.parseText(document)) {
        error_ = reader.error;
        if (depth > 0) {
            Logger::log(QStringLiteral("EscapedPayloadReader: payload not readable as XML: %1")
                            .arg(reader.error));
        }
        return false;
    }
    fields_ += reader.fields;
    currentElementValue_ = reader.lastValue();
    for (const QString& payload : reader.payloads) {
        // A text that only looks like markup (or nests too deep) is left as text: what the
        // reply says is judged by the fields that could be read.
        if (depth >= kMaxPayloadDepth) {
            Logger::log(QStringLiteral("EscapedPayloadReader: reply nests its payload too deep"));
            continue;
        }
        readDocument(payloadDocument(payload), depth + 1);
    }
    return true;
}
