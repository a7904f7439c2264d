/*
 * Plugin entry that gives the print dialog one printer-settings panel for the print-dialog pane
 * type and an empty list for any other type.
 */
#include "dialog_extensions/printer_settings/PrinterSettingPDEPlugin.h"

#include "dialog_extensions/printer_settings/PrinterSettingPDE.h"
#include "platform/printdialog/PdeTrace.h"

bool PrinterSettingPDEPlugin::initWithBundle(const PluginBundle&) {
    PDE_TRACE("PrinterSettingPDEPlugin", "initWithBundle");
    return true;
}

std::optional<PrintDialogPanelList>
PrinterSettingPDEPlugin::PDEPanelsForType(const QString& paneType, PDEPluginCallback* hostInfo) {
    PDE_TRACE("PrinterSettingPDEPlugin", "PDEPanelsForType");
    PrintDialogPanelList panels;
    if (paneType != QLatin1String(kPrintDialogPaneType)) {
        // Other pane types get an empty list, which is distinct from the nullopt returned on
        // failure.
        return panels;
    }
    auto panel = PrinterSettingPDE::initWithCallback(hostInfo);
    if (!panel) {
        // nullopt when the panel cannot be made because its bundle was not found.
        return std::nullopt;
    }
    panels.push_back(std::move(panel));
    return panels;
}

QUOR_PDE_EXPORT_PLUGIN(PrinterSettingPDEPlugin)
