#pragma once

#include "platform/net/SoapSerializable.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

// The runtime's nil marker: written as a nil element.
struct SoapNil {
    bool operator==(const SoapNil&) const = default;
};

// A header value whose text goes into the envelope as it stands.
struct SoapLiteral {
    QString text;
};

class SoapValue;
using SoapEntries = std::vector<std::pair<QString, SoapValue>>;

// A structured object: one element per declared property, in declaration order.
struct SoapStruct {
    SoapEntries properties;
};

// A dictionary in insertion order (headers, keyed parameters). In a header, keys that start
// with "@" are attributes.
struct SoapDictionary {
    SoapEntries entries;
};

// One value of a SOAP parameter or header: nothing (nil), text, the scalar types the service
// messages use, a date, data, an object that writes itself, a structured object or a dictionary.
class SoapValue {
public:
    using Object = std::shared_ptr<const SoapSerializable>;
    using Storage = std::variant<SoapNil, QString, bool, qint32, qint64, float, QDateTime,
                                 QByteArray, SoapLiteral, Object, SoapStruct, SoapDictionary>;

    SoapValue() = default;
    SoapValue(SoapNil) {}
    SoapValue(const QString& text) : storage_(text) {}
    SoapValue(const char* text) : storage_(QString::fromUtf8(text)) {}
    SoapValue(bool value) : storage_(value) {}
    SoapValue(qint32 value) : storage_(value) {}
    SoapValue(qint64 value) : storage_(value) {}
    SoapValue(float value) : storage_(value) {}
    SoapValue(const QDateTime& value) : storage_(value) {}
    SoapValue(const QByteArray& value) : storage_(value) {}
    SoapValue(SoapLiteral value) : storage_(std::move(value)) {}
    SoapValue(Object value) : storage_(std::move(value)) {}
    SoapValue(SoapStruct value) : storage_(std::move(value)) {}
    SoapValue(SoapDictionary value) : storage_(std::move(value)) {}

    // A text that is null (not merely empty) counts as nil too, as a missing object would.
    bool isNil() const;
    const Storage& storage() const { return storage_; }

private:
    Storage storage_;
};

// A named parameter of an operation, in the order the operation lists them.
struct SoapParameter {
    QString name;
    SoapValue value;
};
