/*
 * Loads the bundle's config.properties and LOCA.xml into the shared BundleConfig, recording each
 * stage as a tracking row. readConfig() reads the properties file and, when it could be read,
 * first runs readLocaxml(). That unwraps the XML text and hands it to parse(), whose callbacks
 * startElement, characters and endElement set the location members. It then splits the properties
 * lines into propValue, and storeConfigValue() copies the listed keys into BundleConfig. Each file
 * is skipped when one of its values is already non-null in BundleConfig.
 */
#include "client/store/QuorReadConfig.h"

#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/store/TrackingRecorder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <QFile>
#include <QStringList>

#include <array>
#include <utility>

namespace {

// Maps each properties key to the BundleConfig member it fills. storeConfigValue sets all 18,
// giving a null string to any key absent from the file.
const std::array<std::pair<const char*, Guarded<QString> BundleConfig::*>, 18> kPropertyKeys{{
    {"extsInParameter", &BundleConfig::extsInParameter},
    {"username", &BundleConfig::username},
    {"networkUser", &BundleConfig::networkUser},
    {"showShibboleth", &BundleConfig::showShibboleth},
    {"maxTriesForUploading", &BundleConfig::maxTriesForUploading},
    {"passwordLabel", &BundleConfig::passwordLabel},
    {"locaFilePath", &BundleConfig::locaFilePath},
    {"alwaysDeleteFiles", &BundleConfig::alwaysDeleteFiles},
    {"configFilesDir", &BundleConfig::configFilesDir},
    {"allowGuestLogin", &BundleConfig::allowGuestLogin},
    {"pathToKey", &BundleConfig::pathToKey},
    {"propertiesFilePath", &BundleConfig::propertiesFilePath},
    {"usernameLabel", &BundleConfig::usernameLabel},
    {"defaultShibbUrl", &BundleConfig::defaultShibbUrl},
    {"allowedDocs", &BundleConfig::allowedDocs},
    {"shibbolethLoginLabel", &BundleConfig::shibbolethLoginLabel},
    {"uploadFilesDir", &BundleConfig::uploadFilesDir},
    {"timeDelayForRetriesInSec", &BundleConfig::timeDelayForRetriesInSec},
}};

// The element ids LOCA.xml may carry and the member each one fills; startElement ignores every
// other id.
const std::array<std::pair<const char*, Guarded<QString> BundleConfig::*>, 5> kLocationIds{{
    {"MothershipIP", &BundleConfig::MothershipIP},
    {"PCType", &BundleConfig::PCType},
    {"Environment", &BundleConfig::Environment},
    {"LocationID", &BundleConfig::LocationID},
    {"SubLocationID", &BundleConfig::SubLocationID},
}};

// A linear lookup that gives null for an unknown or empty id, which is how endElement tells
// whether an id is pending.
Guarded<QString> BundleConfig::*locationMember(const QString& id) {
    for (const auto& [name, member] : kLocationIds) {
        if (id == QLatin1String(name)) {
            return member;
        }
    }
    return nullptr;
}

// Unlike QString::trimmed, strips only spaces and tabs: " \tb \t" gives "b", but a carriage return
// left at the end of a CRLF line stays.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace

QuorReadConfig::QuorReadConfig() {
    Logger::log(QStringLiteral("QuorReadConfig:: initWithNibName: starts"));
}

// With no tracked uuid, the row carries the current job's file id and uuid; with one, it carries
// file id 0 and that uuid.
void QuorReadConfig::track(const QString& state, const QString& word) {
    TrackingRecorder::create()->insertFileTrackingEntry(
        trackedUuid_.isNull() ? AuthReply::shared().fileId.load() : 0, state, word,
        trackedUuid_.isNull() ? CurrentJob::shared().currentUuid.get() : trackedUuid_,
        QStringLiteral("1"));
}

QMap<QString, QString> QuorReadConfig::parseProperties(const QStringList& lines) {
    QMap<QString, QString> values;
    for (const QString& line : lines) {
        // The scanner skips leading white space, takes everything up to the first "=" as the
        // key and the rest of the line as the value.
        qsizetype pos = 0;
        while (pos < line.size() && line[pos].isSpace()) {
            ++pos;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='), pos);
        QString key;
        QString value;
        // For example, "  host = a=b " gives key "host" and value "a=b". A line without "="
        // becomes a key with an empty value. Blank lines and lines like "=x" are dropped, and "#"
        // has no special meaning.
        if (equals < 0) {
            key = line.mid(pos);
        } else {
            key = line.mid(pos, equals - pos);
            value = line.mid(equals + 1);
        }
        key = trimSpacesAndTabs(key);
        if (key.isEmpty()) {
            continue;
        }
        // QMap::insert replaces, so the last line with a given key wins.
        values.insert(key, trimSpacesAndTabs(value));
    }
    return values;
}

void QuorReadConfig::readConfig() {
    ScopedTrace trace("QuorReadConfig", "readConfig");
    const QString path =
        Bundle::main().pathForResource(QStringLiteral("config"), QStringLiteral("properties"));
    // Here only the failure row and the log are written, and BundleConfig stays as it was.
    if (path.isNull()) {
        track(QStringLiteral("FAILED"), QStringLiteral("PROPERTY_FILE_NOT_EXIST"));
        Logger::log(QStringLiteral("Unable to Read files from bundle"));
        return;
    }
    track(QStringLiteral("PROCESSING"), QStringLiteral("PROPERTY_FILE_EXIST"));
    // A non-null extsInParameter means the values are already set; this return also skips
    // LOCA.xml.
    if (!BundleConfig::shared().extsInParameter.get().isNull()) {
        Logger::log(QStringLiteral("Values are in Global"));
        return;
    }

    QFile file(path);
    // lines stays empty when the file cannot be opened, yet that case still reaches
    // storeConfigValue below.
    std::optional<QStringList> lines;
    if (file.open(QIODevice::ReadOnly)) {
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    if (!lines) {
        track(QStringLiteral("FAILED"), QStringLiteral("PROPERTY_FILE_READ_FAILED"));
    } else {
        track(QStringLiteral("PROCESSING"), QStringLiteral("PROPERTY_FILE_CAN_READ"));
        readLocaxml();
    }
    // Written whatever happened above, even when LOCA.xml was not read.
    track(QStringLiteral("PROCESSING"), QStringLiteral("LOCAL_CONFIG_CAN_READ"));

    // With no lines, parseProperties returns an empty map. propValue is then set, and
    // storeConfigValue clears all 18 members to null strings.
    propValue = parseProperties(lines.value_or(QStringList()));
    const QString stored = storeConfigValue();
    if (stored.isEmpty()) {
        Logger::log(QStringLiteral("Unable to store the session Value"));
    } else {
        Logger::log(QStringLiteral("Stored the session Value %1 ").arg(stored));
    }
}

QString QuorReadConfig::storeConfigValue() {
    // Unset only until readConfig has assigned it; in that case nothing is changed.
    if (!propValue) {
        return QString();
    }
    BundleConfig& config = BundleConfig::shared();
    for (const auto& [key, member] : kPropertyKeys) {
        const auto found = propValue->constFind(QLatin1String(key));
        (config.*member).set(found == propValue->constEnd() ? QString() : *found);
    }
    return QStringLiteral("isValid");
}

void QuorReadConfig::readLocaxml() {
    const QString path =
        Bundle::main().pathForResource(QStringLiteral("LOCA"), QStringLiteral("xml"));
    if (path.isNull()) {
        track(QStringLiteral("FAILED"), QStringLiteral("LOCAL_CONFIG_FILE_NOT_EXIST"));
        Logger::log(QStringLiteral("Unable to read files from bundle"));
        return;
    }
    track(QStringLiteral("PROCESSING"), QStringLiteral("LOCAL_CONFIG_FILE_EXIST"));
    // A non-null MothershipIP means the location values are already set, so the file is not parsed
    // again.
    if (!BundleConfig::shared().MothershipIP.get().isNull()) {
        Logger::log(QStringLiteral("Values are stored in Global"));
        return;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::log(QStringLiteral("Parser Error ::: >>> ::: %1").arg(file.errorString()));
        return;
    }
    // The configuration may come as escaped XML inside a SOAP body; unwrapping it this way
    // lets it be read like the plain file.
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QStringLiteral("<soap:envelope>"));
    text.remove(QStringLiteral("<soapenv:Body>"));
    text.remove(QStringLiteral("<?xml version='1.0' encoding='utf-8'?>"));
    // Once the wrapper tags are gone, unescaping turns the inner configuration into elements the
    // parser sees: "&lt;Name&gt;" becomes "<Name>". "&amp;" is left as it is.
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));

