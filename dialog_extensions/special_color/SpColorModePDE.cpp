/*
 * A special-colour panel whose options come from the SpColorModeOptions table. It keeps the white
 * size in one of two modes. When the PPD has both ZE2passX and ZE2passY, the values come from
 * their choice keywords, a letter followed by hundredths. Otherwise they are white-adjust values
 * read from a per-user PPD attribute. Each control change goes through offerChoice or
 * offerTwoPass, which store a value only after the host accepts the new PPD key value, and
 * updateUI then redraws every control from the stored choices. Saving writes the colour control
 * and quantity into the print settings and asks the host to set the solid-black option.
 */
#include "dialog_extensions/special_color/SpColorModePDE.h"

#include "dialog_extensions/common/PopUpButtonCommon.h"
#include "dialog_extensions/common/PpdText.h"
#include "dialog_extensions/special_color/SpColorModePDEView.h"
#include "platform/printdialog/PdeTrace.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <cmath>
#include <cstdlib>

namespace {

// Choice keywords compared with the PPD's choices.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");
const QString kUnused = QStringLiteral("Unused");
const QString kOnlySpecialColor = QStringLiteral("OnlySpecialColor");
const QString kWhiteOnColor = QStringLiteral("WhiteOnColor");
const QString kColorOnWhite = QStringLiteral("ColorOnWhite");

// Any address inside this module tells which bundle the panel belongs to.
const char kModuleMarker = 0;

// The login user's name, or empty.
QString loginUser() {
    // With USER unset the name is empty, and the per-user attribute looked up is plain "WhiteAdj".
    const char* user = std::getenv("USER");
    return user ? QString::fromUtf8(user) : QString();
}

// The after picture of a colour control, and whether it lets the clear output be chosen.
struct ControlPicture {
    const char* choice;
    const char* picture;
    bool clearOutput;
};
// Looked up by updateColorControl. A choice with no entry here shows no after picture. An entry
// whose clearOutput is false also disables the colour-order matrix.
constexpr ControlPicture kControlPictures[] = {
    {"AllPage", "Pattern2-64", true},           {"ExceptWhite", "Pattern3-64", true},
    {"IncludeWhite", "Pattern4-64", true},      {"ApSet", "Pattern8-64", true},
    {"OnlySpecialColor", "Pattern5-64", false},
};

} // namespace

std::unique_ptr<SpColorModePDE> SpColorModePDE::initWithCallback(PDEPluginCallback* host) {
    PDE_TRACE("SpColorModePDE", "initWithCallback");
    // Returns null when the module's bundle cannot be found, so the host gets no panel.
    auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
    if (!bundle) {
        return nullptr;
    }
    return std::make_unique<SpColorModePDE>(host, std::move(bundle));
}

SpColorModePDE::SpColorModePDE(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle)
    : PPDBackedPanel(host, std::move(bundle), SpColorModeOptions::table()) {
    // Only the presence of this attribute counts. It decides whether the white-size controls show
    // in white-adjust mode.
    adjustmentWhiteSizeIsVisible_ =
        ppd() && ppdFindAttr(ppd(), "ZEAdjustableWhiteSize", nullptr) != nullptr;
    // The white-adjust values are read only in white-adjust mode. In 2-pass mode, setDefaults
    // fills the values from the PPD defaults instead.
    if (!hasBothTwoPassOptions()) {
        initWhiteAdjQT314();
    }
    setDefaults();
}

QString SpColorModePDE::panelKind() {
    return QString::fromLatin1(kPanelKind);
}

QWidget* SpColorModePDE::panelView() {
    PDE_TRACE("SpColorModePDE", "panelView");
    // The view is built once. Actions are connected and the restored quantity is shown only on
    // that first build.
    if (!pdeView()) {
        setView(SpColorModePDEView::build(pdeBundle()));
        connectActions();
        showQuantity();
    }
    return pdeView();
}

// Both options are needed; a PPD with only one of them runs in white-adjust mode.
bool SpColorModePDE::hasBothTwoPassOptions() const {
    return optionHandle(Row::TwoPassX) && optionHandle(Row::TwoPassY);
}

void SpColorModePDE::setNewWhiteAdjXChoice(double value) {
    // Values below kWhiteAdjMinimum are stored as kWhiteAdjMinimum.
    whiteAdjXChoice_ = std::max(value, kWhiteAdjMinimum);
}

