/*
 * Gives message objects their shared serialization and their reading helpers. serialize wraps
 * whatever a subclass's serializeAttributes and serializeElements return in the element name.
 * Equality and hashing both work on that text. The read helpers fetch a child's value with
 * SoapXml::childValue and convert it with the value parsers.
 */
#include "platform/net/SoapObject.h"

#include "platform/net/SoapXml.h"

#include <QHash>

#include <climits>
#include <cstdlib>
#include <typeinfo>

void SoapObject::initWithNode(xmlNode* node) {
    Q_UNUSED(node);
}

QString SoapObject::serialize() const {
    return serialize(elementName());
}

QString SoapObject::serialize(const QString& name) const {
    return QStringLiteral("<") + name + serializeAttributes() + QStringLiteral(">") +
           serializeElements() + QStringLiteral("</") + name + QStringLiteral(">");
}

QString SoapObject::serializeElements() const {
    return QString();
}

QString SoapObject::serializeAttributes() const {
    return QString();
}

bool SoapObject::isEqual(const SoapObject& other) const {
    // The type is compared first, so two classes that write identical text are still unequal.
    return typeid(*this) == typeid(other) && serialize() == other.serialize();
}

std::size_t SoapObject::hash() const {
    // Hashes the same text that isEqual compares, so equal objects hash alike.
    return qHash(serialize());
}

qint64 SoapObject::longLongValue(const QString& text) {
    // strtoll skips leading blanks, stops at the first non-digit and clamps on overflow.
    return std::strtoll(text.toLatin1().constData(), nullptr, 10);
}

qint32 SoapObject::intValue(const QString& text) {
    const qint64 value = longLongValue(text);
    // Values beyond 32 bits are clamped, e.g. "5000000000" gives INT_MAX.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<qint32>(value);
}

float SoapObject::floatValue(const QString& text) {
    // strtof follows the C locale, which the process keeps: the decimal point is ".".
    return std::strtof(text.toLatin1().constData(), nullptr);
}

bool SoapObject::boolValue(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size()) {
        const QChar first = t.at(i);
        if (first == u'Y' || first == u'y' || first == u'T' || first == u't') {
            return true;
        }
        // For example, " -007" trims to "-007"; the sign and the zeros are skipped and 7 is found,
        // so the result is true. "0", "" and "no" give false.
        if (first == u'+' || first == u'-') {
            ++i;
        }
    }
    while (i < t.size() && t.at(i) == u'0') {
        ++i;
    }
    return i < t.size() && t.at(i) >= u'1' && t.at(i) <= u'9';
}

QString SoapObject::textElement(const QString& name, const QString& value) {
    // An empty but non-null text still writes "<name></name>".
    if (value.isNull()) {
        return QString();
    }
    return QStringLiteral("<%1>%2</%1>").arg(name, SoapXml::escaped(value));
}

QString SoapObject::longLongElement(const QString& name, qint64 value) {
    return QStringLiteral("<%1>%2</%1>")
        .arg(name, QString::asprintf("%lld", static_cast<long long>(value)));
}

QString SoapObject::intElement(const QString& name, qint32 value) {
    return QStringLiteral("<%1>%2</%1>").arg(name, QString::asprintf("%i", value));
}

QString SoapObject::floatElement(const QString& name, float value) {
    // %f always writes six decimals, e.g. 1.5 as 1.500000.
    return QStringLiteral("<%1>%2</%1>")
        .arg(name, QString::asprintf("%f", static_cast<double>(value)));
}

QString SoapObject::boolElement(const QString& name, bool value) {
    return QStringLiteral("<%1>%2</%1>")
        .arg(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString SoapObject::readText(xmlNode* node, const QString& name) {
    // A missing child gives a null text here, and 0 or false in the readers below.
    const auto value = SoapXml::childValue(node, name);
    return value ? *value : QString();
}

qint64 SoapObject::readLongLong(xmlNode* node, const QString& name) {
    const auto value = SoapXml::childValue(node, name);
    return value ? longLongValue(*value) : 0;
}

qint32 SoapObject::readInt(xmlNode* node, const QString& name) {
    const auto value = SoapXml::childValue(node, name);
    return value ? intValue(*value) : 0;
}

float SoapObject::readFloat(xmlNode* node, const QString& name) {
    const auto value = SoapXml::childValue(node, name);
    return value ? floatValue(*value) : 0.0f;
}

bool SoapObject::readBool(xmlNode* node, const QString& name) {
    const auto value = SoapXml::childValue(node, name);
    return value ? boolValue(*value) : false;
}
