#pragma once

#include <QByteArray>
#include <QVariantMap>

// Reads the service's token answers.
class ResponseHandler {
public:
    static ResponseHandler& instance();

    // The entries of the JSON object in the text; empty when the text is no JSON object.
    QVariantMap parseToken(const QByteArray& json) const;
};
