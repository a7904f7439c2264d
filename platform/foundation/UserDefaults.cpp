#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Guarded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QVariantMap>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The defaults hold the encrypted stored password: the file is the user's alone (0600) and so
// is its folder (0700). The folder is made private before the file is first written, so a new
// file is never readable by others even for a moment; a file or folder an earlier version left
// open is narrowed on the next use.
void narrow(const QByteArray& path, bool folder) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || info.st_uid != ::getuid() ||
        (info.st_mode & 0077) == 0) {
        return;
    }
    if (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) {
        ::chmod(path.constData(), info.st_mode & 07700);
    }
}

void keepPrivate(const QString& fileName) {
    const QFileInfo file(fileName);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(file.absolutePath() + QStringLiteral("/.."));
        ::mkdir(folder.constData(), 0700);
    }
    narrow(folder, true);
    narrow(QFile::encodeName(file.absoluteFilePath()), false);
}

// Writes now, and narrows the file the write may just have made.
void writeThrough(QSettings& settings) {
    settings.sync();
    keepPrivate(settings.fileName());
}

template <typename F> auto withSettings(F&& f) {
    QSettings settings(QStringLiteral("Quor"), QStringLiteral("quor-duzidudi"));
    keepPrivate(settings.fileName());
    return f(settings);
}

// Keys whose values are secrets in the clear: the password typed in the login window, the
// decrypted stored password, the sign-on page's session value and the service's access token.
const QSet<QString>& memoryOnlyKeys() {
    static const QSet<QString> keys{QStringLiteral("passWord"), QStringLiteral("password"),
                                    QStringLiteral("getPassword"),
                                    QStringLiteral("client_auth_token")};
    return keys;
}

Guarded<QVariantMap>& memoryValues() {
    static Guarded<QVariantMap> values;
    return values;
}

} // namespace

bool UserDefaults::isKeptInMemory(const QString& key) {
    return memoryOnlyKeys().contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) {
    if (isKeptInMemory(key)) {
        return memoryValues().get().value(key, fallback);
    }
    return withSettings([&](QSettings& s) { return s.value(key, fallback); });
}

QString UserDefaults::string(const QString& key) {
    return value(key).toString();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return;
    }
    if (isKeptInMemory(key)) {
        memoryValues().update([&](QVariantMap& values) { values.insert(key, value); });
        // A value an earlier version left on disk goes.
        withSettings([&](QSettings& s) {
            s.remove(key);
            writeThrough(s);
        });
        return;
    }
    withSettings([&](QSettings& s) {
        s.setValue(key, value);
        writeThrough(s);
    });
}

void UserDefaults::remove(const QString& key) {
    if (isKeptInMemory(key)) {
        memoryValues().update([&](QVariantMap& values) { values.remove(key); });
    }
    withSettings([&](QSettings& s) {
        s.remove(key);
        writeThrough(s);
    });
}

bool UserDefaults::contains(const QString& key) {
    if (isKeptInMemory(key)) {
        return memoryValues().get().contains(key);
    }
    return withSettings([&](QSettings& s) { return s.contains(key); });
}

void UserDefaults::synchronize() {
    withSettings([](QSettings& s) { writeThrough(s); });
}

QString UserDefaults::fileName() {
    return withSettings([](QSettings& s) { return s.fileName(); });
}

void UserDefaults::resetMemoryValuesForTesting() {
    memoryValues().set(QVariantMap());
}
