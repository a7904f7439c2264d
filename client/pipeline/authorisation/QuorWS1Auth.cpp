#include "client/pipeline/authorisation/QuorWS1Auth.h"

#include "client/service/EscapedPayloadReader.h"
#include "client/state/AuthReply.h"
#include "platform/foundation/ScopedTrace.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRegularExpression>

#include <optional>

namespace {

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
           name == QLatin1String("pSIPs") || name == QLatin1String("pSSelectionLogic") ||
           name == QLatin1String("message");
}

} // namespace

bool QuorWS1Auth::parsevalues(const QString& reply) {
    ScopedTrace trace("QuorWS1Auth", "parsevalues");
    hadValid_ = false;
    EscapedPayloadReader reader(
        [](const QString& name, const QString&) { return isReplyField(name); });
    if (!reader.read(reply)) {
        trace.log(QStringLiteral("not readable as XML: %1").arg(reader.error()));
        return false;
    }
    currentElementValue = reader.currentElementValue();
    for (const auto& [name, value] : reader.fields()) {
        hadValid_ = hadValid_ || name == QLatin1String("valid");
    }
    if (!hadValid_) {
        // A reply that does not judge the user is refused as a whole: none of its values may
        // reach the job's rows or the error report as if they were the job's.
        trace.log(QStringLiteral("no \"valid\" element: the reply's values are not taken"));
        return true;
    }
    AuthReply& authReply = AuthReply::shared();
    // An earlier reply's words never explain this one.
    authReply.message.set(QString());
    for (const auto& [name, value] : reader.fields()) {
        if (name == QLatin1String("fileId")) {
            authReply.fileId.store(longLongValue(value));
        } else if (name == QLatin1String("releaseCode")) {
            authReply.releaseCode.set(value);
        } else if (name == QLatin1String("updateAvailable")) {
            authReply.updateAvailable.set(value);
        } else if (name == QLatin1String("valid")) {
            authReply.valid.set(value);
        } else if (name == QLatin1String("pSIPs")) {
            authReply.pSIPs.set(value);
        } else if (name == QLatin1String("pSSelectionLogic")) {
            authReply.pSSelectionLogic.set(value);
        } else if (name == QLatin1String("message")) {
            authReply.message.set(value.trimmed());
        }
    }
    return true;
}
