#include "client/store/GeneralModel.h"

#include "client/state/BundleConfig.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/HttpCookieStorage.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kClass = "GeneralModel";
const QString kArchiver = QStringLiteral("QuorKeyedArchiver");
constexpr int kArchiveVersion = 1;

// The keys a restore copies from the archive, in this order.
const char* const kRestoredKeys[] = {
    "schoolNameSession",   "schoolCodeSession",      "pcTypeSession",         "schoolTypeSession",
    "schoolDomainSession", "schoolUserLabelSession", "schoolPwdLabelSession", "LabUserType",
    "enableGuestSession",  "schoolShibUrlSession",   "TimeoutSession",        "LabTimeout",
    "printPromptSession",
};

QString perUserPlist() {
    return Folders::clientFolder() + QStringLiteral("/quorPreference.plist");
}

// Copies the bundle's default plist to the per-user place when that file is missing; a
// failed copy leaves it missing.
void ensurePerUserPlist() {
    const QString path = perUserPlist();
    if (QFileInfo::exists(path)) {
        return;
    }
    // A set-up screen replacing the file with the default holds the lock meanwhile: the file
    // missing then is not missing for good.
    const auto lock = GeneralModel::lockForUpdate();
    if (QFileInfo::exists(path)) {
        return;
    }
    const QString source =
        Bundle::main().pathForResource(QStringLiteral("quorPreference"), QStringLiteral("plist"));
    if (source.isNull()) {
        return;
    }
    QDir().mkpath(Folders::clientFolder());
    if (QFile::copy(source, path)) {
        // An installed default is read-only; the user's copy is theirs to write.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
}

// Written beside the file and put in its place whole: the settings are read on other threads
// (the poll's, the store's, the pipeline's), and a reader that met a file half written would set
// it aside as damaged and go on with the defaults. A folder that takes no new file (a
// system-wide settings file the user may write in a folder they may not) is written in place.
bool writeData(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The files set aside since the start-up's report took the last ones.
Guarded<QList<GeneralModel::SetAside>>& filesSetAside() {
    static Guarded<QList<GeneralModel::SetAside>> files;
    return files;
}

// A settings file as a dictionary-or-anything value. One that does not parse or breaks the
// limits of a property list (too large, too deep, objects referred to too often) is set aside
// as "<name>.damaged", where its folder allows, so that the defaults take its place; it would
// otherwise stall or crash every start. Either way the reason is logged.
QVariant readSettingsFile(const QString& path, bool* setAside = nullptr) {
    if (setAside != nullptr) {
        *setAside = false;
    }
    // Read first and asked about after: a question before the read races the writers that
    // replace the file on other threads.
    QString error;
    QVariant value = PropertyList::readFile(path, &error);
    if (error.isEmpty() && !value.isValid()) {
        // Missing now may be missing only while a step of this process puts the file back (a
        // set-up screen replaces the plist with the bundle's default): such a step holds the
        // lock, so the file is asked for once more after it.
        const auto lock = GeneralModel::lockForUpdate();
        value = PropertyList::readFile(path, &error);
    }
    if (error.isEmpty()) {
        return value;
    }
    const QFileInfo info(path);
    // Only a regular file can be damaged; anything else in its place (a folder) is left where
    // it stands and read as missing, so that writing there fails and is reported.
    if (!info.isFile() || !info.isReadable()) {
        return {};
    }
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    if (setAside != nullptr) {
        *setAside = moved;
    }
    if (moved) {
        filesSetAside().update([&](QList<GeneralModel::SetAside>& files) {
            files.append({path, aside});
        });
    }
    Logger::log(QStringLiteral("GeneralModel:: settings file %1 is damaged (%2); %3")
                    .arg(path, error,
                         moved ? QStringLiteral("set aside as %1, defaults used").arg(aside)
                               : QStringLiteral("read as missing")));
    return {};
}

} // namespace

GeneralModel::GeneralModel() = default;

QList<GeneralModel::SetAside> GeneralModel::takeFilesSetAside() {
    return filesSetAside().update(
        [](QList<SetAside>& files) { return std::exchange(files, QList<SetAside>()); });
}

QString GeneralModel::getPlistfilepath() {
    ScopedTrace trace(kClass, "getPlistfilepath");
    const QString systemWide = Folders::systemPreferencePlist();
    if (QFileInfo::exists(systemWide)) {
        return systemWide;
    }
    ensurePerUserPlist();
    return perUserPlist();
}

std::optional<QVariantMap> GeneralModel::getPlistValue() {
    ScopedTrace trace(kClass, "getPlistValue");
    const QString path = getPlistfilepath();
    bool setAside = false;
    QVariant plist = readSettingsFile(path, &setAside);
    if (setAside && path == perUserPlist()) {
        // The bundle's default takes the damaged file's place.
        ensurePerUserPlist();
        plist = readSettingsFile(path);
    }
    if (plist.typeId() != QMetaType::QVariantMap) {
        plistDictionary = QVariantMap();
        return std::nullopt;
    }
    plistDictionary = plist.toMap();
    return plistDictionary;
}

bool GeneralModel::writeDatainPlist(const QString& path, const QVariantMap& dictionary) {
    ScopedTrace trace(kClass, "writeDatainPlist");
    const auto lock = lockForUpdate();
    const QByteArray data = PropertyList::toData(dictionary, PropertyList::Format::Xml);
    if (data.isEmpty()) {
        return false;
    }
    if (writeData(path, data)) {
        return true;
    }
    if (BundleConfig::shared().PCType.get() != QLatin1String("STUDENT")) {
        return false;
    }
    ensurePerUserPlist();
    return writeData(path, data);
}

std::unique_lock<std::recursive_mutex> GeneralModel::lockForUpdate() {
    static std::recursive_mutex updating;
    return std::unique_lock<std::recursive_mutex>(updating);
}

void GeneralModel::storePlistDataToLocalDisk() {
    ScopedTrace trace(kClass, "storePlistDataToLocalDisk");
    const auto lock = lockForUpdate();
    const std::optional<QVariantMap> plist = getPlistValue();
    if (!plist) {
        return;
    }
    archivedDictionary = *plist;
    const QVariantMap archive{
        {QStringLiteral("$archiver"), kArchiver},
        {QStringLiteral("$version"), kArchiveVersion},
        {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), *plist}}},
    };
    QDir().mkpath(Folders::clientFolder());
    PropertyList::writeFile(storedPlistFile(), archive, PropertyList::Format::Binary);
}

