#pragma once

#include "platform/printdialog/PluginBundle.h"
#include "platform/printdialog/PrintDialogPlugin.h"

#include <QLibrary>
#include <memory>

// A plug-in module loaded from its bundle, with its principal object. The module stays mapped
// for the rest of the process: panels and their widgets made by it may outlive this object
// only by moments during shutdown, and unmapping code that Qt may still call is not worth it.
class LoadedPlugin {
public:
    LoadedPlugin(std::unique_ptr<PluginBundle> bundle, std::unique_ptr<QLibrary> library,
                 std::unique_ptr<PrintDialogPlugin> plugin);

    const PluginBundle& bundle() const { return *bundle_; }
    PrintDialogPlugin& plugin() const { return *plugin_; }

private:
    std::unique_ptr<PluginBundle> bundle_;
    std::unique_ptr<QLibrary> library_;
    std::unique_ptr<PrintDialogPlugin> plugin_;
};
