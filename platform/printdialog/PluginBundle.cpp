/*
 * Reads a plug-in bundle folder: the string entries of Info.plist go into a map, then a language
 * folder is chosen from the system's UI languages and its strings table is loaded. Text, resource
 * and picture lookups resolve against the bundle path and that language, falling back to the plain
 * Resources folder or to the caller's default. localization() copies a bundle and reloads its
 * strings for a different language.
 */
#include "platform/printdialog/PluginBundle.h"

#include "platform/printdialog/PdeTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <dlfcn.h>
#include <plist/plist.h>

namespace {

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct FreeDeleter {
    void operator()(char* p) const { free(p); }
};

// Keeps only top-level string entries; numbers, arrays and nested dictionaries are skipped. A
// parse failure leaves raw null, which the dictionary check rejects.
bool readInfo(const QString& path, QMap<QString, QString>* info, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    plist_t raw = nullptr;
    plist_from_xml(data.constData(), static_cast<uint32_t>(data.size()), &raw);
    PlistPtr root(raw);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        *error = QStringLiteral("%1 is not a property list dictionary").arg(path);
        return false;
    }
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root.get(), &it);
    std::unique_ptr<void, void (*)(void*)> iter(it, free);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        // A null key marks the end of the dictionary; each key and string value comes back as a
        // malloc'd copy that is freed here.
        plist_dict_next_item(root.get(), it, &rawKey, &value);
        std::unique_ptr<char, FreeDeleter> key(rawKey);
        if (!key) {
            break;
        }
        if (plist_get_node_type(value) == PLIST_STRING) {
            char* rawText = nullptr;
            plist_get_string_val(value, &rawText);
            std::unique_ptr<char, FreeDeleter> text(rawText);
            info->insert(QString::fromUtf8(key.get()), QString::fromUtf8(text.get()));
        }
    }
    return true;
}

} // namespace

std::unique_ptr<PluginBundle> PluginBundle::open(const QString& bundlePath, QString* error) {
    PDE_TRACE("PluginBundle", "open");
    QString ignored;
    QString& why = error ? *error : ignored;
    const QFileInfo folder(bundlePath);
    if (!folder.isDir()) {
        why = QStringLiteral("%1 is not a bundle folder").arg(bundlePath);
        return nullptr;
    }
    auto bundle = std::make_unique<PluginBundle>();
    bundle->bundlePath_ = folder.absoluteFilePath();
    if (!readInfo(QDir(bundle->bundlePath_).filePath(QStringLiteral("Info.plist")), &bundle->info_,
                  &why)) {
        return nullptr;
    }
    bundle->chooseLanguage();
    return bundle;
}

std::unique_ptr<PluginBundle> PluginBundle::forModuleContaining(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) {
        return nullptr;
    }
    const QFileInfo module(QString::fromLocal8Bit(info.dli_fname));
    // canonicalPath is the module file's folder with links resolved, which is the bundle folder
    // when the module sits directly inside it; dladdr returns 0 for an address in no loaded
    // module.
    return open(module.canonicalPath(), nullptr);
}

QString PluginBundle::name() const {
    QString base = QFileInfo(bundlePath_).fileName();
    if (base.endsWith(QLatin1String(kBundleSuffix))) {
        // For example "/lib/Duplex.plugin" gives "Duplex".
        base.chop(static_cast<int>(qstrlen(kBundleSuffix)));
    }
    return base;
}

QString PluginBundle::infoValue(const QString& key) const {
    return info_.value(key);
}

QString PluginBundle::executablePath() const {
    const QString file = infoValue(QStringLiteral("CFBundleExecutable"));
    // Rejecting slashes, "." and ".." keeps the module path directly inside the bundle folder.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file == QLatin1String("..") ||
        file == QLatin1String(".")) {
        return {};
    }
    return QDir(bundlePath_).filePath(file);
}

