/*
 * Builds SOAP request text by string concatenation. serialize turns values into text, parameters
 * and entries are wrapped in elements, and the text-taking createEnvelope places the pieces in one
 * envelope. Every other overload ends in that one. Object values that write themselves produce
 * their own element.
 */
#include "client/service/soap/SoapEnvelopeWriter.h"

#include "client/service/ServiceSettings.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/SoapXml.h"
#include "platform/security/DataAES.h"

#include <charconv>
#include <cmath>

namespace {
// The multi-argument arg replaces both placeholders in one pass, so a "%2" inside name is not
// filled with content.
QString element(const QString& name, const QString& content) {
    return QStringLiteral("<%1>%2</%1>").arg(name, content);
}
} // namespace

QString SoapEnvelopeWriter::escaped(const QString& text) {
    return SoapXml::escaped(text);
}

QString SoapEnvelopeWriter::nilElement(const QString& name) {
    return QStringLiteral("<%1 xsi:nil=\"true\"/>").arg(name);
}

QString SoapEnvelopeWriter::floatText(float value) {
    // Only whole, finite values below 10^15 in magnitude are cast, which keeps the cast within
    // qint64's range: 2048.0f gives "2048".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f) {
        return QString::number(static_cast<qint64>(value));
    }
    // Everything else gets the shortest round-trip text from std::to_chars: 1.5f gives "1.5" and
    // 1e20f gives "1e+20".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString SoapEnvelopeWriter::serialize(const SoapValue& value) {
    return std::visit(
        [](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            // A nil value has no text; parameterText and the header loop write it as a nil element
            // before it gets here.
            if constexpr (std::is_same_v<T, SoapNil>) {
                return QString();
            } else if constexpr (std::is_same_v<T, QString>) {
                return escaped(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? QStringLiteral("1") : QStringLiteral("0");
            } else if constexpr (std::is_same_v<T, qint32> || std::is_same_v<T, qint64>) {
                return QString::number(v);
            } else if constexpr (std::is_same_v<T, float>) {
                return floatText(v);
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                // The value is converted to UTC first, so the same moment gives the same text
                // whatever the local zone.
                return v.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return DataAES::base64Encoding(v);
            } else if constexpr (std::is_same_v<T, SoapLiteral>) {
                return v.text;
            } else if constexpr (std::is_same_v<T, SoapValue::Object>) {
                // A null object gives empty text.
                return v ? v->serialize() : QString();
            } else if constexpr (std::is_same_v<T, SoapStruct>) {
                // Each property goes through parameterText, so a nil property becomes a nil
                // element and an object property may name itself.
                QString out;
                for (const auto& [name, property] : v.properties) {
                    out += parameterText(SoapParameter{name, property});
                }
                return out;
            } else {
                QString out;
                for (const auto& [name, entry] : v.entries) {
                    out += parameterText(SoapParameter{name, entry});
                }
                return out;
            }
        },
        value.storage());
}

QString SoapEnvelopeWriter::serialize(const SoapValue& value, const QString& name) {
    // Only a non-null object writes its own element; a null object falls through to an empty
    // "<name></name>".
    if (const auto* object = std::get_if<SoapValue::Object>(&value.storage()); object && *object) {
        return (*object)->serialize(name);
    }
    return element(name, serialize(value));
}

QString SoapEnvelopeWriter::parameterText(const SoapParameter& parameter) {
    return parameter.value.isNil() ? nilElement(parameter.name)
                                   : serialize(parameter.value, parameter.name);
}

QString SoapEnvelopeWriter::serializeHeader(const SoapValue& value, const QString& key) {
    // Literal header text goes in as is, neither escaped nor wrapped in an element named key.
    if (const auto* literal = std::get_if<SoapLiteral>(&value.storage())) {
        return literal->text;
    }
    if (const auto* dictionary = std::get_if<SoapDictionary>(&value.storage())) {
        QString attributes;
        QString elements;
        for (const auto& [name, entry] : dictionary->entries) {
            // Keys beginning with "@" become attributes wherever they sit among the entries. For
            // example, {"@mustUnderstand": true, "Token": "a<b"} under key "Auth" gives "<Auth
            // mustUnderstand="1"><Token>a&lt;b</Token></Auth>".
            if (name.startsWith(QLatin1Char('@'))) {
                attributes += QStringLiteral(" %1=\"%2\"").arg(name.mid(1), serialize(entry));
            } else {
                elements += element(name, serialize(entry));
            }
        }
        return QStringLiteral("<%1%2>%3</%1>").arg(key, attributes, elements);
    }
    return element(key, serialize(value));
}

QString SoapEnvelopeWriter::createEnvelope(const QString& method, const QString& ns,
                                           const QString& parameterText, const Headers& headers) {
    Q_UNUSED(ns);
    ScopedTrace trace("SoapEnvelopeWriter", "createEnvelope");
    QString out = QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"%1\" xmlns:kest=\"%2\">")
                      .arg(QString::fromLatin1(kEnvelopeNamespace),
                           escaped(ServiceSettings::serviceNamespace()));
    // A missing or empty header dictionary writes no Header element at all.
    if (headers && !headers->entries.empty()) {
        out += QLatin1String("<soapenv:Header>");
        for (const auto& [key, value] : headers->entries) {
            out += value.isNil() ? nilElement(key) : serializeHeader(value, key);
        }
        out += QLatin1String("</soapenv:Header>");
    }
    out += QLatin1String("<soapenv:Body>");
    // The method name becomes the body element as given, such as "kest:generateID", whose prefix
    // is declared by the Envelope's xmlns:kest.
    out += element(method, parameterText);
    out += QLatin1String("</soapenv:Body></soapenv:Envelope>");
    return out;
}

QString SoapEnvelopeWriter::createEnvelope(const QString& method, const QString& ns,
                                           const QList<SoapParameter>& parameters,
                                           const Headers& headers) {
    QString text;
    for (const SoapParameter& parameter : parameters) {
        text += parameterText(parameter);
    }
    return createEnvelope(method, ns, text, headers);
}

QString SoapEnvelopeWriter::createEnvelope(const QString& method, const QString& ns,
                                           const SoapDictionary& containing,
                                           const Headers& headers) {
    QString text;
    for (const auto& [key, value] : containing.entries) {
        // Unlike the parameter list, an object entry is serialised by value inside an element
        // named by the key, rather than naming itself.
        text += value.isNil() ? nilElement(key) : element(key, serialize(value));
    }
    return createEnvelope(method, ns, text, headers);
}

QString SoapEnvelopeWriter::createEnvelopeOfAction(const QString& name, const QString& action,
                                                   const QString& ns, const SoapValue& containing,
                                                   const Headers& headers) {
    // The body holds <action><name>…</name></action>, with name wrapping the value's own text.
    return createEnvelope(action, ns, element(name, serialize(containing)), headers);
}
