#pragma once

#include <QString>

// An object that writes itself as XML: the service's message objects do, and the envelope
// writer lets them.
class SoapSerializable {
public:
    virtual ~SoapSerializable() = default;
    // The object's own XML under its own element name.
    virtual QString serialize() const = 0;
    // The object's own XML under the given element name.
    virtual QString serialize(const QString& name) const = 0;
};
