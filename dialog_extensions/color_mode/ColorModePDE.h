#pragma once

#include "dialog_extensions/color_mode/ColorModeOptions.h"
#include "dialog_extensions/common/PPDBackedPanel.h"

#include <initializer_list>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QComboBox;

// The colour-mode panel: colour mode, colour matching and correction, black handling and the
// ICC-profile and print-simulation settings, all as PPD choices (it writes no print setting).
// The visible page follows the colour mode and the matching method; report fields repeat the
// chosen profiles. A printer with white toner ("ZEWhiteToner") gets a reduced panel that always
// shows the ICC settings.
class ColorModePDE : public PPDBackedPanel {
public:
    static constexpr const char* kPanelKind = "com.zepwork.print.pde.ColorModeKind";
    static constexpr const char* kWhiteTonerAttribute = "ZEWhiteToner";

    // The panel for the host, with the bundle of the module it lives in; null when that bundle
    // cannot be found.
    static std::unique_ptr<ColorModePDE> initWithCallback(PDEPluginCallback* host);
    ColorModePDE(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle);

    QString panelKind() override;
    QWidget* panelView() override;
    void willShow() override;
    bool saveValuesAndReturnError() override;

    void updateUI() override;
    // Builds the pop-up menus from the PPD, once per panel; only when the view exists.
    void initalizeUI();
    bool uiIsInited() const { return uiIsInited_; }

    // The change requests of the controls, each followed by a refresh.
    void requestNewColor(QButtonGroup* matrix);
    void requestNewCMYKProfile(QButtonGroup* matrix);
    void requestNewFromPopUp(int row, QComboBox* popUp);
    void requestNewFromCheckBox(int row, const char* boxName);

protected:
    QString panelTitleKey() const override { return QStringLiteral("ColorMode"); }

private:
    using Row = ColorModeOptions::Row;

    void connectActions();
    void applyLabels();
    // Offers a choice to the host, keeps it when accepted, then refreshes; no choice (a control
    // without a selection) is not offered.
    void offerChoice(int row, const std::optional<QString>& wanted);

    bool isWhiteTonerPrinter() const;
    bool isChoice(Row row, const char* value) const;
    QString choiceText(Row row) const { return choice(row).value_or(QString()); }
    // The text of the option's n-th choice, or no value.
    std::optional<QString> choiceTitle(Row row, int n) const;

    void setHidden(std::initializer_list<const char*> names, bool hidden) const;
    void setEnabled(const char* name, bool enabled) const;
    void setText(const char* name, const QString& text) const;
    QAbstractButton* cell(const char* matrixName, int tag) const;
    void selectCell(const char* matrixName, int tag) const;
    void setCellEnabled(const char* matrixName, int tag, bool enabled) const;
    void showPage(const char* tabViewName, const char* itemName) const;
    // Selects the item carrying the choice and answers its index (-1: none carries it, and the
    // pop-up is left as it is).
    int selectWhenFound(const char* popUpName, Row row) const;
    // Selects the item carrying the choice, or none.
    void selectOrClear(const char* popUpName, Row row) const;

    void updateColorMode(bool whiteToner);
    void updateMatchingMethod();
    void updateIccSettings();
    void updateCmykSource();
    void updatePrintSimulation();
    void updateOutputProfile();

    bool uiIsInited_ = false;
};
