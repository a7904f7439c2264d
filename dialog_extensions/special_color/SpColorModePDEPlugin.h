#pragma once

#include "platform/printdialog/PrintDialogPlugin.h"

// Principal class of ZEPPSspColor: gives the print dialog one special-colour panel.
class SpColorModePDEPlugin : public PrintDialogPlugin {
public:
    bool initWithBundle(const PluginBundle& bundle) override;
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& paneType,
                                                         PDEPluginCallback* hostInfo) override;
};
