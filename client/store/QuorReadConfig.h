#pragma once

#include "platform/foundation/XmlEventParser.h"

#include <QMap>
#include <QString>

#include <optional>

// Reads the bundle's properties file ("config.properties") and location file ("LOCA.xml") into
// BundleConfig, once per process; each step is recorded as a tracking row.
class QuorReadConfig : private XmlEventParser {
public:
    QuorReadConfig();

    void readConfig();
    // The job the reading's tracking rows belong to (it has no file id yet): the registration
    // that starts the reading names its new job, not the job in flight when the poll registers.
    void setTrackedJob(const QString& uuid) { trackedUuid_ = uuid; }
    // Copies the known keys of the properties file into BundleConfig; "isValid", or "" when
    // no properties were read.
    QString storeConfigValue();
    void readLocaxml();

    // Key and value pairs of the properties text, as readConfig parses them.
    static QMap<QString, QString> parseProperties(const QStringList& lines);

private:
    void startElement(const QString& name, const QMap<QString, QString>& attributes) override;
    void endElement(const QString& name) override;
    void characters(const QString& text) override;
    void parseError(const QString& message) override;

    void track(const QString& state, const QString& word);

    std::optional<QMap<QString, QString>> propValue;
    QString idValue;
    QString currentElementValue;
    QString trackedUuid_;
};
