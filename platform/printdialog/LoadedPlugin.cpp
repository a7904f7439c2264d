/*
 * Takes ownership of bundle, module and plug-in object; members are destroyed in reverse order, so
 * the plug-in object goes before its library.
 */
#include "platform/printdialog/LoadedPlugin.h"

LoadedPlugin::LoadedPlugin(std::unique_ptr<PluginBundle> bundle, std::unique_ptr<QLibrary> library,
                           std::unique_ptr<PrintDialogPlugin> plugin)
    : bundle_(std::move(bundle)), library_(std::move(library)), plugin_(std::move(plugin)) {}