void SpColorModePDE::setNewWhiteAdjYChoice(double value) {
    whiteAdjYChoice_ = std::max(value, kWhiteAdjMinimum);
}

std::optional<double> SpColorModePDE::twoPassValue(const QString& keyword) {
    bool ok = false;
    // The first character is dropped and the rest is read as hundredths: "X12550" gives 12550,
    // then 125.5. An empty keyword, a bare letter, or a non-numeric or infinite rest gives no
    // value.
    const double hundredths = keyword.mid(1).toDouble(&ok);
    if (!ok || !std::isfinite(hundredths)) {
        return std::nullopt;
    }
    return hundredths / 100.0;
}

bool SpColorModePDE::parseWhiteAdj(const QString& text, double* x, double* y) {
    // For example, "100.5, 98" gives 100.5 and 98. Exactly two comma-separated parts are needed,
    // so "1,2,3" fails. On failure the outputs are left untouched.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) {
        return false;
    }
    bool okX = false;
    bool okY = false;
    const double valueX = parts[0].trimmed().toDouble(&okX);
    const double valueY = parts[1].trimmed().toDouble(&okY);
    // A part that is no number would otherwise read as 0 and push the toner to the lower bound.
    if (!okX || !okY || !std::isfinite(valueX) || !std::isfinite(valueY)) {
        return false;
    }
    *x = valueX;
    *y = valueY;
    return true;
}

bool SpColorModePDE::readWhiteAdjFromDynamicPPD(double* x, double* y) const {
    PDE_TRACE("SpColorModePDE", "readWhiteAdjFromDynamicPPD");
    if (!ppd()) {
        return false;
    }
    // The attribute name is the login user's name after "WhiteAdj", cut to 255 bytes of UTF-8.
    const QByteArray name = (QStringLiteral("WhiteAdj") + loginUser()).toUtf8().left(255);
    const auto value = PpdText::exactAttribute(ppd(), name);
    return value && parseWhiteAdj(*value, x, y);
}

void SpColorModePDE::initWhiteAdjQT314() {
    PDE_TRACE("SpColorModePDE", "initWhiteAdjQT314");
    // A value of 100 is used for either axis when the attribute is missing or does not parse. Both
    // values are then clamped to the minimum.
    double x = 100.0;
    double y = 100.0;
    double readX = 0.0;
    double readY = 0.0;
    // On Linux the filter's PPD attribute is the one store, whatever the release's number.
    if (readWhiteAdjFromDynamicPPD(&readX, &readY)) {
        x = readX;
        y = readY;
    }
    setNewWhiteAdjXChoice(x);
    setNewWhiteAdjYChoice(y);
}

void SpColorModePDE::setDefaults() {
    PDE_TRACE("SpColorModePDE", "setDefaults");
    // The base defaults come first. The 2-pass values then come from the options' default choices,
    // and a default that does not parse keeps the current value.
    PPDBackedPanel::setDefaults();
    if (hasBothTwoPassOptions()) {
        if (const auto x =
                twoPassValue(QString::fromUtf8(optionHandle(Row::TwoPassX)->defchoice))) {
            setNewTwoPassXChoice(*x);
        }
        if (const auto y =
                twoPassValue(QString::fromUtf8(optionHandle(Row::TwoPassY)->defchoice))) {
            setNewTwoPassYChoice(*y);
        }
    }
}

QString SpColorModePDE::storedQuantity() const {
    PrintSettings* settings =
        pdePluginCallbackObject() ? pdePluginCallbackObject()->printSettings() : nullptr;
    QString value;
    // The quantity is the print-settings text. Missing settings or a missing key give
    // kDefaultQuantity as text.
    if (settings &&
        settings->getValue(QString::fromLatin1(kQuantityKey), &value) == PrintSettings::kNoErr) {
        return value;
    }
    return QString::number(kDefaultQuantity);
}

bool SpColorModePDE::solidBlackMarkedOn() const {
    const ppd_choice_t* marked =
        ppd() ? ppdFindMarkedChoice(ppd(), "ZESpecialColorOnSolidBlack") : nullptr;
    // On only when the marked choice is exactly "True"; no PPD or no marked choice counts as off.
    return marked && QString::fromUtf8(marked->choice) == kTrue;
}

