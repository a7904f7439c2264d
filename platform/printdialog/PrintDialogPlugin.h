#pragma once

#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PrintDialogPanel.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class PluginBundle;

using PrintDialogPanelList = std::vector<std::unique_ptr<PrintDialogPanel>>;

// The pane type under which the print dialog asks a plug-in for its panels.
inline constexpr const char* kPrintDialogPaneType = "BDB091F4-E57F-11D3-B5CC-0050E4603277";

// Raised whenever the layout of these interfaces changes; the host refuses modules built
// against another value.
inline constexpr int kPrintDialogPluginAbiVersion = 2;

// The principal class of a plug-in module. It holds no state.
class PrintDialogPlugin {
public:
    virtual ~PrintDialogPlugin() = default;

    virtual bool initWithBundle(const PluginBundle& bundle) = 0;
    // For the print dialog's pane type: the panels; no value stands for a refused request
    // ("no list"), which is not the same as an empty list.
    virtual std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& paneType,
                                                                 PDEPluginCallback* hostInfo) = 0;
};

// Every module exports these two C functions; the host looks them up by name. The factory
// hands the plug-in over in an owning pointer so that ownership never travels as a raw pointer.
#define QUOR_PDE_FACTORY_SYMBOL "quor_pde_create_plugin"
#define QUOR_PDE_ABI_SYMBOL "quor_pde_abi_version"

using QuorPdeFactory = void (*)(std::unique_ptr<PrintDialogPlugin>*);
using QuorPdeAbiVersion = int (*)();

#define QUOR_PDE_EXPORT_PLUGIN(PluginClass)                                                        \
    extern "C" __attribute__((visibility("default"))) void quor_pde_create_plugin(                 \
        std::unique_ptr<PrintDialogPlugin>* out) {                                                 \
        *out = std::make_unique<PluginClass>();                                                    \
    }                                                                                              \
    extern "C" __attribute__((visibility("default"))) int quor_pde_abi_version() {                 \
        return kPrintDialogPluginAbiVersion;                                                       \
    }
