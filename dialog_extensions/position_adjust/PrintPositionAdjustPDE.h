#pragma once

#include "dialog_extensions/position_adjust/PrintPositionAdjustManager.h"
#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PrintDialogPanel.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>

class QLineEdit;
class QObject;

// The position-adjustment panel: shows one printed side's scale, position and skew at a time,
// switches between simplex and the four duplex sides, switches the adjustment on and off,
// resets the values, stores them without printing, prints a test page and shows a help window.
// Every value lives in the model; the panel edits and mirrors it. When the user prints, the
// model writes the adjustment into the dialog's print settings as job options.
class PrintPositionAdjustPDE : public PrintDialogPanel {
public:
    static constexpr const char* kPanelKind = "com.zepwork.print.pde.PrintPositionAdjustKind";

    // Preview code bits: X above / below neutral, Y above / below, a back side shown.
    static constexpr std::uint64_t kXAbove = 0x10;
    static constexpr std::uint64_t kXBelow = 0x20;
    static constexpr std::uint64_t kYAbove = 0x01;
    static constexpr std::uint64_t kYBelow = 0x02;
    static constexpr std::uint64_t kBackSide = 0x100;

    // The most characters a value field takes, not counting a leading sign.
    static constexpr int kScaleMaxLength = 6;
    static constexpr int kPositionMaxLength = 3;
    static constexpr int kSkewMaxLength = 4;

    // Null when the module's bundle cannot be found.
    static std::unique_ptr<PrintPositionAdjustPDE> initWithCallback(PDEPluginCallback* host);
    PrintPositionAdjustPDE(PDEPluginCallback* host,
                           std::unique_ptr<PrintPositionAdjustManager> prtManager);
    ~PrintPositionAdjustPDE() override;
    PrintPositionAdjustPDE(const PrintPositionAdjustPDE&) = delete;
    PrintPositionAdjustPDE& operator=(const PrintPositionAdjustPDE&) = delete;

    QString panelName() override;
    QString panelKind() override;
    QStringList supportedPPDOptionKeys() override;
    bool restoreValuesAndReturnError() override;
    QWidget* panelView() override;
    void willShow() override;
    void PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) override;
    bool shouldHide() override;
    bool saveValuesAndReturnError() override;
    PanelSummary summaryInfo() override;
    std::optional<bool> shouldPrint() override;

    PrintPositionAdjustManager& manager() const { return *prtManager_; }

    // Control actions.
    void requestAdjustEnable();
    void requestLongOrShort(int tag);
    void requestSurfaceOrBack(int tag);
    void requestXScaleStepper();
    void requestYScaleStepper();
    void requestXPositionStepper();
    void requestYPositionStepper();
    void requestSkewStepper();
    void requestSetDefault();
    void requestSavePrtSettings();
    void requestTestPrint();
    void requestAPResetAdj();
    void requestPrtPosAdjHelp();
    void requestHelpViewOKButton();

    // Text notifications of a text control: only plain text fields whose tag is one of the five
    // value fields' count, and only while the pane is shown.
    void ctrlTextDidChange(QObject* sender);
    void ctrlTextDidEndEditing(QObject* sender);

    void initalizeUI();
    void updateUI();
    void updateUIAdjustEnable();
    void updateUILongOrShort();
    void updateUISurfaceOrBack();
    void updateUIXScale();
    void updateUIYScale();
    void updateUIXPosition();
    void updateUIYPosition();
    void updateUISkew();
    void updateUIScaleImage(std::uint64_t code);
    void updateUIPositionImage(std::uint64_t code);
    void updateUISkewImage(std::uint64_t code);
    void updateUIAPResetAdjEnable();
    void disableAllUI();
    void enableAllUI();
    std::uint64_t getDuplexSetting() const;

    void requestXScaleInput(QLineEdit* field);
    void requestYScaleInput(QLineEdit* field);
    void requestXPositionInput(QLineEdit* field);
    void requestYPositionInput(QLineEdit* field);
    void requestSkewInput(QLineEdit* field);

    static bool checkStringIsNumber(const QString& text, int maxLen);
    // The value cut to the digits. A value that lies only a binary hair below a cut point
    // (0.29 × 100 is 28.999…) counts as on it, so no typed hundredth is lost.
    static double floorWithDigits(double value, unsigned digits);
    // The width of the side caption for its text, and of the front / back cells.
    static double sideCaptionWidth(const QString& text);
    static double sideCellWidth(const QString& surface, const QString& back);

    bool viewIsShow() const { return viewIsShow_; }
    std::uint64_t isLongOrShort() const { return isLongOrShort_; }
    std::uint64_t isSurfaceOrBack() const { return isSurfaceOrBack_; }
    std::uint64_t viewScaleImage() const { return viewScaleImage_; }
    std::uint64_t viewPositionImage() const { return viewPositionImage_; }
    std::uint64_t viewSkewImage() const { return viewSkewImage_; }

private:
    using Kind = PrintPositionAdjustManager::Kind;

    template <typename T> T* outlet(const char* name) const {
        return pdeView_ ? pdeView_->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QString localized(const char* key) const;
    void connectActions();
    void setEnabled(std::initializer_list<const char*> names, bool enabled) const;
    // The value of the kind for the current side into its field and stepper.
    void showValue(Kind kind, const char* field, const char* stepper) const;
    void takeStepper(Kind kind, const char* stepper);
    void typed(QLineEdit* field, Kind kind, const char* stepper, int maxLen);
    void showPicture(const char* prefix, std::uint64_t code, bool skewGroup) const;
    // The code of an X or Y value against neutral, keeping the other axis' bits.
    std::uint64_t previewCode(std::uint64_t previous, Kind kind, double value) const;
    bool onBackSide() const;
    QLineEdit* valueFieldTagged(int tag) const;

    PDEPluginCallback* pdePluginCallbackObject_;
    QPointer<QWidget> pdeView_;
    std::unique_ptr<PrintPositionAdjustManager> prtManager_;
    std::optional<QString> thePDEName_;
    bool uiIsInited_ = false;
    bool helpIsInited_ = false;
    std::uint64_t viewScaleImage_ = 0;
    std::uint64_t viewPositionImage_ = 0;
    std::uint64_t viewSkewImage_ = 0;
    bool viewIsShow_ = false;
    std::uint64_t isLongOrShort_ = 1;
    std::uint64_t isSurfaceOrBack_ = 1;
    ppd_file_t* ppd_ = nullptr;
    ppd_option_t* ppdDuplexOption_ = nullptr;
};