    // Clearing both keeps an id or text left from an earlier parse from being applied to this
    // one's first element end.
    idValue = QString();
    currentElementValue = QString();
    parse(text.toUtf8());
}

void QuorReadConfig::startElement(const QString& name, const QMap<QString, QString>& attributes) {
    const auto id = attributes.constFind(QStringLiteral("id"));
    // Only a known id is remembered, so an element with some other id leaves a pending one in
    // place.
    if (id != attributes.constEnd() && locationMember(*id) != nullptr) {
        idValue = *id;
    }
}

void QuorReadConfig::characters(const QString& text) {
    // Replaces rather than appends, so endElement uses the latest text delivered.
    currentElementValue = text;
}

void QuorReadConfig::endElement(const QString& name) {
    BundleConfig& config = BundleConfig::shared();
    // Any element named Name sets BundleConfig::Name, whatever its id.
    if (name == QLatin1String("Name")) {
        config.Name.set(currentElementValue);
    }
    // The text goes to the member of the last known id, at the first element end after it: <item
    // id="PCType">X</item> sets PCType to "X". The id is then cleared, so later ends set nothing.
    if (const auto member = locationMember(idValue)) {
        (config.*member).set(currentElementValue);
        idValue = QString();
    }
}

void QuorReadConfig::parseError(const QString& message) {
    // Only logged; values set before the error stay in BundleConfig.
    Logger::log(QStringLiteral("Parser Error ::: >>> ::: %1").arg(message));
}
