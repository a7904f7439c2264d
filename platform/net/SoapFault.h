#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A SOAP fault the service answered with.
class SoapFault {
public:
    QString faultCode;
    QString faultString;
    QString faultActor;
    QString detail;

    // The fault of a SOAP 1.1 (or 1.2) response, or nothing when the document is not XML or
    // its body holds no fault.
    static std::optional<SoapFault> fromResponse(const QByteArray& body);
    // True when the text is a well-formed XML document.
    static bool isXml(const QByteArray& body);

    QString description() const;
};
