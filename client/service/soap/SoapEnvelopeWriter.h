#pragma once

#include "platform/net/SoapValue.h"

#include <QList>
#include <QString>

#include <optional>

// Writes the request envelope both SOAP endpoints receive. The envelope text is fixed: no XML
// declaration, no blanks between the pieces, the two namespace attributes in their order.
// Every value is XML-escaped as it is serialised, so no value can add markup.
class SoapEnvelopeWriter {
public:
    using Headers = std::optional<SoapDictionary>;

    // The envelope around a parameter text that is already XML. The namespace argument is not
    // used: the envelope always declares the service's namespace under "kest".
    static QString createEnvelope(const QString& method, const QString& ns,
                                  const QString& parameterText, const Headers& headers = {});
    // The parameters' texts joined in list order, without separators.
    static QString createEnvelope(const QString& method, const QString& ns,
                                  const QList<SoapParameter>& parameters,
                                  const Headers& headers = {});
    // One element per dictionary entry (a nil entry as a nil element).
    static QString createEnvelope(const QString& method, const QString& ns,
                                  const SoapDictionary& containing, const Headers& headers = {});
    // The object's own text inside an element called name, sent as the method action.
    static QString createEnvelopeOfAction(const QString& name, const QString& action,
                                          const QString& ns, const SoapValue& containing,
                                          const Headers& headers = {});

    // Text of one header entry.
    static QString serializeHeader(const SoapValue& value, const QString& key);
    // The value as an element called name (an object that writes itself does so).
    static QString serialize(const SoapValue& value, const QString& name);
    // The value's own text: text escaped, bools "1"/"0", integers in decimal, floats in their
    // shortest form, dates in ISO 8601 UTC, data in Base64, structures one element per
    // property.
    static QString serialize(const SoapValue& value);

    // A parameter's element: a nil value gives a nil element.
    static QString parameterText(const SoapParameter& parameter);
    // "<name xsi:nil="true"/>".
    static QString nilElement(const QString& name);
    // "&", "<", ">", '"' and "'" replaced by their entities.
    static QString escaped(const QString& text);
    // The shortest decimal text that reads back as the same float, in plain digits for whole
    // numbers (file sizes) below 10^15.
    static QString floatText(float value);

    static constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
};
