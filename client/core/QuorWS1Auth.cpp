#include "client/core/QuorWS1Auth.h"

#include "client/core/state/AuthReply.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/XmlEventParser.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>

#include <optional>

namespace {

// How deep escaped payloads may nest inside each other before the reply counts as unreadable.
constexpr int kMaxPayloadDepth = 2;

// The leading integer of a text as a long integer reading takes it: blanks skipped, an
// optional sign, the digits that follow; anything else reads as 0.
std::int64_t longLongValue(const QString& text) {
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    bool ok = false;
    const qlonglong value = match.captured(1).toLongLong(&ok);
    return ok ? value : 0;
}

bool isReplyField(const QString& name) {
    return name == QLatin1String("fileId") || name == QLatin1String("releaseCode") ||
           name == QLatin1String("updateAvailable") || name == QLatin1String("valid") ||
           name == QLatin1String("pSIPs") || name == QLatin1String("pSSelectionLogic");
}

// One document: the reply fields it holds, in document order, and the texts that look like an
// escaped document of their own.
class ReplyReader : public XmlEventParser {
public:
    QList<QPair<QString, QString>> fields;
    QStringList payloads;
    QString lastValue;
    QString error;

protected:
    void startElement(const QString&, const QMap<QString, QString>&) override { text_.clear(); }
    void characters(const QString& text) override {
        // A value may come in several runs (around entities, across buffers); it is read whole.
        text_ += text;
        lastValue = text_;
    }
    void endElement(const QString& name) override {
        if (isReplyField(name)) {
            fields.append({name, text_});
        } else if (text_.trimmed().startsWith(QLatin1Char('<'))) {
            payloads << text_.trimmed();
        }
        text_.clear();
    }
    void parseError(const QString& message) override { error = message; }

private:
    QString text_;
};

// The payload as a document of its own: an XML declaration dropped, and one root put around
// its elements, which the service sends side by side.
QByteArray payloadDocument(QString payload) {
    static const QRegularExpression declaration(QStringLiteral("^<\\?xml[^>]*\\?>\\s*"));
    payload.remove(declaration);
    return QByteArrayLiteral("<payload>") + payload.toUtf8() + QByteArrayLiteral("</payload>");
}

bool readDocument(const QByteArray& document, int depth, QList<QPair<QString, QString>>& fields,
                  QString& lastValue, const ScopedTrace& trace) {
    ReplyReader reader;
    if (!reader.parse(document)) {
        trace.log(QStringLiteral("not readable as XML: %1").arg(reader.error));
        return false;
    }
    fields += reader.fields;
    lastValue = reader.lastValue;
    for (const QString& payload : reader.payloads) {
        // A text that only looks like markup (or nests too deep) is left as text: what the
        // reply says about the user is judged by the fields that could be read.
        if (depth >= kMaxPayloadDepth) {
            trace.log(QStringLiteral("reply nests its payload too deep"));
            continue;
        }
        readDocument(payloadDocument(payload), depth + 1, fields, lastValue, trace);
    }
    return true;
}

} // namespace

bool QuorWS1Auth::parsevalues(const QString& reply) {
    ScopedTrace trace("QuorWS1Auth", "parsevalues");
    hadValid_ = false;
    QList<QPair<QString, QString>> fields;
    QString lastValue;
    if (!readDocument(reply.toUtf8(), 0, fields, lastValue, trace)) {
        return false;
    }
    currentElementValue = lastValue;
    AuthReply& authReply = AuthReply::shared();
    for (const auto& [name, value] : fields) {
        if (name == QLatin1String("fileId")) {
            authReply.fileId.store(longLongValue(value));
        } else if (name == QLatin1String("releaseCode")) {
            authReply.releaseCode.set(value);
        } else if (name == QLatin1String("updateAvailable")) {
            authReply.updateAvailable.set(value);
        } else if (name == QLatin1String("valid")) {
            authReply.valid.set(value);
            hadValid_ = true;
        } else if (name == QLatin1String("pSIPs")) {
            authReply.pSIPs.set(value);
        } else if (name == QLatin1String("pSSelectionLogic")) {
            authReply.pSSelectionLogic.set(value);
        }
    }
    return true;
}
