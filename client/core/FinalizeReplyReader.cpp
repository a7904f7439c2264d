/*
 * Parses a registration reply with an event parser and keeps the last "return" text, the last text
 * read and any parse error. Per document, ReturnReader takes a plain-text "return" and every
 * element text that begins with markup. readDocument wraps each such payload in a "payload" root,
 * with its XML declaration dropped, and parses it in turn, so a nested "return" replaces an outer
 * one.
 */
#include "client/core/FinalizeReplyReader.h"

#include "platform/foundation/XmlEventParser.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr int kMaxPayloadDepth = 2;

class ReturnReader : public XmlEventParser {
public:
    QString result;
    bool hasResult = false;
    QString lastValue;
    QStringList payloads;
    QString error;

protected:
    void startElement(const QString&, const QMap<QString, QString>&) override { text_.clear(); }
    void characters(const QString& text) override {
        // A value may arrive in several runs; it is read whole.
        text_ += text;
        lastValue = text_;
    }
    void endElement(const QString& name) override {
        // A "return" whose text is markup is not taken as the result; it is read as a payload
        // instead.
        if (name == QLatin1String("return") && !text_.trimmed().startsWith(QLatin1Char('<'))) {
            result = text_;
            hasResult = true;
        } else if (text_.trimmed().startsWith(QLatin1Char('<'))) {
            payloads << text_.trimmed();
        }
        text_.clear();
    }
    void parseError(const QString& message) override { error = message; }

private:
    QString text_;
};

} // namespace

bool FinalizeReplyReader::read(const QString& reply) {
    // All three results are reset, so one reader can take reply after reply.
    result_ = QString();
    currentElementValue_.clear();
    error_.clear();
    return readDocument(reply.toUtf8(), 0);
}

bool FinalizeReplyReader::readDocument(const QByteArray& document, int depth) {
    ReturnReader reader;
    if (!reader.parse(document)) {
        error_ = reader.error;
        return false;
    }
    if (reader.hasResult) {
        result_ = reader.result;
    }
    currentElementValue_ = reader.lastValue;
    for (const QString& payload : reader.payloads) {
        // The reply is depth 0, so payloads are unwrapped at depths 0 and 1; payloads found inside
        // a depth-2 document are skipped.
        if (depth >= kMaxPayloadDepth) {
            continue;
        }
        static const QRegularExpression declaration(QStringLiteral("^<\\?xml[^>]*\\?>\\s*"));
        QString inner = payload;
        inner.remove(declaration);
        readDocument(QByteArrayLiteral("<payload>") + inner.toUtf8() +
                         QByteArrayLiteral("</payload>"),
                     depth + 1);
    }
    return true;
}
