/*
 * Finds and loads print dialog plug-ins from one folder, by default lib/quor-printdialog beside
 * the executable's bin folder. Bundle names come from a PPD's APDialogExtension entries, reduced
 * to bare names that pass validation. load() checks that the bundle and its module lie where
 * expected after links are resolved. It then loads the module, checks its interface version, and
 * has its factory create and start the plug-in object.
 */
#include "platform/printdialog/PluginFolder.h"

#include "platform/printdialog/PdeTrace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

PluginFolder::PluginFolder(QString folder) : folder_(std::move(folder)) {}

QString PluginFolder::defaultFolder() {
    // /proc/self/exe resolves to the running program on Linux; if it cannot be resolved, the
    // current directory is used instead. For example /opt/app/bin/pde-host gives
    // /opt/app/lib/quor-printdialog.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QDir bin(self.canonicalFilePath().isEmpty() ? QDir::currentPath()
                                                      : QFileInfo(self.canonicalFilePath()).path());
    return QDir::cleanPath(bin.filePath(QStringLiteral("../lib/quor-printdialog")));
}

bool PluginFolder::isValidBundleName(const QString& name) {
    // The first character cannot be '.', which rules out ".", ".." and hidden names; names have at
    // most 128 characters.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9_.-]{0,127}")));
    return pattern.match(name).hasMatch();
}

QStringList PluginFolder::bundleNamesFromPpd(ppd_file_t* ppd) {
    PDE_TRACE("PluginFolder", "bundleNamesFromPpd");
    QStringList names;
    if (!ppd) {
        return names;
    }
    for (ppd_attr_t* attr = ppdFindAttr(ppd, "APDialogExtension", nullptr); attr;
         attr = ppdFindNextAttr(ppd, "APDialogExtension", nullptr)) {
        if (!attr->value) {
            continue;
        }
        // For example "/Library/Printers/X/Duplex.plugin/" loses the trailing slash, keeps
        // "Duplex.plugin", then drops the suffix, giving "Duplex"; invalid names and repeats are
        // skipped, and PPD order is kept.
        QString name = QString::fromUtf8(attr->value).trimmed();
        while (name.endsWith(QLatin1Char('/'))) {
            name.chop(1);
        }
        name = name.section(QLatin1Char('/'), -1);
        if (name.endsWith(QLatin1String(PluginBundle::kBundleSuffix))) {
            name.chop(static_cast<int>(qstrlen(PluginBundle::kBundleSuffix)));
        }
        if (isValidBundleName(name) && !names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

std::unique_ptr<LoadedPlugin> PluginFolder::load(const QString& bundleName, QString* error) const {
    PDE_TRACE("PluginFolder", "load");
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!isValidBundleName(bundleName)) {
        why = QStringLiteral("\"%1\" is not a plug-in name").arg(bundleName);
        return nullptr;
    }
    // Empty when the folder does not exist, which fails the check below.
    const QString canonicalFolder = QFileInfo(folder_).canonicalFilePath();
    const QFileInfo bundleInfo(
        QDir(folder_).filePath(bundleName + QLatin1String(PluginBundle::kBundleSuffix)));
    // The bundle must really sit in this folder, also after links are resolved.
    if (canonicalFolder.isEmpty() || !bundleInfo.isDir() ||
        QFileInfo(bundleInfo.canonicalFilePath()).path() != canonicalFolder) {
        why = QStringLiteral("no plug-in %1 in %2").arg(bundleName, folder_);
        return nullptr;
    }
    auto bundle = PluginBundle::open(bundleInfo.canonicalFilePath(), &why);
    if (!bundle) {
        return nullptr;
    }
    const QString modulePath = bundle->executablePath();
    const QFileInfo moduleInfo(modulePath);
    // The module must be a file directly in the canonical bundle folder, even after its links are
    // resolved.
    if (modulePath.isEmpty() || !moduleInfo.isFile() ||
        QFileInfo(moduleInfo.canonicalFilePath()).path() != bundle->bundlePath()) {
        why = QStringLiteral("plug-in %1 names no module inside its bundle").arg(bundleName);
        return nullptr;
    }
    auto library = std::make_unique<QLibrary>(moduleInfo.canonicalFilePath());
    if (!library->load()) {
        why = QStringLiteral("cannot load plug-in %1: %2").arg(bundleName, library->errorString());
        return nullptr;
    }
    const auto abi = reinterpret_cast<QuorPdeAbiVersion>(library->resolve(QUOR_PDE_ABI_SYMBOL));
    const auto factory =
        reinterpret_cast<QuorPdeFactory>(library->resolve(QUOR_PDE_FACTORY_SYMBOL));
    if (!abi || !factory) {
        why = QStringLiteral("%1 is not a print dialog plug-in").arg(modulePath);
        return nullptr;
    }
    // A version mismatch is refused before the factory runs, so no object built against another
    // interface is created.
    if (abi() != kPrintDialogPluginAbiVersion) {
        why = QStringLiteral("plug-in %1 was built for interface version %2, this host has %3")
                  .arg(bundleName)
                  .arg(abi())
                  .arg(kPrintDialogPluginAbiVersion);
        return nullptr;
    }
    std::unique_ptr<PrintDialogPlugin> plugin;
    // The factory fills the pointer; a null object or a failed initWithBundle counts as not
    // started.
    factory(&plugin);
    if (!plugin || !plugin->initWithBundle(*bundle)) {
        why = QStringLiteral("plug-in %1 did not start").arg(bundleName);
        return nullptr;
    }
    return std::make_unique<LoadedPlugin>(std::move(bundle), std::move(library), std::move(plugin));
}
