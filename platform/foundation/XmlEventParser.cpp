/*
 * Runs a libxml2 push parser over a whole document in one chunk and forwards its SAX callbacks to
 * XmlEventParser's startElement, endElement, characters and parseError hooks. The callbacks reach
 * the XmlEventParser through the context's _private pointer, which parseBytes sets before parsing.
 * After the first error, failed_ silences every later callback, so a parse reports at most one
 * parseError and no events after it.
 */
#include "platform/foundation/XmlEventParser.h"

#include <libxml/parser.h>

#include <cstdarg>
#include <cstring>
#include <memory>

struct XmlEventParserCallbacks {
    static void start(void* ctx, const xmlChar* name, const xmlChar** attrs) {
        auto* self = owner(ctx);
        if (self->failed_) {
            return;
        }
        QMap<QString, QString> attributes;
        // attrs is a null-terminated array of name/value pairs and is null for an element without
        // attributes; a null value becomes an empty string.
        for (const xmlChar** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
            attributes.insert(text(a[0]), a[1] != nullptr ? text(a[1]) : QString());
        }
        self->startElement(text(name), attributes);
    }

    static void end(void* ctx, const xmlChar* name) {
        auto* self = owner(ctx);
        if (!self->failed_) {
            self->endElement(text(name));
        }
    }

    static void chars(void* ctx, const xmlChar* ch, int len) {
        auto* self = owner(ctx);
        if (!self->failed_) {
            self->characters(QString::fromUtf8(reinterpret_cast<const char*>(ch), len));
        }
    }

    static void error(void* ctx, const char* format, ...) {
        auto* self = owner(ctx);
        if (self->failed_) {
            return;
        }
        self->failed_ = true;
        // vsnprintf truncates longer messages to the buffer; trimming drops libxml's trailing
        // newline.
        char buffer[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        self->parseError(QString::fromUtf8(buffer).trimmed());
    }

    static XmlEventParser* owner(void* ctx) {
        auto* parserContext = static_cast<xmlParserCtxtPtr>(ctx);
        return static_cast<XmlEventParser*>(parserContext->_private);
    }

    static QString text(const xmlChar* value) {
        return QString::fromUtf8(reinterpret_cast<const char*>(value));
    }
};

namespace {
struct ContextDeleter {
    void operator()(xmlParserCtxt* ctx) const {
        // myDoc is freed on its own because freeing the context does not free the document.
        if (ctx->myDoc != nullptr) {
            xmlFreeDoc(ctx->myDoc);
        }
        xmlFreeParserCtxt(ctx);
    }
};
} // namespace

bool XmlEventParser::parse(const QByteArray& document) {
    return parseBytes(document, XML_PARSE_NONET);
}

bool XmlEventParser::parseText(const QString& document) {
    // toUtf8 yields UTF-8, so any encoding declaration inside the text is ignored.
    return parseBytes(document.toUtf8(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
}

bool XmlEventParser::parseBytes(const QByteArray& document, int options) {
    failed_ = false;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = &XmlEventParserCallbacks::start;
    handler.endElement = &XmlEventParserCallbacks::end;
    handler.characters = &XmlEventParserCallbacks::chars;
    handler.cdataBlock = &XmlEventParserCallbacks::chars;
    handler.error = &XmlEventParserCallbacks::error;
    handler.fatalError = &XmlEventParserCallbacks::error;

    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctx(
        xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr));
    if (!ctx) {
        parseError(QStringLiteral("cannot create XML parser"));
        return false;
    }
    ctx->_private = this;
    // SAX handlers receive the parser context as their user data.
    ctx->userData = ctx.get();
    xmlCtxtUseOptions(ctx.get(), options);
    // The whole document is one terminating chunk, and every callback runs synchronously inside
    // this call.
    xmlParseChunk(ctx.get(), document.constData(), static_cast<int>(document.size()), 1);
    // Catches failures libxml reports without calling the error handler, so a false return always
    // comes with a reason.
    if (!ctx->wellFormed && !failed_) {
        failed_ = true;
        parseError(QStringLiteral("document is not well-formed"));
    }
    return !failed_;
}
