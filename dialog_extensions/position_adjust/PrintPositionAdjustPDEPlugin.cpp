/*
 * Hands the print dialog its position-adjustment panel. For the print dialog's own pane type it
 * builds one panel from the host callback and returns it in a list; any other pane type gets an
 * empty list.
 */
#include "dialog_extensions/position_adjust/PrintPositionAdjustPDEPlugin.h"

#include "dialog_extensions/position_adjust/PrintPositionAdjustPDE.h"
#include "platform/printdialog/PdeTrace.h"

bool PrintPositionAdjustPDEPlugin::initWithBundle(const PluginBundle&) {
    PDE_TRACE("PrintPositionAdjustPDEPlugin", "initWithBundle");
    return true;
}

std::optional<PrintDialogPanelList>
PrintPositionAdjustPDEPlugin::PDEPanelsForType(const QString& paneType,
                                               PDEPluginCallback* hostInfo) {
    PDE_TRACE("PrintPositionAdjustPDEPlugin", "PDEPanelsForType");
    PrintDialogPanelList panels;
    if (paneType != QLatin1String(kPrintDialogPaneType)) {
        return panels;
    }
    auto panel = PrintPositionAdjustPDE::initWithCallback(hostInfo);
    // A null panel turns the whole answer into no list at all, which differs from the empty list
    // given for another pane type.
    if (!panel) {
        return std::nullopt;
    }
    panels.push_back(std::move(panel));
    return panels;
}

QUOR_PDE_EXPORT_PLUGIN(PrintPositionAdjustPDEPlugin)
