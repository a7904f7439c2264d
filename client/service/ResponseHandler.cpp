/*
 * Parses a token answer into a variant map through one process-wide handler, tracing each call;
 * broken JSON and JSON whose top level is no object both give an empty map.
 */
#include "client/service/ResponseHandler.h"

#include "platform/foundation/ScopedTrace.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr const char* kClass = "ResponseHandler";
} // namespace

ResponseHandler& ResponseHandler::instance() {
    static ResponseHandler handler;
    return handler;
}

QVariantMap ResponseHandler::parseToken(const QByteArray& json) const {
    ScopedTrace trace(kClass, "parseToken");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    return document.object().toVariantMap();
}
