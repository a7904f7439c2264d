#pragma once

#include "platform/printdialog/PrintDialogPlugin.h"

// Principal class of ZEPPSPrtOpt: gives the print dialog one printer-settings panel.
class PrinterSettingPDEPlugin : public PrintDialogPlugin {
public:
    bool initWithBundle(const PluginBundle& bundle) override;
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& paneType,
                                                         PDEPluginCallback* hostInfo) override;
};
