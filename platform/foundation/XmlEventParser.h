#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Event-driven XML reading over libxml2's SAX interface: element starts with their attributes,
// element ends and character runs are reported as they come. Namespaces are not processed
// (names arrive with their prefixes as written), external entities are never loaded.
class XmlEventParser {
public:
    virtual ~XmlEventParser() = default;

    // Parses the whole document; false after a parse error (reported through parseError).
    bool parse(const QByteArray& document);
    // Parses a document that is already text: an encoding its declaration names is ignored,
    // since the text was decoded once already.
    bool parseText(const QString& document);

protected:
    virtual void startElement(const QString& name, const QMap<QString, QString>& attributes) {}
    virtual void endElement(const QString& name) {}
    virtual void characters(const QString& text) {}
    virtual void parseError(const QString& message) {}

private:
    friend struct XmlEventParserCallbacks;
    bool parseBytes(const QByteArray& document, int options);
    bool failed_ = false;
};