bool SpColorModePDE::restoreValuesAndReturnError() {
    PDE_TRACE("SpColorModePDE", "restoreValuesAndReturnError");
    // The base result is not used. The 2-pass values then follow the marked choices, and a marked
    // choice that does not parse keeps the current value.
    PPDBackedPanel::restoreValuesAndReturnError();
    if (hasBothTwoPassOptions()) {
        for (const Row row : {Row::TwoPassX, Row::TwoPassY}) {
            const ppd_choice_t* marked = ppdFindMarkedChoice(ppd(), ownedOption(row).keyword);
            const auto value =
                marked ? twoPassValue(QString::fromUtf8(marked->choice)) : std::nullopt;
            if (value) {
                row == Row::TwoPassX ? setNewTwoPassXChoice(*value) : setNewTwoPassYChoice(*value);
            }
        }
    }
    PDEPluginCallback* host = pdePluginCallbackObject();
    // Without settings the call fails, but the PPD-derived values above are already restored.
    if (!host || !host->printSettings()) {
        return false;
    }
    // Kept in restoredQuantity_ so that a view built after this call can show it in panelView.
    restoredQuantity_ = storedQuantity();
    showQuantity();
    if (auto* box = outlet<QCheckBox>(QStringLiteral("quantityButton"))) {
        // This checkbox shows and saves the ZESpecialColorOnSolidBlack option, not a quantity.
        box->setChecked(solidBlackMarkedOn());
    }
    updateUI();
    return true;
}

void SpColorModePDE::showQuantity() {
    // The dialog restores before it asks for the view: a view built later starts from here.
    if (auto* field = outlet<QLineEdit>(QStringLiteral("quantityField"))) {
        field->setText(restoredQuantity_);
        if (auto* slider = outlet<QSlider>(QStringLiteral("quantitySlider"))) {
            const QSignalBlocker block(slider);
            // Signals are blocked so that the slider's connection does not write the value back
            // into the field. Text that is not a number sets the slider to 0.
            slider->setValue(field->text().trimmed().toInt());
        }
    }
}

void SpColorModePDE::willShow() {
    PDE_TRACE("SpColorModePDE", "willShow");
    if (auto* version = outlet<QLabel>(QStringLiteral("pdeVersionText"))) {
        version->setText(pdeBundle().shortVersion());
    }
    if (auto* box = outlet<QCheckBox>(QStringLiteral("quantityButton"))) {
        box->setChecked(solidBlackMarkedOn());
    }
    // Menus and labels are rebuilt from the PPD on every show, before updateUI selects the stored
    // choices.
    initalizeUI();
    updateUI();
}

void SpColorModePDE::initalizeUI() {
    PDE_TRACE("SpColorModePDE", "initalizeUI");
    PopUpButtonCommon::setMenuFromPPDOption(
        outlet<QComboBox>(QStringLiteral("colorControlPopUpButton")),
        optionHandle(Row::SpecialColorControl));
    PopUpButtonCommon::setMenuFromPPDOption(
        outlet<QComboBox>(QStringLiteral("clearOutputModePopUpButton")),
        optionHandle(Row::ClearOutputMode));
    for (const Row row : {Row::SpecialColorControl, Row::ClearOutputMode}) {
        const QString name = QString::fromLatin1(ownedOption(row).labelName);
        auto* label = outlet<QLabel>(name);
        // The colon is added only when both the label and its PPD text exist; otherwise the label
        // keeps its text.
        const auto text = optionLabelText(name, optionHandle(row));
        if (label && text) {
            label->setText(*text + QLatin1Char(':'));
        }
    }
}

