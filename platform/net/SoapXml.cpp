#include "platform/net/SoapXml.h"

#include <libxml/parser.h>

void SoapXml::DocDeleter::operator()(xmlDoc* doc) const {
    xmlFreeDoc(doc);
}

QString SoapXml::escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<char32_t> SoapXml::firstUnwritable(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            return c;
        }
        if (c == 0xFFFE || c == 0xFFFF) {
            return c;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            return c;
        }
    }
    return std::nullopt;
}

SoapXml::Document SoapXml::parse(const QByteArray& text) {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    if (text.isEmpty()) {
        return nullptr;
    }
    return Document(xmlReadMemory(text.constData(), static_cast<int>(text.size()), "reply.xml",
                                  nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

namespace {
bool named(const xmlNode* node, const QByteArray& name) {
    return node && node->type == XML_ELEMENT_NODE && node->name &&
           name == reinterpret_cast<const char*>(node->name);
}

xmlNode* findIn(xmlNode* node, const QByteArray& wanted) {
    if (named(node, wanted)) {
        return node;
    }
    for (xmlNode* child = node->children; child; child = child->next) {
        if (xmlNode* found = findIn(child, wanted)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

xmlNode* SoapXml::findElement(xmlNode* node, const QString& name) {
    return node ? findIn(node, name.toUtf8()) : nullptr;
}

QString SoapXml::text(xmlNode* node) {
    if (!node) {
        return QString();
    }
    xmlChar* content = xmlNodeGetContent(node);
    const QString result = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return result.isNull() ? QString(QLatin1String("")) : result;
}

xmlNode* SoapXml::childElement(xmlNode* node, const QString& name) {
    if (!node) {
        return nullptr;
    }
    const QByteArray wanted = name.toUtf8();
    for (xmlNode* child = node->children; child; child = child->next) {
        if (named(child, wanted)) {
            return child;
        }
    }
    return nullptr;
}

std::optional<QString> SoapXml::childValue(xmlNode* node, const QString& name) {
    if (!node) {
        return std::nullopt;
    }
    const QByteArray wanted = name.toUtf8();
    if (xmlChar* attribute =
            xmlGetProp(node, reinterpret_cast<const xmlChar*>(wanted.constData()))) {
        const QString value = QString::fromUtf8(reinterpret_cast<const char*>(attribute));
        xmlFree(attribute);
        return value;
    }
    if (xmlNode* child = childElement(node, name)) {
        return text(child);
    }
    return std::nullopt;
}
