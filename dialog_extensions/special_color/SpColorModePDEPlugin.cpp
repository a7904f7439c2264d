/*
 * Exposes the special-colour panel to the print dialog host, and only for the print dialog pane
 * type.
 */
#include "dialog_extensions/special_color/SpColorModePDEPlugin.h"

#include "dialog_extensions/special_color/SpColorModePDE.h"
#include "platform/printdialog/PdeTrace.h"

bool SpColorModePDEPlugin::initWithBundle(const PluginBundle&) {
    PDE_TRACE("SpColorModePDEPlugin", "initWithBundle");
    return true;
}

std::optional<PrintDialogPanelList>
SpColorModePDEPlugin::PDEPanelsForType(const QString& paneType, PDEPluginCallback* hostInfo) {
    PDE_TRACE("SpColorModePDEPlugin", "PDEPanelsForType");
    PrintDialogPanelList panels;
    // Any other pane type gets an empty list, meaning no panels here, rather than no answer.
    if (paneType != QLatin1String(kPrintDialogPaneType)) {
        return panels;
    }
    auto panel = SpColorModePDE::initWithCallback(hostInfo);
    // A panel that cannot be created makes the whole answer empty (nullopt), not an empty list.
    if (!panel) {
        return std::nullopt;
    }
    panels.push_back(std::move(panel));
    return panels;
}

QUOR_PDE_EXPORT_PLUGIN(SpColorModePDEPlugin)
