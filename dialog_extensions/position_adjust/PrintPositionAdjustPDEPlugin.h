#pragma once

#include "platform/printdialog/PrintDialogPlugin.h"

// Principal class of ZEPPSPrtPosAdj: gives the print dialog one position-adjustment panel.
class PrintPositionAdjustPDEPlugin : public PrintDialogPlugin {
public:
    bool initWithBundle(const PluginBundle& bundle) override;
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& paneType,
                                                         PDEPluginCallback* hostInfo) override;
};
