#pragma once

#include "dialog_extensions/secure_print/ZEPPDEPanel.h"

class QLineEdit;

// The classic secure-print panel: Normal, Secure or Spool with a job name and a four-digit PIN,
// written as three plain print settings that the filter turns into the secure-job PJL lines.
class ZEPSecurePrintPDE : public ZEPPDEPanel {
public:
    static constexpr const char* kNormal = "Normal";
    static constexpr const char* kSecure = "Secure";
    static constexpr const char* kSpool = "Spool";

    // The panel for the host, with the bundle of the module it lives in; null when that bundle
    // cannot be found.
    static std::unique_ptr<ZEPSecurePrintPDE> initWithCallback(PDEPluginCallback* callback);
    ZEPSecurePrintPDE(PDEPluginCallback* callback, std::unique_ptr<PluginBundle> bundle);

    void willShow() override;
    bool shouldHide() override;
    bool saveValuesAndReturnError() override;
    bool restoreValuesAndReturnError() override;
    PanelSummary summaryInfo() override;
    void PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) override;

    void updateUI();
    void onClickJobTypeButton();
    // A text field's contents changed by typing: keeps them when they may still become valid,
    // otherwise puts back the last accepted text.
    void controlTextDidChange(QLineEdit* field);

protected:
    void interfaceDidLoad() override;

private:
    bool isNormalSelected() const;
    bool jobNameShown() const;

    QString _previousJobName;
    QString _previousJobPassword;
};
