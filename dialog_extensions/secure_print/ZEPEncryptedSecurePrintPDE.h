#pragma once

#include "dialog_extensions/secure_print/ZEPPDEPanel.h"

#include <QVariantMap>
#include <optional>

class QLineEdit;

// The encrypted secure-print panel: NORMAL, SHARED or PRIVATE with an automatic or typed job
// name and a password sent only as its MD5 digest, written as one dictionary print setting.
class ZEPEncryptedSecurePrintPDE : public ZEPPDEPanel {
public:
    static constexpr const char* kNormal = "NORMAL";
    static constexpr const char* kShared = "SHARED";
    static constexpr const char* kPrivate = "PRIVATE";
    // The name goes to the printer cut to this many characters.
    static constexpr int kMaxJobNameLength = 63;
    static constexpr int kMaxJobNameBytes = 255;

    static std::unique_ptr<ZEPEncryptedSecurePrintPDE>
    initWithCallback(PDEPluginCallback* callback);
    ZEPEncryptedSecurePrintPDE(PDEPluginCallback* callback, std::unique_ptr<PluginBundle> bundle);

    // The interface named like this class, loaded on the first call.
    QWidget* panelView() override;
    void willShow() override;
    bool saveValuesAndReturnError() override;

    void updateUI();
    // The dictionary that save stores; no value before the view is loaded or when the password
    // digest cannot be made.
    std::optional<QVariantMap> currentSettings() const;
    bool shouldShowJobNameAlert() const;
    bool shouldShowPasswordAlert() const;
    void onClickJobTypeMatrix();
    void onClickJobNameButton();
    void controlTextDidChange(QLineEdit* field);

    // The dictionary in the text form that the print settings carry: "Type=…&Name=…&Password=…"
    // (each key without the setting's own prefix), with '%', '&', '=', ',', quotes, backslash
    // and control characters percent-encoded. The print system takes the text as one IPP name
    // of at most 255 bytes, which this form never exceeds, and passes it on unchanged.
    static QString encodeSettings(const QVariantMap& settings);

protected:
    void interfaceDidLoad() override;

private:
    int selectedTag() const;

    QString _previousJobName;
};
