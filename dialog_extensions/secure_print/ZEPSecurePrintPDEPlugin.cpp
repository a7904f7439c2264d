/*
 * Gives the print dialog one panel for the print-dialog pane type, chosen by a class name that the
 * queue's PPD puts in an attribute. PDEPanelsForType gets that name from panelClassName, which
 * uses the default class when the attribute is absent, and then matches it against a fixed table
 * whose factories build the panel. A name that belongs to a non-panel class, or that matches
 * nothing, yields an empty list and a warning.
 */
#include "dialog_extensions/secure_print/ZEPSecurePrintPDEPlugin.h"

#include "dialog_extensions/secure_print/ZEPEncryptedSecurePrintPDE.h"
#include "dialog_extensions/secure_print/ZEPSecurePrintPDE.h"
#include "platform/printdialog/PdeTrace.h"

#include <functional>

namespace {

// The PPD attribute whose value names the panel class to build.
const char* kPanelClassAttribute = "ZESecurePrint.NSMainNibFile";
const char* kDefaultPanelClass = "ZEPSecurePrintPDE";

// Any address inside this module tells which bundle a panel belongs to.
const char kModuleMarker = 0;

using PanelFactory = std::function<std::unique_ptr<PrintDialogPanel>(PDEPluginCallback*)>;

struct KnownClass {
    const char* name;
    // Null for a class of this module that is not a panel.
    PanelFactory makePanel;
};

// The classes of this module that a PPD may name, looked up by name as the dialog does.
const std::vector<KnownClass>& knownClasses() {
    // Built once, on the first call; the first entry whose name matches wins in PDEPanelsForType.
    static const std::vector<KnownClass> classes = {
        {"ZEPSecurePrintPDE",
         [](PDEPluginCallback* host) { return ZEPSecurePrintPDE::initWithCallback(host); }},
        {"ZEPEncryptedSecurePrintPDE",
         [](PDEPluginCallback* host) {
             return ZEPEncryptedSecurePrintPDE::initWithCallback(host);
         }},
        {"ZEPPDEPanel",
         [](PDEPluginCallback* host) -> std::unique_ptr<PrintDialogPanel> {
             // The bare base panel still needs this module's bundle; without it the factory
             // returns null and no panel is added.
             auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
             if (!bundle) {
                 return nullptr;
             }
             return std::make_unique<ZEPPDEPanel>(host, std::move(bundle));
         }},
        {"ZEPSecurePrintPDEPlugin", nullptr},
        {"JobNameValidator", nullptr},
        {"JobPasswordValidator", nullptr},
    };
    return classes;
}

QString panelClassName(PDEPluginCallback* hostInfo) {
    ppd_file_t* ppd = hostInfo ? hostInfo->ppdFile() : nullptr;
    const ppd_attr_t* attr = ppd ? ppdFindAttr(ppd, kPanelClassAttribute, nullptr) : nullptr;
    if (!attr) {
        return QString::fromLatin1(kDefaultPanelClass);
    }
    // An attribute without a value gives an empty name rather than the default, so no class
    // matches and the dialog gets no panel.
    return QString::fromUtf8(attr->value ? attr->value : "");
}

} // namespace

bool ZEPSecurePrintPDEPlugin::initWithBundle(const PluginBundle&) {
    PDE_TRACE("ZEPSecurePrintPDEPlugin", "initWithBundle");
    return true;
}

std::optional<PrintDialogPanelList>
ZEPSecurePrintPDEPlugin::PDEPanelsForType(const QString& paneType, PDEPluginCallback* hostInfo) {
    PDE_TRACE("ZEPSecurePrintPDEPlugin", "PDEPanelsForType");
    PrintDialogPanelList panels;
    // Other pane types get an empty list, not an empty optional.
    if (paneType != QLatin1String(kPrintDialogPaneType)) {
        return panels;
    }
    const QString className = panelClassName(hostInfo);
    for (const KnownClass& known : knownClasses()) {
        if (className != QLatin1String(known.name)) {
            continue;
        }
        if (!known.makePanel) {
            qWarning().noquote() << "ZEPSecurePrintPDEPlugin:: PDEPanelsForType:" << className
                                 << "is not a panel class";
            return panels;
        }
        // A factory that returns null leaves the list empty, with no warning.
        if (auto panel = known.makePanel(hostInfo)) {
            panels.push_back(std::move(panel));
        }
        return panels;
    }
    qWarning().noquote() << "ZEPSecurePrintPDEPlugin:: PDEPanelsForType: no panel class"
                         << className;
    return panels;
}

QUOR_PDE_EXPORT_PLUGIN(ZEPSecurePrintPDEPlugin)
