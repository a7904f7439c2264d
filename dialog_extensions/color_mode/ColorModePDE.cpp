/*
 * Implements the colour-mode print-dialog panel on top of PPDBackedPanel. initWithCallback finds
 * the plug-in bundle from an address in this module and builds the panel; panelView builds the
 * view once and connects its controls. willShow fills the menus from the PPD once and then
 * refreshes the view. Each control's action turns the user's pick into a wanted PPD choice, and
 * offerChoice asks the host before setting it. Every action ends in updateUI, which shows, hides,
 * selects and writes the report texts from the panel's current choices.
 */
#include "dialog_extensions/color_mode/ColorModePDE.h"

#include "dialog_extensions/color_mode/ColorModePDEView.h"
#include "dialog_extensions/common/PopUpButtonCommon.h"
#include "dialog_extensions/common/PpdText.h"
#include "platform/printdialog/PdeTrace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>

namespace {

// The choice texts check boxes send for on and off; the updates compare against the same words.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
// The Control option's grey choice, which is picked with the matrix rather than the pop-up.
const QString kGray = QStringLiteral("Gray");
// The ColorICMS choice that selects ICC-profile matching.
const QString kICCPro = QStringLiteral("ICCPro");

// Any address inside this module tells which bundle the panel belongs to.
const char kModuleMarker = 0;

using Row = ColorModeOptions::Row;

// Pop-ups and the option each one shows, in menu-building order. The colour-mode pop-up is
// built on its own: the option's last choice (grey) is chosen with the matrix instead.
struct PopUpRow {
    // Object name of the control in the view.
    const char* name;
    // The option that control shows and sets.
    Row row;
};
// A row may appear twice: whitePopUpButton and iccBlackFinishPopUpButton both show BlackSubGra,
// and iccRgbProfilePopUpButton and printRgbPopUpButton both show RGBProfile. Each is filled from
// and connected to the same option.
constexpr PopUpRow kPopUps[] = {
    {"whitePopUpButton", Row::BlackSubGra},
    {"colorMatchingPopUpButton", Row::ColorRenderStyle},
    {"userColorPopUpButton", Row::UserColor},
    {"cmykInkSimulationPopUpButton", Row::TargetColor},
    {"blackFinishPopUpButton", Row::BlackSubstitution},
    {"modeSelectPopUpButton", Row::ColorICMS},
    {"matchingPopUpButton", Row::ColorMatch},
    {"iccBlackFinishPopUpButton", Row::BlackSubGra},
    {"iccRgbProfilePopUpButton", Row::RGBProfile},
    {"iccCmykInputProfilePopUpButton", Row::CMYKInputProfile},
    {"iccCmykLinkProfilePopUpButton", Row::CMYKLinkProfile},
    {"printRgbPopUpButton", Row::RGBProfile},
    {"printCmykPopUpButton", Row::SimProfile},
    {"printerProfilePopUpButton", Row::OutProfile},
    {"renderingPopUpButton", Row::ColorRenderDict},
};

// Label fields ("<label>:") and check boxes (title) that carry an option's label.
constexpr PopUpRow kLabelFields[] = {
    {"colorMatchingText", Row::ColorRenderStyle},
    {"userColorText", Row::UserColor},
    {"cmykInkSimulationText", Row::TargetColor},
    {"modeSelectText", Row::ColorICMS},
    {"matchingText", Row::ColorMatch},
    {"blackFinishText", Row::BlackSubstitution},
    {"iccBlackFinishText", Row::BlackSubGra},
    {"whiteTonerText", Row::BlackSubGra},
    {"pureBlackText", Row::PureBlack},
    {"iccRgbProfileText", Row::RGBProfile},
    {"printRgbText", Row::RGBProfile},
    {"printCmykText", Row::SimProfile},
    {"printerProfileText", Row::OutProfile},
    {"colorRenderingText", Row::ColorRenderDict},
};
// preserveBlackButton and printPreserveBlackButton both set PreserveBlack, one on each settings
// page.
constexpr PopUpRow kCheckBoxes[] = {
    {"pureBlackButton", Row::PureBlack},
    {"preserveBlackButton", Row::PreserveBlack},
    {"printPreserveBlackButton", Row::PreserveBlack},
};

// The colour modes the pop-up offers, with their recommendation and their page.
struct ColorMode {
    // A Control choice the pop-up may offer.
    const char* choice;
    // Recommendation image shown when the pop-up offers this mode.
    const char* image;
    // Recommendation text shown with that image.
    const char* text;
    // The sourceTabView page shown while this mode is chosen.
    const char* page;
};
// Gray has no entry: colorModeFor answers null for it, and updateColorMode handles it before
// looking a mode up.
constexpr ColorMode kColorModes[] = {
    {"Auto", "recommendAutomaticImage", "recommendAutomaticText", "recommendTabViewItem"},
    {"Office", "recommendOfficeImage", "recommendOfficeText", "officeColorTabViewItem"},
    {"Graph", "recommendGraphicProImage", "recommendGraphicProText", "graphicsProTabViewItem"},
    {"NoPrCm", "recommendColorMatchingImage", "recommendColorMatchingText", "NoPrCmTabViewItem"},
};

// Linear search over the four modes; an unknown choice answers null.
const ColorMode* colorModeFor(const QString& choice) {
    for (const ColorMode& mode : kColorModes) {
        if (choice == QLatin1String(mode.choice)) {
            return &mode;
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<ColorModePDE> ColorModePDE::initWithCallback(PDEPluginCallback* host) {
    PDE_TRACE("ColorModePDE", "initWithCallback");
    // The bundle is looked up from an address inside this module; without one no panel is made and
    // the host gets null.
    auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
    if (!bundle) {
        return nullptr;
    }
    return std::make_unique<ColorModePDE>(host, std::move(bundle));
}

ColorModePDE::ColorModePDE(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle)
    : PPDBackedPanel(host, std::move(bundle), ColorModeOptions::table()) {
    // Choices are set before any view exists, because updateUI and the request handlers read them
    // with or without a view.
    setDefaults();
}

QString ColorModePDE::panelKind() {
    return QString::fromLatin1(kPanelKind);
}

QWidget* ColorModePDE::panelView() {
    PDE_TRACE("ColorModePDE", "panelView");
    // The view is built on first request only, so its actions are connected exactly once.
    if (!pdeView()) {
        setView(ColorModePDEView::build(pdeBundle()));
        connectActions();
    }
    return pdeView();
}

void ColorModePDE::willShow() {
    PDE_TRACE("ColorModePDE", "willShow");
    // The menus must be filled before updateUI selects in them: selection goes through findData on
    // the items.
    initalizeUI();
    updateUI();
}

bool ColorModePDE::saveValuesAndReturnError() {
    PDE_TRACE("ColorModePDE", "saveValuesAndReturnError");
    // Every value of this panel is a PPD choice, already marked when the host accepted it.
    return true;
}

void ColorModePDE::initalizeUI() {
    PDE_TRACE("ColorModePDE", "initalizeUI");
    // Runs once; without a view it stays uninitialised, so a later willShow tries again.
    if (uiIsInited_ || !pdeView()) {
        return;
    }
    if (auto* colorMode = outlet<QComboBox>(QStringLiteral("colorModePopUpButton"))) {
        const ppd_option_t* control = optionHandle(Row::Control);
        // The last choice is removed from the menu because the matrix picks it. For example,
        // choices Auto, Office, Gray would leave Auto and Office in the pop-up. With fewer than
        // two choices the pop-up is emptied.
        if (control && control->num_choices >= 2) {
            PopUpButtonCommon::setMenuFromPPDOption(colorMode, control);
            colorMode->removeItem(colorMode->count() - 1);
        } else {
            // A printer without the option, or with a single mode, offers nothing to pick.
            colorMode->clear();
        }
    }
    for (const PopUpRow& popUp : kPopUps) {
        // Pop-ups that share a row get the same menu from the same option.
        PopUpButtonCommon::setMenuFromPPDOption(outlet<QComboBox>(QLatin1String(popUp.name)),
                                                optionHandle(popUp.row));
    }
    applyLabels();
    uiIsInited_ = true;
}

void ColorModePDE::applyLabels() {
    // A label whose option is missing is left alone; the refresh hides its control.
    for (const PopUpRow& field : kLabelFields) {
        const ppd_option_t* handle = optionHandle(field.row);
        auto* label = outlet<QLabel>(QLatin1String(field.name));
        if (!handle || !label) {
            continue;
        }
        // When optionLabelText gives nothing, the label keeps its current text; otherwise a colon
        // is appended to it.
        if (const auto text = optionLabelText(QLatin1String(field.name), handle)) {
            label->setText(*text + QLatin1Char(':'));
        }
    }
    for (const PopUpRow& field : kCheckBoxes) {
        const ppd_option_t* handle = optionHandle(field.row);
        auto* box = outlet<QCheckBox>(QLatin1String(field.name));
        if (!handle || !box) {
            continue;
        }
        if (const auto text = optionLabelText(QLatin1String(field.name), handle)) {
            // Check-box titles take no colon; they are wrapped instead.
            box->setText(wrapCheckBoxTitle(*text));
        }
    }
}

void ColorModePDE::connectActions() {
    // A matrix widget carries its cells in a child QButtonGroup; a matrix without one is not
    // connected.
    auto matrixGroup = [this](const char* name) -> QButtonGroup* {
        auto* matrix = outlet<QWidget>(QLatin1String(name));
        return matrix ? matrix->findChild<QButtonGroup*>() : nullptr;
    };
    // The ordinary matrix and the white-toner matrix both drive the Control option.
    for (const char* name : {"colorModeMatrix", "colorModeMatrix_WT"}) {
        if (QButtonGroup* group = matrixGroup(name)) {
            // The group is the connection's context, so the connection ends when the group is
            // destroyed.
            QObject::connect(group, &QButtonGroup::idClicked, group,
                             [this, group](int) { requestNewColor(group); });
        }
    }
    if (QButtonGroup* group = matrixGroup("cmykProfileMatrix")) {
        QObject::connect(group, &QButtonGroup::idClicked, group,
                         [this, group](int) { requestNewCMYKProfile(group); });
    }
    auto connectPopUp = [this](const char* name, int row) {
        if (auto* popUp = outlet<QComboBox>(QLatin1String(name))) {
            QObject::connect(popUp, &QComboBox::activated, popUp,
                             [this, row, popUp](int) { requestNewFromPopUp(row, popUp); });
        }
    };
    // The colour-mode pop-up is not in kPopUps, which only lists pop-ups filled directly from
    // their option, so it is connected here on its own.
    connectPopUp("colorModePopUpButton", Row::Control);
    for (const PopUpRow& popUp : kPopUps) {
        connectPopUp(popUp.name, popUp.row);
    }
    for (const PopUpRow& field : kCheckBoxes) {
        if (auto* box = outlet<QCheckBox>(QLatin1String(field.name))) {
            // Row and name are copied into the lambda; the name points into the static table, so
            // it stays valid.
            const int row = field.row;
            const char* name = field.name;
            QObject::connect(box, &QCheckBox::clicked, box,
                             [this, row, name](bool) { requestNewFromCheckBox(row, name); });
        }
    }
}

void ColorModePDE::offerChoice(int row, const std::optional<QString>& wanted) {
    PDE_TRACE("ColorModePDE", "offerChoice");
    PDEPluginCallback* host = pdePluginCallbackObject();
    // No wanted value or no host means no request. The host may refuse the keyword's new value,
    // and then the panel's choice is left as it was. updateUI runs either way, so a refused or
    // empty pick snaps the controls back to the panel's choice.
    if (wanted && host &&
        host->willChangePPDOptionKeyValue(QString::fromLatin1(ownedOption(row).keyword), *wanted)) {
        setNewChoice(row, *wanted);
    }
    updateUI();
}

void ColorModePDE::requestNewColor(QButtonGroup* matrix) {
    PDE_TRACE("ColorModePDE", "requestNewColor");
    if (!matrix) {
        return;
    }
    // Example: cell 1 checked gives "Gray". Cell 0 gives the pop-up's current data, such as
    // "Office". Cell 0 with an empty pop-up gives nothing, so offerChoice only refreshes.
    std::optional<QString> wanted = kGray;
    if (matrix->checkedId() == 0) {
        // Colour again: the mode the pop-up shows.
        auto* colorMode = outlet<QComboBox>(QStringLiteral("colorModePopUpButton"));
        wanted.reset();
        if (colorMode && colorMode->currentIndex() >= 0) {
            wanted = colorMode->currentData().toString();
        }
    }
    offerChoice(Row::Control, wanted);
}

void ColorModePDE::requestNewCMYKProfile(QButtonGroup* matrix) {
    PDE_TRACE("ColorModePDE", "requestNewCMYKProfile");
    if (!matrix) {
        return;
    }
    // Cell 0 asks for "Link" and any other cell for "Input", the same mapping updateCmykSource
    // uses to select the cell.
    offerChoice(Row::CMYKProfile,
                matrix->checkedId() == 0 ? QStringLiteral("Link") : QStringLiteral("Input"));
}

void ColorModePDE::requestNewFromPopUp(int row, QComboBox* popUp) {
    PDE_TRACE("ColorModePDE", "requestNewFromPopUp");
    std::optional<QString> wanted;
    // An empty pop-up has current index -1 and asks for nothing.
    if (popUp && popUp->currentIndex() >= 0) {
        wanted = popUp->currentData().toString();
    }
    offerChoice(row, wanted);
}

void ColorModePDE::requestNewFromCheckBox(int row, const char* boxName) {
    PDE_TRACE("ColorModePDE", "requestNewFromCheckBox");
    std::optional<QString> wanted;
    if (auto* box = outlet<QCheckBox>(QLatin1String(boxName))) {
        // Any state but Unchecked, partial included, asks for "True".
        wanted = box->checkState() != Qt::Unchecked ? kTrue : kFalse;
    }
    offerChoice(row, wanted);
}

bool ColorModePDE::isWhiteTonerPrinter() const {
    // A printer counts as white-toner when its PPD has the white-toner attribute; without a PPD it
    // does not.
    return ppd() && ppdFindAttr(ppd(), kWhiteTonerAttribute, nullptr) != nullptr;
}

bool ColorModePDE::isChoice(Row row, const char* value) const {
    // False when the row has no current choice.
    const auto current = choice(row);
    return current && *current == QLatin1String(value);
}

std::optional<QString> ColorModePDE::choiceTitle(Row row, int n) const {
    const ppd_option_t* option = optionHandle(row);
    // Answers none when the option is missing or n lies past its choices.
    if (!option || n >= option->num_choices) {
        return std::nullopt;
    }
    return PpdText::decode(option->choices[n].text);
}

// Like the helpers after it, this ignores names the view lacks, so a view without some control
// still refreshes.
void ColorModePDE::setHidden(std::initializer_list<const char*> names, bool hidden) const {
    for (const char* name : names) {
        if (auto* widget = outlet<QWidget>(QLatin1String(name))) {
            widget->setHidden(hidden);
        }
    }
}

void ColorModePDE::setEnabled(const char* name, bool enabled) const {
    if (auto* widget = outlet<QWidget>(QLatin1String(name))) {
        widget->setEnabled(enabled);
    }
}

void ColorModePDE::setText(const char* name, const QString& text) const {
    if (auto* label = outlet<QLabel>(QLatin1String(name))) {
        label->setText(text);
    }
}

// A tag is the button's id in the matrix's group; the answer is null when the matrix, its group or
// the button is missing.
QAbstractButton* ColorModePDE::cell(const char* matrixName, int tag) const {
    auto* matrix = outlet<QWidget>(QLatin1String(matrixName));
    QButtonGroup* group = matrix ? matrix->findChild<QButtonGroup*>() : nullptr;
    return group ? group->button(tag) : nullptr;
}

void ColorModePDE::selectCell(const char* matrixName, int tag) const {
    if (QAbstractButton* found = cell(matrixName, tag)) {
        found->setChecked(true);
    }
}

void ColorModePDE::setCellEnabled(const char* matrixName, int tag, bool enabled) const {
    if (QAbstractButton* found = cell(matrixName, tag)) {
        found->setEnabled(enabled);
    }
}

void ColorModePDE::showPage(const char* tabViewName, const char* itemName) const {
    auto* tabView = outlet<QStackedWidget>(QLatin1String(tabViewName));
    // The page is looked up by object name among the tab view's descendants; a missing page leaves
    // the current one shown.
    if (auto* item = tabView ? tabView->findChild<QWidget*>(QLatin1String(itemName)) : nullptr) {
        tabView->setCurrentWidget(item);
    }
}

// Answers the selected index so the caller can copy that item's text into the report. It answers
// -1, leaving the selection untouched, when the pop-up, the choice or a matching item is missing.
int ColorModePDE::selectWhenFound(const char* popUpName, Row row) const {
    auto* popUp = outlet<QComboBox>(QLatin1String(popUpName));
    const auto current = choice(row);
    const int index = popUp && current ? popUp->findData(*current) : -1;
    if (index >= 0) {
        popUp->setCurrentIndex(index);
    }
    return index;
}

// Unlike selectWhenFound, a missing choice or one not in the menu clears the selection to index
// -1.
void ColorModePDE::selectOrClear(const char* popUpName, Row row) const {
    if (auto* popUp = outlet<QComboBox>(QLatin1String(popUpName))) {
        const auto current = choice(row);
        popUp->setCurrentIndex(current ? popUp->findData(*current) : -1);
    }
}

void ColorModePDE::updateUI() {
    PDE_TRACE("ColorModePDE", "updateUI");
    const bool whiteToner = isWhiteTonerPrinter();
    // A white-toner printer always works with ICC profiles; only the panel's own choice is set,
    // not the PPD's mark. This holds even before the view exists.
    if (whiteToner) {
        setNewChoice(Row::ColorICMS, kICCPro);
    }
    // The white-toner choice above is set even when there is no view; everything after needs one.
    if (!pdeView()) {
        return;
    }
    setText("pdeVersionText", pdeBundle().shortVersion());
    updateColorMode(whiteToner);
    // These four rows have no special rules, so the base class's showOption refreshes them.
    for (Row row :
         {Row::ColorRenderStyle, Row::UserColor, Row::TargetColor, Row::BlackSubstitution}) {
        showOption(row);
    }
    updateMatchingMethod();
    updateIccSettings();
    updateCmykSource();
    updatePrintSimulation();
    updateOutputProfile();
    // The CMYK profile's report line goes with its captions: with none of them shown it
    // would stand as an empty line in the report.
    bool captioned = false;
    for (const char* caption :
         {"reportCmykInputProfileText", "reportCmykLinkProfileText", "reportCmykSimProfileText"}) {
        const auto* field = outlet<QWidget>(QLatin1String(caption));
        // Counts only captions that exist and are visible. It runs after the updates above,
        // because they set the captions' visibility.
        captioned = captioned || (field != nullptr && !field->isHidden());
    }
    setHidden({"reportCmykProfile"}, !captioned);
}

void ColorModePDE::updateColorMode(bool whiteToner) {
    const QString control = choiceText(Row::Control);
    // On a white-toner printer both ordinary colour controls are hidden. The white-toner matrix
    // shows cell 1 for Gray and cell 0 for Graph; any other choice leaves the matrix and page as
    // they were. The black-finish controls and report lines are then hidden, and the return skips
    // the ordinary matrix.
    if (whiteToner) {
        setHidden({"colorModePopUpButton", "colorModeMatrix"}, true);
        if (control == kGray) {
            selectCell("colorModeMatrix_WT", 1);
            showPage("sourceTabView", "grayscaleTabViewItem");
        } else if (control == QLatin1String("Graph")) {
            selectCell("colorModeMatrix_WT", 0);
            showPage("sourceTabView", "graphicsProTabViewItem");
        }
        setHidden({"modeSelectPopUpButton", "modeSelectText", "iccBlackFinishText",
                   "iccBlackFinishPopUpButton", "blackFinishText", "blackFinishPopUpButton",
                   "pureBlackText", "pureBlackButton", "reportBlackFinish",
                   "reportBlackFinishText"},
                  true);
        return;
    }
    // Hides the white-toner widgets, which only a white-toner printer shows.
    setHidden({"colorModeMatrix_WT", "whiteTonerText", "whitePopUpButton"}, true);
    auto* colorMode = outlet<QComboBox>(QStringLiteral("colorModePopUpButton"));
    if (colorMode) {
        // Shows the recommendation image and text of each mode the pop-up offers; modes it does
        // not offer are left as they are.
        for (int i = 0; i < colorMode->count(); ++i) {
            if (const ColorMode* mode = colorModeFor(colorMode->itemData(i).toString())) {
                setHidden({mode->image, mode->text}, false);
            }
        }
    }
    // A printer without colour modes prints in grey only: the matrix says so, as the page does,
    // and its colour cell is no choice.
    const bool colourModes = optionHandle(Row::Control) != nullptr;
    setCellEnabled("colorModeMatrix", 0, colourModes);
    // Gray, or no Control option at all, selects the grey cell, disables the pop-up and shows the
    // grayscale page. A known mode selects the colour cell and shows that mode's page. An unknown
    // choice changes none of these.
    if (control == kGray || !colourModes) {
        selectCell("colorModeMatrix", 1);
        setEnabled("colorModePopUpButton", false);
        showPage("sourceTabView", "grayscaleTabViewItem");
    } else if (const ColorMode* mode = colorModeFor(control)) {
        selectCell("colorModeMatrix", 0);
        setEnabled("colorModePopUpButton", true);
        selectOrClear("colorModePopUpButton", Row::Control);
        showPage("sourceTabView", mode->page);
    }
}

void ColorModePDE::updateMatchingMethod() {
    // The method pop-up stays visible even without its option: it decides which settings show.
    selectOrClear("modeSelectPopUpButton", Row::ColorICMS);
    const QString method = choiceText(Row::ColorICMS);
    // ICCPro shows the ICC page and PrintSim the print-simulation page, each inside tabView.
    // CreatPro or MatAPI shows noOptionView instead. Any other method leaves both views as they
    // were.
    if (method == kICCPro || method == QLatin1String("PrintSim")) {
        setHidden({"tabView"}, false);
        showPage("inputTabView", method == kICCPro ? "iccTabView" : "printSimulationTabView");
        setHidden({"noOptionView"}, true);
    } else if (method == QLatin1String("CreatPro") || method == QLatin1String("MatAPI")) {
        setHidden({"tabView"}, true);
        setHidden({"noOptionView"}, false);
    }
}

void ColorModePDE::updateIccSettings() {
    if (optionHandle(Row::ColorMatch)) {
        // A found index means the pop-up exists, so the outlet looked up again here is not null.
        if (const int index = selectWhenFound("matchingPopUpButton", Row::ColorMatch); index >= 0) {
            setText("reportMatchPrecision",
                    outlet<QComboBox>(QStringLiteral("matchingPopUpButton"))->itemText(index));
        }
    } else {
        setHidden({"matchingPopUpButton", "matchingText", "reportMatchPrecision",
                   "reportMatchPrecisionText"},
                  true);
    }

    if (optionHandle(Row::BlackSubGra)) {
        if (const int index = selectWhenFound("iccBlackFinishPopUpButton", Row::BlackSubGra);
            index >= 0) {
            setText(
                "reportBlackFinish",
                outlet<QComboBox>(QStringLiteral("iccBlackFinishPopUpButton"))->itemText(index));
        }
        // The white-toner pop-up mirrors the same BlackSubGra choice; its index is not needed.
        selectWhenFound("whitePopUpButton", Row::BlackSubGra);
    } else {
        setHidden({"iccBlackFinishPopUpButton", "iccBlackFinishText", "reportBlackFinish",
                   "reportBlackFinishText"},
                  true);
    }

    if (optionHandle(Row::PureBlack)) {
        auto* box = outlet<QCheckBox>(QStringLiteral("pureBlackButton"));
        // Only "True" and "False" are handled; any other choice leaves the box and the report line
        // untouched.
        const bool on = isChoice(Row::PureBlack, "True");
        if (on || isChoice(Row::PureBlack, "False")) {
            if (box) {
                box->setChecked(on);
            }
            // Choices are listed true first.
            if (const auto title = choiceTitle(Row::PureBlack, on ? 0 : 1)) {
                setText("reportPureBlack", *title);
            }
        }
    } else {
        setHidden({"pureBlackButton", "reportPureBlack", "reportPureBlackText"}, true);
    }

    if (optionHandle(Row::RGBProfile)) {
        if (const int index = selectWhenFound("iccRgbProfilePopUpButton", Row::RGBProfile);
            index >= 0) {
            setText("reportRgbProfile",
                    outlet<QComboBox>(QStringLiteral("iccRgbProfilePopUpButton"))->itemText(index));
        }
    } else {
        // Only the controls are hidden here. updatePrintSimulation runs later and also writes
        // reportRgbProfile from the same option, so its text is the one left.
        setHidden({"iccRgbProfilePopUpButton", "iccRgbProfileText"}, true);
    }
}

void ColorModePDE::updateCmykSource() {
    // The matrix needs all three options. If any is missing, the matrix, both profile pop-ups and
    // all three CMYK captions are hidden, and updateUI then hides reportCmykProfile as well.
    if (!optionHandle(Row::CMYKProfile) || !optionHandle(Row::CMYKInputProfile) ||
        !optionHandle(Row::CMYKLinkProfile)) {
        setHidden({"cmykProfileMatrix", "iccCmykInputProfilePopUpButton",
                   "iccCmykLinkProfilePopUpButton", "reportCmykInputProfileText",
                   "reportCmykLinkProfileText", "reportCmykSimProfileText"},
                  true);
    } else {
        // Input selects cell 1 and enables its pop-up and the preserve-black box. Link selects
        // cell 0 and enables only the link pop-up. Any other choice changes none of these.
        const bool input = isChoice(Row::CMYKProfile, "Input");
        if (input || isChoice(Row::CMYKProfile, "Link")) {
            selectCell("cmykProfileMatrix", input ? 1 : 0);
            setEnabled("iccCmykInputProfilePopUpButton", input);
            setEnabled("iccCmykLinkProfilePopUpButton", !input);
            setEnabled("preserveBlackButton", input);
            const char* popUpName =
                input ? "iccCmykInputProfilePopUpButton" : "iccCmykLinkProfilePopUpButton";
            const int index =
                selectWhenFound(popUpName, input ? Row::CMYKInputProfile : Row::CMYKLinkProfile);
            // The report line and its captions are written only while the method is ICCPro; under
            // PrintSim, updatePrintSimulation writes them instead.
            if (index >= 0 && isChoice(Row::ColorICMS, "ICCPro")) {
                setText("reportCmykProfile",
                        outlet<QComboBox>(QLatin1String(popUpName))->itemText(index));
                setHidden({"reportCmykInputProfileText"}, !input);
                setHidden({"reportCmykLinkProfileText"}, input);
                setHidden({"reportCmykSimProfileText"}, true);
            }
        }
    }

    // Same rule as pure black: only "True" or "False" set the box and the report line, with the
    // true choice's title listed first.
    if (optionHandle(Row::PreserveBlack)) {
        const bool on = isChoice(Row::PreserveBlack, "True");
        if (on || isChoice(Row::PreserveBlack, "False")) {
            if (auto* box = outlet<QCheckBox>(QStringLiteral("preserveBlackButton"))) {
                box->setChecked(on);
            }
            if (const auto title = choiceTitle(Row::PreserveBlack, on ? 0 : 1)) {
                setText("reportPreserveBlack", *title);
            }
        }
    } else {
        setHidden({"preserveBlackButton", "reportPreserveBlack", "reportPreserveBlackText"}, true);
    }
}

void ColorModePDE::updatePrintSimulation() {
    if (optionHandle(Row::RGBProfile)) {
        // Writes reportRgbProfile after updateIccSettings, so this pop-up's item text is the one
        // kept.
        if (const int index = selectWhenFound("printRgbPopUpButton", Row::RGBProfile); index >= 0) {
            setText("reportRgbProfile",
                    outlet<QComboBox>(QStringLiteral("printRgbPopUpButton"))->itemText(index));
        }
    } else {
        setHidden({"printRgbPopUpButton", "printRgbText"}, true);
    }

    if (optionHandle(Row::SimProfile)) {
        const int index = selectWhenFound("printCmykPopUpButton", Row::SimProfile);
        // Under PrintSim the report shows the simulation profile, and only the simulation caption
        // stays visible.
        if (index >= 0 && isChoice(Row::ColorICMS, "PrintSim")) {
            setText("reportCmykProfile",
                    outlet<QComboBox>(QStringLiteral("printCmykPopUpButton"))->itemText(index));
            setHidden({"reportCmykSimProfileText"}, false);
            setHidden({"reportCmykInputProfileText", "reportCmykLinkProfileText"}, true);
        }
    } else {
        setHidden({"printCmykPopUpButton", "printCmykText"}, true);
    }

    if (optionHandle(Row::PreserveBlack)) {
        const bool on = isChoice(Row::PreserveBlack, "True");
        auto* box = outlet<QCheckBox>(QStringLiteral("printPreserveBlackButton"));
        // The print-simulation copy of the box only mirrors the choice; updateCmykSource already
        // wrote the report line.
        if (box && (on || isChoice(Row::PreserveBlack, "False"))) {
            box->setChecked(on);
        }
    } else {
        setHidden({"printPreserveBlackButton", "reportPreserveBlackText", "reportPreserveBlack"},
                  true);
    }
}

void ColorModePDE::updateOutputProfile() {
    if (optionHandle(Row::OutProfile)) {
        const int index = selectWhenFound("printerProfilePopUpButton", Row::OutProfile);
        // An automatic output profile brings its own rendering intent.
        const bool automatic = isChoice(Row::OutProfile, "Auto");
        // Example: output profile "Auto" disables the rendering pop-up and its label and hides the
        // rendering-intent report lines. Any other choice enables and shows them again.
        setEnabled("renderingPopUpButton", !automatic);
        setEnabled("colorRenderingText", !automatic);
        setHidden({"reportRenderingIntent", "reportRenderingIntentText"}, automatic);
        if (index >= 0) {
            setText(
                "reportPrintOutputProfile",
                outlet<QComboBox>(QStringLiteral("printerProfilePopUpButton"))->itemText(index));
        }
    } else {
        setHidden({"printerProfilePopUpButton", "printerProfileText", "reportPrintOutputProfile",
                   "reportPrintOutputProfileText"},
                  true);
    }

    if (optionHandle(Row::ColorRenderDict)) {
        // Writes the rendering-intent report line, which stays hidden while the output profile is
        // Auto.
        if (const int index = selectWhenFound("renderingPopUpButton", Row::ColorRenderDict);
            index >= 0) {
            setText("reportRenderingIntent",
                    outlet<QComboBox>(QStringLiteral("renderingPopUpButton"))->itemText(index));
        }
    } else {
        // Without a rendering option, its controls and report lines are hidden whatever the output
        // profile is.
        setHidden({"renderingPopUpButton", "colorRenderingText", "reportRenderingIntent",
                   "reportRenderingIntentText"},
                  true);
    }
}