void SpColorModePDE::connectActions() {
    if (auto* popUp = outlet<QComboBox>(QStringLiteral("colorControlPopUpButton"))) {
        // activated fires only on a user's choice, so updateUI's setCurrentIndex does not offer
        // the choice again.
        QObject::connect(popUp, &QComboBox::activated, popUp,
                         [this](int) { requestSpecialColorControl(); });
    }
    if (auto* popUp = outlet<QComboBox>(QStringLiteral("clearOutputModePopUpButton"))) {
        QObject::connect(popUp, &QComboBox::activated, popUp,
                         [this](int) { requestClearOutputMode(); });
    }
    auto* matrix = outlet<QWidget>(QStringLiteral("colorOrderMatrix"));
    if (auto* group = matrix ? matrix->findChild<QButtonGroup*>() : nullptr) {
        QObject::connect(group, &QButtonGroup::idClicked, group,
                         [this](int) { requestSpecialColorOrder(); });
    }
    if (auto* box = outlet<QCheckBox>(QStringLiteral("mirrorButton"))) {
        QObject::connect(box, &QCheckBox::clicked, box, [this](bool) { requestMirror(); });
    }
    if (auto* stepper = outlet<QSpinBox>(QStringLiteral("whiteSizeXStepper"))) {
        // valueChanged also fires on programmatic changes; updateWhiteSize blocks the steppers'
        // signals so that a refresh sends no new offer.
        QObject::connect(stepper, &QSpinBox::valueChanged, stepper,
                         [this](int value) { requestTwoPassX(value); });
    }
    if (auto* stepper = outlet<QSpinBox>(QStringLiteral("whiteSizeYStepper"))) {
        QObject::connect(stepper, &QSpinBox::valueChanged, stepper,
                         [this](int value) { requestTwoPassY(value); });
    }
    auto* field = outlet<QLineEdit>(QStringLiteral("quantityField"));
    auto* slider = outlet<QSlider>(QStringLiteral("quantitySlider"));
    if (field) {
        // textEdited fires only on typing, not on setText, so the slider's writes and showQuantity
        // do not reach controlTextDidChange.
        QObject::connect(field, &QLineEdit::textEdited, field,
                         [this](const QString&) { controlTextDidChange(); });
    }
    if (field && slider) {
        // Moving the slider writes its value into the field the job takes the quantity from.
        QObject::connect(slider, &QSlider::valueChanged, field,
                         [field](int value) { field->setText(QString::number(value)); });
    }
}

bool SpColorModePDE::offerChoice(Row row, const QString& wanted) {
    PDE_TRACE("SpColorModePDE", "offerChoice");
    PDEPluginCallback* host = pdePluginCallbackObject();
    // Without a host the choice counts as rejected. A rejected choice leaves the stored choice
    // unchanged. updateUI runs either way, so the controls snap back to the stored choice.
    const bool accepted = host && host->willChangePPDOptionKeyValue(
                                      QString::fromLatin1(ownedOption(row).keyword), wanted);
    if (accepted) {
        setNewChoice(row, wanted);
    }
    updateUI();
    return accepted;
}

void SpColorModePDE::requestSpecialColorControl() {
    PDE_TRACE("SpColorModePDE", "requestSpecialColorControl");
    auto* popUp = outlet<QComboBox>(QStringLiteral("colorControlPopUpButton"));
    // Index -1 means nothing is selected, and then no offer is made.
    if (popUp && popUp->currentIndex() >= 0) {
        offerChoice(Row::SpecialColorControl, popUp->currentData().toString());
    }
}

void SpColorModePDE::requestClearOutputMode() {
    PDE_TRACE("SpColorModePDE", "requestClearOutputMode");
    auto* popUp = outlet<QComboBox>(QStringLiteral("clearOutputModePopUpButton"));
    if (popUp && popUp->currentIndex() >= 0) {
        offerChoice(Row::ClearOutputMode, popUp->currentData().toString());
    }
}

void SpColorModePDE::requestSpecialColorOrder() {
    PDE_TRACE("SpColorModePDE", "requestSpecialColorOrder");
    auto* matrix = outlet<QWidget>(QStringLiteral("colorOrderMatrix"));
    auto* group = matrix ? matrix->findChild<QButtonGroup*>() : nullptr;
    if (group) {
        // Button id 1 means ColorOnWhite. Any other checked id, including -1 when none is checked,
        // offers WhiteOnColor.
        offerChoice(Row::SpecialColorOrder,
                    group->checkedId() == 1 ? kColorOnWhite : kWhiteOnColor);
    }
}

void SpColorModePDE::requestMirror() {
    PDE_TRACE("SpColorModePDE", "requestMirror");
    if (auto* box = outlet<QCheckBox>(QStringLiteral("mirrorButton"))) {
        offerChoice(Row::Mirror, box->isChecked() ? kTrue : kFalse);
    }
}

void SpColorModePDE::requestTwoPassX(int hundredths) {
    PDE_TRACE("SpColorModePDE", "requestTwoPassX");
    offerTwoPass(true, hundredths);
}

