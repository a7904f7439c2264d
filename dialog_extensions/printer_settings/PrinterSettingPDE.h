#pragma once

#include "dialog_extensions/common/PPDBackedPanel.h"
#include "dialog_extensions/printer_settings/PrinterSettingOptions.h"
#include "platform/printdialog/PrintingManager.h"

#include <memory>

// The printer-settings panel: print quality, halftoning and colour handling, media and feed,
// output and finishing as PPD choices, and the job-spool box as the print setting
// "com.zepwork.print.Quality2.JobSpool".
class PrinterSettingPDE : public PPDBackedPanel {
public:
    static constexpr const char* kPanelKind = "com.zepwork.print.pde.PrinterSettingKind";
    static constexpr const char* kJobSpoolKey = PrintingManager::kJobSpoolKey;
    static constexpr const char* kSpecialColorControlKey = "ZESpecialColorControl";

    // The panel for the host, with the bundle of the module it lives in; null when that bundle
    // cannot be found.
    static std::unique_ptr<PrinterSettingPDE> initWithCallback(PDEPluginCallback* host);
    PrinterSettingPDE(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle);

    QString panelKind() override;
    QWidget* panelView() override;
    bool restoreValuesAndReturnError() override;
    void willShow() override;
    bool saveValuesAndReturnError() override;

    void setDefaults() override;
    void updateUI() override;
    // Shows the machine-wide caches folder, where the filter keeps its job copies.
    void requestOpenDirectory();

protected:
    QString panelTitleKey() const override { return QStringLiteral("PrinterSetting"); }

private:
    using Row = PrinterSettingOptions::Row;

    void initializeUI();
    void connectActions();
    void requestNewScreenSelection();
    void requestNewHighGlossMode(QObject* sender);
    bool isChoice(Row row, const QString& value) const;
    template <typename T> void setEnabled(const char* outletName, bool enabled) const;

    ppd_attr_t* ppdDefaultZEHDD_ = nullptr;
};
