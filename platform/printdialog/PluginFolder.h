#pragma once

#include "platform/printdialog/LoadedPlugin.h"

#include <QString>
#include <QStringList>
#include <cups/ppd.h>
#include <memory>

// The host's own plug-in folder. Plug-ins are loaded only from here and only by bundle name; a
// PPD may name a plug-in, but only the bundle name is taken from it, never its path.
class PluginFolder {
public:
    // The folder holding "<Name>.plugin" bundles.
    explicit PluginFolder(QString folder);
    // "../lib/quor-printdialog" beside the running program.
    static QString defaultFolder();

    QString folder() const { return folder_; }

    // Letters, digits, "_", "-" and "." (not first), at most 128 characters.
    static bool isValidBundleName(const QString& name);
    // The bundle names of the PPD's "APDialogExtension" entries, in PPD order, without
    // duplicates; an entry whose name is not a valid bundle name is left out.
    static QStringList bundleNamesFromPpd(ppd_file_t* ppd);

    // Loads "<folder>/<name>.plugin"; null and the reason when it is missing, is not a bundle of
    // this folder, or its module is not a plug-in of this host.
    std::unique_ptr<LoadedPlugin> load(const QString& bundleName, QString* error) const;

private:
    QString folder_;
};