void SpColorModePDE::requestTwoPassY(int hundredths) {
    PDE_TRACE("SpColorModePDE", "requestTwoPassY");
    offerTwoPass(false, hundredths);
}

void SpColorModePDE::offerTwoPass(bool isX, int hundredths) {
    PDEPluginCallback* host = pdePluginCallbackObject();
    // The stepper gives hundredths. In 2-pass mode, 12550 is offered as "X12550" and stored as
    // 125.5. In white-adjust mode it is offered as "125.50" and stored clamped to the minimum.
    const double value = hundredths;
    if (hasBothTwoPassOptions()) {
        const QString key = QLatin1String(isX ? "ZE2passX" : "ZE2passY");
        const QString wanted = QString::asprintf(isX ? "X%.0f" : "Y%.0f", value);
        if (host && host->willChangePPDOptionKeyValue(key, wanted)) {
            isX ? setNewTwoPassXChoice(value / 100.0) : setNewTwoPassYChoice(value / 100.0);
        }
    } else {
        const QString key = QLatin1String(isX ? "ZEWhiteAdjX" : "ZEWhiteAdjY");
        const QString wanted = QString::asprintf("%.02f", value / 100.0);
        if (host && host->willChangePPDOptionKeyValue(key, wanted)) {
            isX ? setNewWhiteAdjXChoice(value / 100.0) : setNewWhiteAdjYChoice(value / 100.0);
        }
    }
    updateUI();
}

void SpColorModePDE::controlTextDidChange() {
    PDE_TRACE("SpColorModePDE", "controlTextDidChange");
    auto* field = outlet<QLineEdit>(QStringLiteral("quantityField"));
    if (!field) {
        return;
    }
    // An emptied field becomes "0", so the slider moves to 0. The setText does not re-enter this
    // method.
    if (field->text().isEmpty()) {
        field->setText(QStringLiteral("0"));
    }
    if (auto* slider = outlet<QSlider>(QStringLiteral("quantitySlider"))) {
        const QSignalBlocker block(slider);
        slider->setValue(field->text().trimmed().toInt());
    }
}

void SpColorModePDE::PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) {
    PDE_TRACE("SpColorModePDE", "PPDOptionKeyValueDidChange");
    // Null strings are ignored entirely; the base panel is not told of them either.
    if (key.isNull() || ppdChoice.isNull()) {
        return;
    }
    PPDBackedPanel::PPDOptionKeyValueDidChange(key, ppdChoice);
    if (key == QLatin1String("ZE2passX") || key == QLatin1String("ZE2passY")) {
        // Choices for the 2-pass options are also stored as numbers; one that does not parse keeps
        // the current value.
        if (const auto value = twoPassValue(ppdChoice)) {
            key == QLatin1String("ZE2passX") ? setNewTwoPassXChoice(*value)
                                             : setNewTwoPassYChoice(*value);
        }
    }
}

bool SpColorModePDE::saveValuesAndReturnError() {
    PDE_TRACE("SpColorModePDE", "saveValuesAndReturnError");
    // Each save starts without an error.
    lastError_ = PanelError{};
    // Builds the view if needed, so that the quantity field can be read.
    if (!panelView()) {
        return false;
    }
    PDEPluginCallback* host = pdePluginCallbackObject();
    PrintSettings* settings = host ? host->printSettings() : nullptr;
    const auto control = choice(Row::SpecialColorControl);
    // A printer whose PPD names this panel without offering the colour control has no special
    // colour to save: its print is not held back for it.
    const bool printerHasNoControl = ppd() && !optionHandle(Row::SpecialColorControl);
    // Fails with status 0 when there are no settings, or when no colour control choice exists on a
    // printer that offers the option. With no PPD at all, a missing choice also fails.
    if (!settings || (!control && !printerHasNoControl)) {
        lastError_ = PanelError{QString::fromLatin1(kPanelKind), 0};
        return false;
    }
    if (control) {
        const auto* field = outlet<QLineEdit>(QStringLiteral("quantityField"));
        // Without the field, the default quantity is saved.
        const QString quantity = field ? field->text() : QString::number(kDefaultQuantity);
        for (const auto& [key, value] :
             {std::pair{QStringLiteral("ZESpecialColorControl"), *control},
              std::pair{QString::fromLatin1(kQuantityKey), quantity}}) {
            // The control is written before the quantity. A failing quantity write therefore
            // leaves the control already saved and returns that status.
            if (const int status = settings->setValue(key, value);
                status != PrintSettings::kNoErr) {
                lastError_ = PanelError{QString::fromLatin1(kPanelKind), status};
                return false;
            }
        }
    }
    // The host is known here because the settings came from it. The result is the host's answer
    // for the solid-black choice, and an unchecked or missing box offers False.
    const auto* box = outlet<QCheckBox>(QStringLiteral("quantityButton"));
    return host->willChangePPDOptionKeyValue(QStringLiteral("ZESpecialColorOnSolidBlack"),
                                             box && box->isChecked() ? kTrue : kFalse);
}

