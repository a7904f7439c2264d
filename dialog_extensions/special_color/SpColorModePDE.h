#pragma once

#include "dialog_extensions/common/PPDBackedPanel.h"
#include "dialog_extensions/special_color/SpColorModeOptions.h"

#include <initializer_list>
#include <memory>

class QLabel;

// The special-colour panel (white or clear toner): installed toner, colour control, colour
// order, clear output mode, mirror printing, the white (2-pass) size and the special-colour
// quantity. Text options are PPD choices; the 2-pass size is a PPD choice when the printer has
// the 2-pass options and otherwise travels as "ZEWhiteAdjX"/"ZEWhiteAdjY", which the filter
// stores back into the PPD as "WhiteAdj<user>" for the next dialog. The quantity and the colour
// control are also written into the print settings.
class SpColorModePDE : public PPDBackedPanel {
public:
    static constexpr const char* kPanelKind = "com.zepwork.print.pde.SpColorModeKind";
    static constexpr const char* kQuantityKey = "com.zepwork.print.SpecialColor.Quantitiy";
    static constexpr int kDefaultQuantity = 100;
    static constexpr double kWhiteAdjMinimum = 99.0;

    // The error a failed save leaves: the panel kind as domain and a code.
    struct PanelError {
        QString domain;
        int code = 0;
    };

    static std::unique_ptr<SpColorModePDE> initWithCallback(PDEPluginCallback* host);
    SpColorModePDE(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle);

    QString panelKind() override;
    QWidget* panelView() override;
    void willShow() override;
    bool restoreValuesAndReturnError() override;
    bool saveValuesAndReturnError() override;
    PanelSummary summaryInfo() override;
    void PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) override;
    std::optional<bool> shouldPrint() override;
    std::optional<QVariantMap> supportedPDEOptionDefaults() override;

    void setDefaults() override;
    void updateUI() override;
    // Fills the two pop-ups from their options; on every showing.
    void initalizeUI();

    void setNewTwoPassXChoice(double value) { twoPassXChoice_ = value; }
    void setNewTwoPassYChoice(double value) { twoPassYChoice_ = value; }
    void setNewWhiteAdjXChoice(double value);
    void setNewWhiteAdjYChoice(double value);
    double whiteAdjX() const { return whiteAdjXChoice_; }
    double whiteAdjY() const { return whiteAdjYChoice_; }
    double twoPassX() const { return twoPassXChoice_; }
    double twoPassY() const { return twoPassYChoice_; }
    bool adjustmentWhiteSizeIsVisible() const { return adjustmentWhiteSizeIsVisible_; }

    // The actions of the controls.
    void requestSpecialColorControl();
    void requestSpecialColorOrder();
    void requestClearOutputMode();
    void requestMirror();
    void requestTwoPassX(int hundredths);
    void requestTwoPassY(int hundredths);
    void controlTextDidChange();

    void initWhiteAdjQT314();
    bool readWhiteAdjFromDynamicPPD(double* x, double* y) const;
    // A 2-pass choice keyword ("X10050") as a percentage; no value when it is not one.
    static std::optional<double> twoPassValue(const QString& keyword);
    // Exactly two comma-separated decimal numbers.
    static bool parseWhiteAdj(const QString& text, double* x, double* y);

    const PanelError& lastError() const { return lastError_; }

protected:
    QString panelTitleKey() const override { return QStringLiteral("SpecialColorMode"); }
    QString panelTitleDefault() const override { return QString(); }

private:
    using Row = SpColorModeOptions::Row;

    bool hasBothTwoPassOptions() const;
    QString choiceText(Row row) const { return choice(row).value_or(QString()); }
    // Offers a choice to the host, keeps it when accepted, then refreshes.
    bool offerChoice(Row row, const QString& wanted);
    void offerTwoPass(bool isX, int hundredths);
    QString storedQuantity() const;
    bool solidBlackMarkedOn() const;
    void connectActions();
    // The restored quantity into the field and slider, when the view exists.
    void showQuantity();

    void setHidden(std::initializer_list<const char*> names, bool hidden) const;
    void setEnabled(std::initializer_list<const char*> names, bool enabled) const;
    void setTextColor(std::initializer_list<const char*> names, bool enabled) const;
    void showPicture(const char* name, const char* picture) const;
    void showPage(const char* tabViewName, const char* itemName) const;

    void updateTonerKind();
    void updateColorControl();
    void updateColorOrder();
    void updateMirror();
    void updateWhiteSize();
    void updateQuantity();

    bool adjustmentWhiteSizeIsVisible_ = false;
    double whiteAdjXChoice_ = 100.0;
    double whiteAdjYChoice_ = 100.0;
    double twoPassXChoice_ = 100.0;
    double twoPassYChoice_ = 100.0;
    QString restoredQuantity_ = QString::number(kDefaultQuantity);
    PanelError lastError_;
};
