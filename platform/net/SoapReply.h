#pragma once

#include "platform/net/SoapError.h"
#include "platform/net/SoapFault.h"

#include <QString>

#include <functional>
#include <variant>

// What a SOAP exchange hands the caller's reply operation: exactly one of the raw response
// text, a fault or an error.
class SoapReply {
public:
    explicit SoapReply(QString text) : value_(std::move(text)) {}
    explicit SoapReply(SoapFault fault) : value_(std::move(fault)) {}
    explicit SoapReply(SoapError error) : value_(std::move(error)) {}

    bool isText() const { return std::holds_alternative<QString>(value_); }
    bool isFault() const { return std::holds_alternative<SoapFault>(value_); }
    bool isError() const { return std::holds_alternative<SoapError>(value_); }

    const QString& text() const { return std::get<QString>(value_); }
    const SoapFault& fault() const { return std::get<SoapFault>(value_); }
    const SoapError& error() const { return std::get<SoapError>(value_); }

    // A line for the log.
    QString description() const;

private:
    std::variant<QString, SoapFault, SoapError> value_;
};

using SoapReplyHandler = std::function<void(const SoapReply&)>;
