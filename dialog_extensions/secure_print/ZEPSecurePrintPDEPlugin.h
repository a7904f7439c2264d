#pragma once

#include "platform/printdialog/PrintDialogPlugin.h"

// Principal class of ZEPSecurePrint: gives the print dialog the secure-print panel that the
// queue's PPD names.
class ZEPSecurePrintPDEPlugin : public PrintDialogPlugin {
public:
    bool initWithBundle(const PluginBundle& bundle) override;
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& paneType,
                                                         PDEPluginCallback* hostInfo) override;
};
