/*
 * Reads a SOAP fault out of a response body with libxml2 XPath. fromResponse parses the body,
 * finds the Fault element under Envelope and Body, and fills each field through childText.
 * childText points the XPath context at the fault and reads the trimmed text of the first matching
 * child. SOAP 1.2 element names are tried for any field the 1.1 names left empty.
 */
#include "platform/net/SoapFault.h"

#include "platform/net/SoapXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>

namespace {
struct XPathContextDeleter {
    void operator()(xmlXPathContext* ctx) const { xmlXPathFreeContext(ctx); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* obj) const { xmlXPathFreeObject(obj); }
};
struct XmlCharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Returns the first match in document order. The node belongs to the document, so the pointer
// stays usable after the XPath result is freed.
xmlNode* firstNode(xmlXPathContext* ctx, const char* path) {
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), ctx));
    if (!result || !result->nodesetval || result->nodesetval->nodeNr == 0) {
        return nullptr;
    }
    return result->nodesetval->nodeTab[0];
}

QString childText(xmlXPathContext* ctx, xmlNode* fault, const char* path) {
    // Relative paths are evaluated from the context node, so each search starts at the fault.
    ctx->node = fault;
    xmlNode* node = firstNode(ctx, path);
    if (!node) {
        return QString();
    }
    // The content joins all descendant text, so a detail with child elements becomes one string.
    std::unique_ptr<xmlChar, XmlCharDeleter> text(xmlNodeGetContent(node));
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text.get())).trimmed()
                : QString();
}
} // namespace

bool SoapFault::isXml(const QByteArray& body) {
    return SoapXml::parse(body) != nullptr;
}

std::optional<SoapFault> SoapFault::fromResponse(const QByteArray& body) {
    SoapXml::Document doc = SoapXml::parse(body);
    if (!doc) {
        return std::nullopt;
    }
    // Because ctx is declared after doc, it is freed before the document it refers to.
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> ctx(xmlXPathNewContext(doc.get()));
    if (!ctx) {
        return std::nullopt;
    }
    // local-name() ignores namespaces and prefixes, so envelopes of both SOAP versions match.
    xmlNode* fault = firstNode(ctx.get(), "/*[local-name()='Envelope']/*[local-name()='Body']"
                                          "/*[local-name()='Fault']");
    if (!fault) {
        return std::nullopt;
    }
    SoapFault result;
    result.faultCode = childText(ctx.get(), fault, "*[local-name()='faultcode']");
    result.faultString = childText(ctx.get(), fault, "*[local-name()='faultstring']");
    result.faultActor = childText(ctx.get(), fault, "*[local-name()='faultactor']");
    result.detail = childText(ctx.get(), fault, "*[local-name()='detail']");
    if (result.faultCode.isEmpty()) {
        result.faultCode =
            childText(ctx.get(), fault, "*[local-name()='Code']/*[local-name()='Value']");
    }
    if (result.faultString.isEmpty()) {
        result.faultString =
            childText(ctx.get(), fault, "*[local-name()='Reason']/*[local-name()='Text']");
    }
    if (result.detail.isEmpty()) {
        result.detail = childText(ctx.get(), fault, "*[local-name()='Detail']");
    }
    return result;
}

QString SoapFault::description() const {
    QString text = QStringLiteral("SOAP fault %1: %2").arg(faultCode, faultString);
    if (!faultActor.isEmpty()) {
        text += QStringLiteral(" (actor %1)").arg(faultActor);
    }
    if (!detail.isEmpty()) {
        text += QStringLiteral(" detail: %1").arg(detail);
    }
    return text;
}