std::optional<QVariantMap> GeneralModel::getStoredDataFromDisk() {
    ScopedTrace trace(kClass, "getStoredDataFromDisk");
    const QVariantMap archive = readSettingsFile(storedPlistFile()).toMap();
    if (archive.value(QStringLiteral("$archiver")).toString() != kArchiver) {
        return std::nullopt;
    }
    const QVariant root =
        archive.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root"));
    if (root.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return root.toMap();
}

void GeneralModel::removeStorePlistFileFromLocalDisk() {
    ScopedTrace trace(kClass, "removeStorePlistFileFromLocalDisk");
    const auto lock = lockForUpdate();
    QFile::remove(storedPlistFile());
}

QString GeneralModel::userName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QStringList GeneralModel::getPSfile() {
    ScopedTrace trace(kClass, "getPSfile");
    const QString folder = Folders::spoolFolder(userName());
    Logger::log(QStringLiteral("path of PS %1").arg(folder));
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList jobs;
    for (const QString& name : entries) {
        const QString extension = QFileInfo(name).suffix();
        if (extension == QLatin1String("ps") || extension == QLatin1String("metadata")) {
            jobs << name;
        }
    }
    return jobs;
}

void GeneralModel::deletePsFile() {
    ScopedTrace trace(kClass, "deletePsFile");
    const QString folder = Folders::spoolFolder(userName());
    const QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : entries) {
        std::error_code error;
        // Links are removed, never followed.
        std::filesystem::remove_all(
            QFile::encodeName(folder + QLatin1Char('/') + name).toStdString(), error);
        if (error) {
            Logger::log(QStringLiteral("Failed to remove the PS file, Error - %1")
                            .arg(QString::fromStdString(error.message())));
        } else {
            Logger::log(QStringLiteral("PS file removed successfully"));
        }
    }
}