PanelSummary SpColorModePDE::summaryInfo() {
    PDE_TRACE("SpColorModePDE", "summaryInfo");
    PanelSummary summary = PPDBackedPanel::summaryInfo();
    PDEPluginCallback* host = pdePluginCallbackObject();
    // The quantity goes out with the colour control only (saveValuesAndReturnError): a printer
    // without that control is sent none, and the summary shows none.
    if (host && host->printSettings() && optionHandle(Row::SpecialColorControl) &&
        choice(Row::SpecialColorControl)) {
        summary.insert(pdeBundle().localizedString(QString::fromLatin1(kQuantityKey),
                                                   QString::fromLatin1(kQuantityKey)),
                       storedQuantity());
    }
    return summary;
}

std::optional<bool> SpColorModePDE::shouldPrint() {
    PDE_TRACE("SpColorModePDE", "shouldPrint");
    // Never holds the print back.
    return true;
}

std::optional<QVariantMap> SpColorModePDE::supportedPDEOptionDefaults() {
    // The host's default for the quantity setting.
    return QVariantMap{{QString::fromLatin1(kQuantityKey), kDefaultQuantity}};
}

// ---- refresh ----

void SpColorModePDE::setHidden(std::initializer_list<const char*> names, bool hidden) const {
    for (const char* name : names) {
        if (auto* widget = outlet<QWidget>(QLatin1String(name))) {
            widget->setHidden(hidden);
        }
    }
}

void SpColorModePDE::setEnabled(std::initializer_list<const char*> names, bool enabled) const {
    for (const char* name : names) {
        if (auto* widget = outlet<QWidget>(QLatin1String(name))) {
            widget->setEnabled(enabled);
        }
    }
}

void SpColorModePDE::setTextColor(std::initializer_list<const char*> names, bool enabled) const {
    for (const char* name : names) {
        if (auto* widget = outlet<QWidget>(QLatin1String(name))) {
            QPalette palette = widget->palette();
            // Enabled text is black. Disabled text takes the palette's disabled window-text
            // colour. Both WindowText and Text are set, so labels and fields change alike.
            QColor color(Qt::black);
            if (!enabled) {
                color = palette.color(QPalette::Disabled, QPalette::WindowText);
                // Some styles draw disabled text black as well; grey still tells it apart.
                if (color == QColor(Qt::black)) {
                    color = QColor(Qt::gray);
                }
            }
            palette.setColor(QPalette::WindowText, color);
            palette.setColor(QPalette::Text, color);
            widget->setPalette(palette);
        }
    }
}

void SpColorModePDE::showPicture(const char* name, const char* picture) const {
    auto* field = outlet<QLabel>(QLatin1String(name));
    if (!field) {
        return;
    }
    // A null picture name becomes an empty name. The property records the name shown, and the
    // pixmap comes from the bundle for that name.
    const QString pictureName = picture ? QString::fromLatin1(picture) : QString();
    field->setProperty("pictureName", pictureName);
    field->setPixmap(pdeBundle().picture(pictureName));
}

void SpColorModePDE::showPage(const char* tabViewName, const char* itemName) const {
    auto* tabView = outlet<QStackedWidget>(QLatin1String(tabViewName));
    // The page is found by object name among the tab view's descendants; a missing tab view or
    // page leaves the current page.
    if (auto* item = tabView ? tabView->findChild<QWidget*>(QLatin1String(itemName)) : nullptr) {
        tabView->setCurrentWidget(item);
    }
}

