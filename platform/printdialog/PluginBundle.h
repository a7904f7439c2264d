#pragma once

#include "platform/printdialog/StringsTable.h"

#include <QMap>
#include <QPixmap>
#include <QString>
#include <memory>
#include <optional>

// A plug-in bundle on disk: a folder "<Name>.plugin" holding "Info.plist" (identifier, version
// texts, the module's file name), the module itself and "Resources/" with one "<lang>.lproj"
// folder per language ("Localizable.strings") and the pictures. Everything is found relative to
// the bundle folder.
class PluginBundle {
public:
    static constexpr const char* kBundleSuffix = ".plugin";

    // Reads the bundle at the folder; no value (and the reason) when it is not a bundle.
    static std::unique_ptr<PluginBundle> open(const QString& bundlePath, QString* error);
    // The bundle whose module holds the given address (code or data of that module).
    static std::unique_ptr<PluginBundle> forModuleContaining(const void* address);

    QString bundlePath() const { return bundlePath_; }
    // The folder name without ".plugin".
    QString name() const;
    // A text entry of Info.plist, or the empty text.
    QString infoValue(const QString& key) const;
    QString identifier() const { return infoValue(QStringLiteral("CFBundleIdentifier")); }
    QString shortVersion() const { return infoValue(QStringLiteral("CFBundleShortVersionString")); }
    // The module file named by CFBundleExecutable, inside the bundle; empty when the entry is
    // missing or is not a plain file name.
    QString executablePath() const;

    // The translation of the key in the chosen language's "Localizable.strings", or the default.
    QString localizedString(const QString& key, const QString& defaultValue) const;
    // The same bundle with its texts and localized resources from one language folder
    // ("pt-BR"); null when the bundle has no such folder.
    std::unique_ptr<PluginBundle> localization(const QString& language) const;
    // The language folder in use ("en"), or empty when the bundle has none.
    QString language() const { return language_; }
    // A resource file: first in the language folder, then in "Resources/" itself; empty when
    // neither has it.
    QString resourcePath(const QString& fileName) const;
    // A picture by name (".png", then ".svg").
    QString imagePath(const QString& name) const;
    // The picture itself (null when the bundle has none); on a dense screen the drawing at
    // twice the size ("<name>@2x.png") where the bundle has one.
    QPixmap picture(const QString& name) const;

    // An empty bundle; open() and forModuleContaining() are the ways to get a real one.
    PluginBundle() = default;

private:
    void chooseLanguage();
    void loadStrings();

    QString bundlePath_;
    QMap<QString, QString> info_;
    QString language_;
    std::optional<StringsTable> strings_;
};
