#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <optional>

// The client's persistent settings: the preference plist (read afresh from its file on every
// access, always written whole as an XML property list) with its archived copy "Quor.bin" from
// which a lost plist is restored at start; plus the user's spool folder and the school's web
// cookies. Call sites make a fresh instance each time. The user defaults are UserDefaults.
//
// "Quor.bin" is a binary property list of our own keyed-archive form:
//   { "$archiver" = "QuorKeyedArchiver"; "$version" = 1; "$top" = { "root" = <plist> } }
class GeneralModel {
public:
    GeneralModel();

    // The plist in use: the system-wide file when it exists, else the per-user
    // "quorPreference.plist" in the client folder, first copied from the bundle's default when
    // missing.
    QString getPlistfilepath();
    // The plist read afresh (none when missing or unreadable); also kept in plistDictionary.
    std::optional<QVariantMap> getPlistValue();
    // Writes the dictionary whole as an XML plist to the path.
    bool writeDatainPlist(const QString& path, const QVariantMap& dictionary);
    // Archives the plist as it stands into "Quor.bin".
    void storePlistDataToLocalDisk();
    // The dictionary archived in "Quor.bin", or none.
    std::optional<QVariantMap> getStoredDataFromDisk();
    void removeStorePlistFileFromLocalDisk();
    // Names of the job files ("ps" and "metadata") in the user's spool folder, in listing order.
    QStringList getPSfile();
    // Empties the user's spool folder.
    void deletePsFile();
    // Deletes the cookies of the stored school's domain from the web view's cookie store.
    void clearCookies();

    // Restore at start: a plist without a computer type is refilled from "Quor.bin".
    void restorePlistFromArchive();
    // Refreshes "Quor.bin" from the plist, as every writer of the plist does afterwards.
    void refreshStoredPlist();
    // One key of the plist read afresh; an invalid QVariant when missing.
    QVariant plistValue(const QString& key);
    // Reads the plist, sets the given keys, writes it whole and refreshes "Quor.bin".
    bool updatePlistValues(const QVariantMap& values);
    // Reads the plist, lets `change` change it, writes it whole to the plist's path and
    // refreshes "Quor.bin", all as one step under lockForUpdate(). False when the write failed.
    bool updatePlist(const std::function<void(QVariantMap&)>& change);
    // Held by every step of this process that reads the settings, changes them and writes them
    // back (the set-up screens, the sign-in, the restore, the archive's refresh), for the whole
    // step: two such steps on different threads would otherwise each write back the other's
    // old values, and one key set by the first would be lost for good. A thread may take it
    // again while it holds it. Reads alone need none.
    [[nodiscard]] static std::unique_lock<std::recursive_mutex> lockForUpdate();

    // "Quor.bin" in the client folder.
    static QString storedPlistFile();
    // The user name the spool folder is named after.
    static QString userName();

    // A settings file found damaged and set aside (any thread, any model): where it was and
    // where it went. takeFilesSetAside() hands over those noted since the last call.
    struct SetAside {
        QString file;
        QString aside;
    };
    static QList<SetAside> takeFilesSetAside();

    // The dictionary last archived, and the one last read by getPlistValue.
    QVariantMap archivedDictionary;
    QVariantMap plistDictionary;
};