void SpColorModePDE::updateUI() {
    PDE_TRACE("SpColorModePDE", "updateUI");
    // Before the view exists there is nothing to refresh; restore and change handlers call this
    // freely.
    if (!pdeView()) {
        return;
    }
    updateTonerKind();
    updateColorControl();
    updateColorOrder();
    updateMirror();
    updateWhiteSize();
    updateQuantity();
}

void SpColorModePDE::updateTonerKind() {
    auto* label = outlet<QLabel>(QStringLiteral("tonerKindText"));
    const QString toner = choiceText(Row::SpecialTonerInstalled);
    auto say = [&](const char* key) {
        if (label) {
            label->setText(pdeBundle().localizedString(QLatin1String(key), QLatin1String(key)));
        }
    };
    // Any other toner text leaves the label and the pages as they were.
    if (toner == QLatin1String("White") || toner == QLatin1String("Clear")) {
        const bool white = toner == QLatin1String("White");
        say(white ? "White" : "Clear");
        showPage("rootTabView", "installedTabViewItem");
        showPage("spotColorKindTabView", white ? "whiteTabViewItem" : "clearTabViewItem");
    } else if (toner == QLatin1String("None")) {
        say("No Option");
        showPage("rootTabView", "notInstalledTabViewItem");
    }
}

void SpColorModePDE::updateColorControl() {
    if (!optionHandle(Row::SpecialColorControl)) {
        // A PPD without the colour control hides the control and all three pictures.
        setHidden({"colorControlPopUpButton", "colorControlText", "beforeImage", "afterImage",
                   "arrowImage"},
                  true);
        return;
    }
    const auto control = choice(Row::SpecialColorControl);
    if (!control) {
        return;
    }
    if (auto* popUp = outlet<QComboBox>(QStringLiteral("colorControlPopUpButton"))) {
        // findData gives -1 for a choice not in the menu, which clears the selection.
        popUp->setCurrentIndex(popUp->findData(*control));
    }
    setHidden({"beforeImage"}, false);
    // Unused shows only the before picture and turns off the colour order and the clear output.
    if (*control == kUnused) {
        setHidden({"afterImage", "arrowImage"}, true);
        setEnabled({"colorOrderMatrix", "clearOutputModePopUpButton"}, false);
        return;
    }
    setEnabled({"colorOrderMatrix"}, true);
    setHidden({"afterImage", "arrowImage"}, false);
    const char* picture = nullptr;
    // A choice with no table entry shows no after picture and leaves the clear-output pop-up's
    // enabled state as it was.
    for (const ControlPicture& entry : kControlPictures) {
        if (*control == QLatin1String(entry.choice)) {
            picture = entry.picture;
            setEnabled({"clearOutputModePopUpButton"}, entry.clearOutput);
            if (!entry.clearOutput) {
                setEnabled({"colorOrderMatrix"}, false);
            }
        }
    }
    showPicture("afterImage", picture);
}

