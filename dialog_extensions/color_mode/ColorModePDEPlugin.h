#pragma once

#include "platform/printdialog/PrintDialogPlugin.h"

// Principal class of ZEPPSColorOpt: gives the print dialog one colour-mode panel.
class ColorModePDEPlugin : public PrintDialogPlugin {
public:
    bool initWithBundle(const PluginBundle& bundle) override;
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& paneType,
                                                         PDEPluginCallback* hostInfo) override;
};