void GeneralModel::clearCookies() {
    ScopedTrace trace(kClass, "clearCookies");
    const QString domain = plistValue(QStringLiteral("schoolDomainSession")).toString();
    if (domain.isEmpty()) {
        return;
    }
    // Schools give their domain with or without its "@"; only that "@" goes.
    const QString name = domain.startsWith(QLatin1Char('@')) ? domain.mid(1) : domain;
    HttpCookieStorage& storage = HttpCookieStorage::shared();
    for (const QNetworkCookie& cookie : storage.cookies()) {
        if (cookie.domain().contains(name)) {
            storage.deleteCookie(cookie);
            // The cookie's value is a sign-on session: it is named, never written out.
            Logger::log(QStringLiteral("cookie deleted:%1 domain=%2 path=%3")
                            .arg(QString::fromUtf8(cookie.name()), cookie.domain(), cookie.path()));
        }
    }
}

void GeneralModel::restorePlistFromArchive() {
    ScopedTrace trace(kClass, "restorePlistFromArchive");
    const auto lock = lockForUpdate();
    const std::optional<QVariantMap> plist = getPlistValue();
    if (plist && !plist->value(QStringLiteral("pcTypeSession")).toString().isEmpty()) {
        return;
    }
    const std::optional<QVariantMap> archive = getStoredDataFromDisk();
    if (!archive) {
        return;
    }
    archivedDictionary = *archive;
    const QString type = archive->value(QStringLiteral("pcTypeSession")).toString();
    bool written = false;
    if (type == QLatin1String("STUDENT") || type == QLatin1String("LABUSER")) {
        QVariantMap restored = getPlistValue().value_or(QVariantMap());
        for (const char* key : kRestoredKeys) {
            const auto found = archive->constFind(QLatin1String(key));
            if (found != archive->constEnd()) {
                restored.insert(QLatin1String(key), *found);
            }
        }
        if (type == QLatin1String("STUDENT")) {
            const QString user = archive->value(QStringLiteral("UserNameVal")).toString();
            if (!user.isEmpty()) {
                UserDefaults::setValue(QStringLiteral("usernameSession"), user);
                UserDefaults::setValue(QStringLiteral("displaynameSession"), user);
            }
            const QString password = archive->value(QStringLiteral("PasswordVal")).toString();
            if (!password.isEmpty()) {
                UserDefaults::setValue(QStringLiteral("passwordSession"), password);
            }
        }
        written = writeDatainPlist(getPlistfilepath(), restored);
    }
    removeStorePlistFileFromLocalDisk();
    if (written) {
        storePlistDataToLocalDisk();
    }
}

void GeneralModel::refreshStoredPlist() {
    ScopedTrace trace(kClass, "refreshStoredPlist");
    const auto lock = lockForUpdate();
    // Replaced whole, not removed and written again: a reader meanwhile finds the old copy or
    // the new one, never none.
    if (!getPlistValue()) {
        removeStorePlistFileFromLocalDisk();
        return;
    }
    storePlistDataToLocalDisk();
}

QVariant GeneralModel::plistValue(const QString& key) {
    const std::optional<QVariantMap> plist = getPlistValue();
    return plist ? plist->value(key) : QVariant();
}

bool GeneralModel::updatePlistValues(const QVariantMap& values) {
    ScopedTrace trace(kClass, "updatePlistValues");
    return updatePlist([&values](QVariantMap& plist) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            plist.insert(it.key(), it.value());
        }
    });
}

bool GeneralModel::updatePlist(const std::function<void(QVariantMap&)>& change) {
    const auto lock = lockForUpdate();
    QVariantMap plist = getPlistValue().value_or(QVariantMap());
    change(plist);
    const bool written = writeDatainPlist(getPlistfilepath(), plist);
    refreshStoredPlist();
    return written;
}

QString GeneralModel::storedPlistFile() {
    return Folders::clientFolder() + QStringLiteral("/Quor.bin");
}