void SpColorModePDE::updateColorOrder() {
    if (optionHandle(Row::ClearOutputMode)) {
        if (auto* popUp = outlet<QComboBox>(QStringLiteral("clearOutputModePopUpButton"))) {
            popUp->setCurrentIndex(choice(Row::ClearOutputMode)
                                       ? popUp->findData(choiceText(Row::ClearOutputMode))
                                       : -1);
        }
    } else {
        setHidden({"clearOutputModePopUpButton", "clearOutputModeText"}, true);
    }

    auto* matrixBox = outlet<QWidget>(QStringLiteral("colorOrderMatrix"));
    auto* group = matrixBox ? matrixBox->findChild<QButtonGroup*>() : nullptr;
    const auto whiteSizeTexts = {"whiteSizeText", "whiteSizeXText", "whiteSizeYText",
                                 "whiteSizeXField", "whiteSizeYField"};
    if (optionHandle(Row::SpecialColorOrder)) {
        // With the order option, the matrix follows the chosen order. The white-size controls are
        // enabled only for ColorOnWhite, but Unused and OnlySpecialColor then override this by
        // hiding the picture and disabling them. An order choice that is neither value leaves the
        // cell and picture unchanged.
        showPage("colorOrderTabView", "1");
        const QString order = choiceText(Row::SpecialColorOrder);
        if (order == kWhiteOnColor || order == kColorOnWhite) {
            const bool colorOnWhite = order == kColorOnWhite;
            if (QAbstractButton* cell = group ? group->button(colorOnWhite ? 1 : 0) : nullptr) {
                cell->setChecked(true);
            }
            showPicture("colorOrderImage", colorOnWhite ? "Pattern7-100" : "Pattern6-100");
            setTextColor(whiteSizeTexts, colorOnWhite);
            setEnabled({"whiteSizeXStepper", "whiteSizeYStepper"}, colorOnWhite);
        }
        const QString control = choiceText(Row::SpecialColorControl);
        if (control == kUnused || control == kOnlySpecialColor) {
            setHidden({"colorOrderImage"}, true);
            setTextColor(whiteSizeTexts, false);
            setEnabled({"whiteSizeXStepper", "whiteSizeYStepper"}, false);
        } else {
            setHidden({"colorOrderImage"}, false);
        }
        return;
    }
    // Without the order option, the order is derived. It is colour-on-white only when the PPD has
    // Duplex and ZESpecialTonerOrder is not marked WhiteOnColor, so an unmarked toner order counts
    // as colour-on-white. The text shown is the matching matrix cell's title.
    showPage("colorOrderTabView", "2");
    const ppd_choice_t* tonerOrder =
        ppd() ? ppdFindMarkedChoice(ppd(), "ZESpecialTonerOrder") : nullptr;
    const bool colorOnWhite =
        ppd() && ppdFindOption(ppd(), "Duplex") &&
        (!tonerOrder || QString::fromUtf8(tonerOrder->choice) != kWhiteOnColor);
    showPicture("colorOrderImage", colorOnWhite ? "Pattern7-100" : "Pattern6-100");
    if (auto* value = outlet<QLabel>(QStringLiteral("colorOrderValueText"))) {
        QAbstractButton* cell = group ? group->button(colorOnWhite ? 1 : 0) : nullptr;
        value->setText(cell ? cell->text() : QString());
    }
}

void SpColorModePDE::updateMirror() {
    if (!optionHandle(Row::Mirror)) {
        setHidden({"mirrorButton"}, true);
        return;
    }
    // Only "True" turns the mirror on. The picture follows the same value.
    const bool on = choiceText(Row::Mirror) == kTrue;
    if (auto* box = outlet<QCheckBox>(QStringLiteral("mirrorButton"))) {
        box->setChecked(on);
    }
    showPicture("mirrorImage", on ? "Mirror_Left_B" : "Mirror_Right_B");
}

void SpColorModePDE::updateWhiteSize() {
    const bool twoPass = hasBothTwoPassOptions();
    // The 2-pass values are shown in 2-pass mode, and the white-adjust values otherwise.
    const double x = twoPass ? twoPassXChoice_ : whiteAdjXChoice_;
    const double y = twoPass ? twoPassYChoice_ : whiteAdjYChoice_;
    // In 2-pass mode this method leaves the white-size controls' visibility alone.
    if (!twoPass) {
        setHidden({"whiteSizeText", "whiteSizeXText", "whiteSizeYText", "whiteSizeXField",
                   "whiteSizeYField", "whiteSizeXStepper", "whiteSizeYStepper"},
                  !adjustmentWhiteSizeIsVisible_);
    }
    for (const auto& [field, stepper, value] :
         {std::tuple{"whiteSizeXField", "whiteSizeXStepper", x},
          std::tuple{"whiteSizeYField", "whiteSizeYStepper", y}}) {
        if (auto* label = outlet<QLabel>(QLatin1String(field))) {
            // For example, 100.5 is shown as "100.50%".
            label->setText(QString::asprintf("%.02f%%", value));
        }
        if (auto* spin = outlet<QSpinBox>(QLatin1String(stepper))) {
            const QSignalBlocker block(spin);
            // Rounded: 100.49 times 100 lies just below 10049 in binary.
            spin->setValue(static_cast<int>(std::lround(value * 100.0)));
        }
    }
}

void SpColorModePDE::updateQuantity() {
    const QString control = choiceText(Row::SpecialColorControl);
    // The quantity controls are live only for these three choices; ApSet, OnlySpecialColor, Unused
    // and any other choice turn them off.
    const bool on = control == QLatin1String("AllPage") ||
                    control == QLatin1String("ExceptWhite") ||
                    control == QLatin1String("IncludeWhite");
    setEnabled({"quantityButton", "quantitySlider", "quantityField"}, on);
    setTextColor({"quantityText", "quantityLowText", "quantityHighText"}, on);
}