void PluginBundle::chooseLanguage() {
    const QDir resources(QDir(bundlePath_).filePath(QStringLiteral("Resources")));
    QStringList wanted;
    for (const QString& lang : QLocale::system().uiLanguages()) {
        QString underscored = lang;
        underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
        // Each UI language is tried as given, with underscores, and as its base: "pt-BR" adds
        // "pt-BR", "pt_BR", "pt". The first existing ".lproj" wins; if none exists, language_
        // stays empty and no strings are loaded.
        wanted << lang << underscored << lang.section(QLatin1Char('-'), 0, 0);
    }
    wanted << QStringLiteral("en") << QStringLiteral("Base");
    for (const QString& lang : wanted) {
        if (resources.exists(lang + QStringLiteral(".lproj"))) {
            language_ = lang;
            break;
        }
    }
    loadStrings();
}

std::unique_ptr<PluginBundle> PluginBundle::localization(const QString& language) const {
    const QDir resources(QDir(bundlePath_).filePath(QStringLiteral("Resources")));
    if (language.isEmpty() || language.contains(QLatin1Char('/')) ||
        !resources.exists(language + QStringLiteral(".lproj"))) {
        return nullptr;
    }
    auto bundle = std::make_unique<PluginBundle>(*this);
    bundle->language_ = language;
    // The copy keeps the path and Info entries; the old table is dropped, so a language without a
    // strings file gives defaults instead of the previous language's texts.
    bundle->strings_.reset();
    bundle->loadStrings();
    return bundle;
}

void PluginBundle::loadStrings() {
    if (language_.isEmpty()) {
        return;
    }
    const QDir resources(QDir(bundlePath_).filePath(QStringLiteral("Resources")));
    const QString stringsPath =
        resources.filePath(language_ + QStringLiteral(".lproj/Localizable.strings"));
    if (!QFileInfo::exists(stringsPath)) {
        return;
    }
    QString error;
    strings_ = StringsTable::load(stringsPath, &error);
    if (!strings_) {
        // An unreadable file leaves strings_ empty, so localizedString returns the defaults.
        qWarning().noquote() << "PluginBundle:: chooseLanguage: unreadable strings" << stringsPath
                             << error;
    }
}

QString PluginBundle::localizedString(const QString& key, const QString& defaultValue) const {
    if (strings_) {
        if (const auto value = strings_->value(key)) {
            return *value;
        }
    }
    return defaultValue;
}

QString PluginBundle::resourcePath(const QString& fileName) const {
    // A slash would let the name reach outside Resources, so such names get no path.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/'))) {
        return {};
    }
    const QDir resources(QDir(bundlePath_).filePath(QStringLiteral("Resources")));
    if (!language_.isEmpty()) {
        const QString localized =
            resources.filePath(language_ + QStringLiteral(".lproj/") + fileName);
        if (QFileInfo(localized).isFile()) {
            return localized;
        }
    }
    const QString plain = resources.filePath(fileName);
    return QFileInfo(plain).isFile() ? plain : QString();
}

QString PluginBundle::imagePath(const QString& name) const {
    // The first extension that has a file wins, so a ".png" hides a ".svg" of the same name.
    for (const char* ext : {".png", ".svg"}) {
        const QString path = resourcePath(name + QLatin1String(ext));
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

QPixmap PluginBundle::picture(const QString& name) const {
    if (name.isEmpty()) {
        return {};
    }
    QPixmap pixmap;
    // The @2x drawing is tried only with an application whose screen ratio exceeds 1. Marking it
    // with ratio 2 makes it draw at half its pixel size, and a failed load falls back to the plain
    // picture.
    if (qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0) {
        const QString dense = resourcePath(name + QStringLiteral("@2x.png"));
        if (!dense.isEmpty() && pixmap.load(dense)) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    const QString path = imagePath(name);
    if (path.isEmpty() || !pixmap.load(path)) {
        return {};
    }
    return pixmap;
}
