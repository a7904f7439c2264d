/*
 * Gives the print dialog the colour-mode panel: setup always succeeds, and only the print-dialog
 * pane type gets a panel.
 */
#include "dialog_extensions/color_mode/ColorModePDEPlugin.h"

#include "dialog_extensions/color_mode/ColorModePDE.h"
#include "platform/printdialog/PdeTrace.h"

bool ColorModePDEPlugin::initWithBundle(const PluginBundle&) {
    PDE_TRACE("ColorModePDEPlugin", "initWithBundle");
    return true;
}

std::optional<PrintDialogPanelList>
ColorModePDEPlugin::PDEPanelsForType(const QString& paneType, PDEPluginCallback* hostInfo) {
    PDE_TRACE("ColorModePDEPlugin", "PDEPanelsForType");
    PrintDialogPanelList panels;
    if (paneType != QLatin1String(kPrintDialogPaneType)) {
        return panels;
    }
    auto panel = ColorModePDE::initWithCallback(hostInfo);
    // No panel means its bundle was not found; the whole request then fails with no list, whereas
    // another pane type gets an empty list.
    if (!panel) {
        return std::nullopt;
    }
    panels.push_back(std::move(panel));
    return panels;
}

QUOR_PDE_EXPORT_PLUGIN(ColorModePDEPlugin)
