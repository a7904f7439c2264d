/*
 * Printer-settings panel that shows the printer's PPD options for quality, colour, feed and paper
 * as pop-ups and check boxes, and keeps the job-spool box as a print setting. PPDBackedPanel,
 * given the owned-option table, holds the option handles and current choices. This class adds the
 * rules between options in updateUI, and handles three options by hand: screen selection and high
 * gloss, whose pop-ups report changes straight to the host, and the hard disk, which may come only
 * from a PPD default attribute. The view is built lazily by panelView, and restore, willShow and
 * both pop-up handlers all end in updateUI, which does nothing before the view exists.
 */
#include "dialog_extensions/printer_settings/PrinterSettingPDE.h"

#include "dialog_extensions/common/PopUpButtonCommon.h"
#include "dialog_extensions/common/PpdText.h"
#include "dialog_extensions/printer_settings/PrinterSettingPDEView.h"
#include "platform/foundation/SystemFolders.h"
#include "platform/printdialog/PdeTrace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>

namespace {

// Compared against PPD choices of the boolean options and written as the job-spool print setting.
const QString kTrue = QStringLiteral("True");

// Any address inside this module tells which bundle the panel belongs to.
const char kModuleMarker = 0;

} // namespace

std::unique_ptr<PrinterSettingPDE> PrinterSettingPDE::initWithCallback(PDEPluginCallback* host) {
    PDE_TRACE("PrinterSettingPDE", "initWithCallback");
    // When no bundle is found for this module, no panel is made and the plugin answers with no
    // panel list.
    auto bundle = PluginBundle::forModuleContaining(&kModuleMarker);
    if (!bundle) {
        return nullptr;
    }
    return std::make_unique<PrinterSettingPDE>(host, std::move(bundle));
}

PrinterSettingPDE::PrinterSettingPDE(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle)
    : PPDBackedPanel(host, std::move(bundle), PrinterSettingOptions::table()) {
    // A printer that declares its hard disk without offering the option.
    if (ppd() && !optionHandle(Row::HDD)) {
        // Kept only when the PPD has no ZEHDD option; setDefaults and updateUI then use the
        // attribute in place of the option.
        ppdDefaultZEHDD_ = ppdFindAttr(ppd(), "DefaultZEHDD", nullptr);
    }
    // Runs in this constructor's body, so the virtual call resolves to this class's version, which
    // includes the hard-disk default.
    setDefaults();
}

QString PrinterSettingPDE::panelKind() {
    return QString::fromLatin1(kPanelKind);
}

// False when the row has no current choice, whatever value is asked for.
bool PrinterSettingPDE::isChoice(Row row, const QString& value) const {
    const auto current = choice(row);
    return current && *current == value;
}

template <typename T>
void PrinterSettingPDE::setEnabled(const char* outletName, bool enabled) const {
    // A missing outlet is skipped, so printers whose view lacks a control need no special case.
    if (T* control = outlet<T>(QString::fromLatin1(outletName))) {
        control->setEnabled(enabled);
    }
}

void PrinterSettingPDE::setDefaults() {
    PDE_TRACE("PrinterSettingPDE", "setDefaults");
    // Base defaults come first; then, with no ZEHDD option but a DefaultZEHDD value, that value
    // becomes the HDD row's choice. For example, DefaultZEHDD "True" makes isChoice(HDD, "True")
    // hold for rotate sort.
    PPDBackedPanel::setDefaults();
    if (!optionHandle(Row::HDD) && ppdDefaultZEHDD_ && ppdDefaultZEHDD_->value) {
        setNewChoice(Row::HDD, QString::fromUtf8(ppdDefaultZEHDD_->value));
    }
}

QWidget* PrinterSettingPDE::panelView() {
    PDE_TRACE("PrinterSettingPDE", "panelView");
    // The view is built once, so initializeUI and connectActions run only on the first call and
    // controls are never connected twice.
    if (!pdeView()) {
        setView(PrinterSettingPDEView::build());
        initializeUI();
        connectActions();
    }
    return pdeView();
}

void PrinterSettingPDE::initializeUI() {
    PDE_TRACE("PrinterSettingPDE", "initializeUI");
    const PluginBundle& bundle = pdeBundle();
    if (auto* tabs = outlet<QTabWidget>(QStringLiteral("settingTabs"))) {
        const char* keys[] = {"Quality1", "Quality2", "Feed", "Paper"};
        // Only the first four tabs get titles, one per key; a missing translation falls back to
        // the key itself.
        for (int i = 0; i < tabs->count() && i < 4; ++i) {
            const QString key = QString::fromLatin1(keys[i]);
            tabs->setTabText(i, bundle.localizedString(key, key));
        }
    }
    if (auto* version = outlet<QLabel>(QStringLiteral("pdeVersionText"))) {
        version->setText(QStringLiteral("Version %1").arg(bundle.shortVersion()));
    }
    for (int row = 0; row < optionCount(); ++row) {
        const PPDOwnedOption& owned = ownedOption(row);
        const ppd_option_t* handle = optionHandle(row);
        if (owned.kind == PPDOwnedOption::Kind::PopUp) {
            PopUpButtonCommon::setMenuFromPPDOption(
                outlet<QComboBox>(QString::fromLatin1(owned.controlName)), handle);
        }
        // A label whose option is missing is left alone; the control is hidden by updateUI.
        if (handle) {
            applyOptionLabel(row);
        }
    }
    if (auto* jobSpool = outlet<QCheckBox>(QStringLiteral("_jobSpoolCheckBox"))) {
        jobSpool->setText(bundle.localizedString(QStringLiteral("JOB SPOOL BUTTON TITLE"), {}));
    }
    if (auto* open = outlet<QPushButton>(QStringLiteral("OpenDirectoryButton"))) {
        // The folder button is hidden when the printer has no ZEFileOutput option.
        open->setHidden(!optionHandle(Row::FileOutput));
        open->setText(bundle.localizedString(QStringLiteral("FileOutputButtonTitle"), {}));
    }
}

void PrinterSettingPDE::connectActions() {
    connectOwnedControls();
    if (auto* screen = outlet<QComboBox>(QStringLiteral("_screenSelectionPopupButton"))) {
        QObject::connect(screen, &QComboBox::activated, screen,
                         [this](int) { requestNewScreenSelection(); });
    }
    if (auto* gloss = outlet<QComboBox>(QStringLiteral("_highGlossModePopUpButton"))) {
        QObject::connect(gloss, &QComboBox::activated, gloss,
                         [this, gloss](int) { requestNewHighGlossMode(gloss); });
    }
    if (auto* open = outlet<QPushButton>(QStringLiteral("OpenDirectoryButton"))) {
        QObject::connect(open, &QPushButton::clicked, open, [this] { requestOpenDirectory(); });
    }
}

// Every path returns true, including when there is no view or no print settings.
bool PrinterSettingPDE::restoreValuesAndReturnError() {
    PDE_TRACE("PrinterSettingPDE", "restoreValuesAndReturnError");
    // Before the view exists there is nothing to restore into.
    if (!pdeView()) {
        return true;
    }
    // Defaults go first so that options with no marked choice in the PPD keep their default, while
    // marked ones override it.
    setDefaults();
    if (ppd()) {
        for (int row = 0; row < optionCount(); ++row) {
            // Screen selection is skipped because updateUI reads its mark from the PPD directly.
            if (row == Row::ScreenSelection) {
                continue;
            }
            const ppd_choice_t* marked = ppdFindMarkedChoice(ppd(), ownedOption(row).keyword);
            if (!marked) {
                continue;
            }
            const QString keyword = QString::fromUtf8(marked->choice);
            // High gloss is matched by item data against the marked keyword and set only on the
            // pop-up, never as a choice; if nothing matches, the pop-up is left as it is.
            if (row == Row::HighGlossMode) {
                auto* gloss = outlet<QComboBox>(QStringLiteral("_highGlossModePopUpButton"));
                if (const int index = gloss ? gloss->findData(keyword) : -1; index >= 0) {
                    gloss->setCurrentIndex(index);
                }
                continue;
            }
            setNewChoice(row, keyword);
        }
    }
    PrintSettings* settings =
        pdePluginCallbackObject() ? pdePluginCallbackObject()->printSettings() : nullptr;
    if (!settings) {
        return true;
    }
    QString value;
    const int status = settings->getValue(QString::fromLatin1(kJobSpoolKey), &value);
    if (auto* jobSpool = outlet<QCheckBox>(QStringLiteral("_jobSpoolCheckBox"))) {
        // Checked only when the setting reads exactly "True"; a missing key or any other value
        // leaves it unchecked.
        jobSpool->setChecked(status == PrintSettings::kNoErr && value == kTrue);
    }
    updateUI();
    return true;
}

void PrinterSettingPDE::willShow() {
    PDE_TRACE("PrinterSettingPDE", "willShow");
    // When print settings exist, restore already ran updateUI, so it runs twice here.
    restoreValuesAndReturnError();
    updateUI();
}

void PrinterSettingPDE::updateUI() {
    PDE_TRACE("PrinterSettingPDE", "updateUI");
    if (!pdeView()) {
        return;
    }
    // Resolution, and what it enables.
    if (!optionHandle(Row::Resolution)) {
        setOptionHidden(Row::Resolution, true);
    } else {
        showOption(Row::Resolution);
        // For example, GRADATION enables error diffusion and disables the printer-halftone box,
        // while NORMAL enables toner saving and the black-toner box.
        const bool gradation = isChoice(Row::Resolution, QStringLiteral("GRADATION"));
        setEnabled<QCheckBox>("errorDiffusionButton", gradation);
        setEnabled<QCheckBox>("usePrinterHalfButton", !gradation);
        const bool normal = isChoice(Row::Resolution, QStringLiteral("NORMAL"));
        setEnabled<QComboBox>("tonerSavingPopUpButton", normal);
        setEnabled<QCheckBox>("dontSaveBlackTonerButton", normal);
    }
    // Screen selection shows the PPD's marked choice by its text.
    const ppd_option_t* screen = optionHandle(Row::ScreenSelection);
    setOptionHidden(Row::ScreenSelection, !screen);
    if (screen) {
        const ppd_choice_t* marked = ppdFindMarkedChoice(ppd(), "ZEScreenSelection");
        auto* popUp = outlet<QComboBox>(QStringLiteral("_screenSelectionPopupButton"));
        if (marked && popUp) {
            // Matched by the decoded display text of the marked choice, not by its keyword; when
            // no item matches, the current index stays.
            const int index = popUp->findText(PpdText::decode(marked->text).value_or(QString()));
            if (index >= 0) {
                popUp->setCurrentIndex(index);
            }
        }
    }
    for (Row row : {Row::ErrorDiffusion, Row::ImageSmoothing, Row::Mirror, Row::Trapping,
                    Row::HairLine, Row::OverPrint, Row::AlwaysPrnHT}) {
        showOption(row);
    }
    // High gloss: only its visibility follows the PPD.
    setOptionHidden(Row::HighGlossMode, !optionHandle(Row::HighGlossMode));
    // Output mode, and the black-toner box it governs together with the resolution.
    if (!optionHandle(Row::OutputMode)) {
        setOptionHidden(Row::OutputMode, true);
    } else {
        showOption(Row::OutputMode);
        // A missing resolution choice counts as NORMAL. This block runs after the resolution block
        // and overrides its setting of the black-toner box. For example, resolution NORMAL with
        // output mode "False" disables the box.
        const bool resolutionNormal =
            choice(Row::Resolution).value_or(QStringLiteral("NORMAL")) == QLatin1String("NORMAL");
        setEnabled<QCheckBox>("dontSaveBlackTonerButton",
                              !isChoice(Row::OutputMode, QStringLiteral("False")) &&
                                  resolutionNormal);
    }
    for (Row row : {Row::OutputModeBlack, Row::ScreenObo, Row::Tone, Row::PSColorMatch}) {
        showOption(row);
    }
    // Special colour space: usable only while the special-colour control is unused.
    showOption(Row::SpecialColorSpace);
    // The special-colour control comes from the print setting, or from the PPD default choice when
    // the key is not found. Any other status, or no such option, leaves it unknown, and an unknown
    // control enables the box like "Unused".
    if (optionHandle(Row::SpecialColorSpace) && pdePluginCallbackObject()) {
        if (PrintSettings* settings = pdePluginCallbackObject()->printSettings()) {
            std::optional<QString> control;
            QString value;
            const int status =
                settings->getValue(QString::fromLatin1(kSpecialColorControlKey), &value);
            if (status == PrintSettings::kNoErr) {
                control = value;
            } else if (status == PrintSettings::kPMKeyNotFound) {
                if (const ppd_option_t* option = ppdFindOption(ppd(), kSpecialColorControlKey)) {
                    control = QString::fromUtf8(option->defchoice);
                }
            }
            setEnabled<QCheckBox>("checkButton", !control || *control == QLatin1String("Unused"));
        }
    }
    showOption(Row::Separationorder);
    showOption(Row::DrumClean);
    // Job spool needs the printer's hard disk.
    if (auto* jobSpool = outlet<QCheckBox>(QStringLiteral("_jobSpoolCheckBox"))) {
        // With a ZEHDD option, job spool is enabled only for the choice "True". Without one, the
        // box is hidden unless the DefaultZEHDD attribute was found, whatever its value.
        if (optionHandle(Row::HDD)) {
            jobSpool->setEnabled(isChoice(Row::HDD, kTrue));
        } else {
            jobSpool->setHidden(!ppdDefaultZEHDD_);
        }
    }
    for (Row row : {Row::MediaType, Row::ZEMediaType, Row::TraySwitch, Row::ManualFeed,
                    Row::MPTPageSizeCheck, Row::PageSizeCheck, Row::Collate}) {
        showOption(row);
    }
    // Rotate sort needs the hard disk and collated copies.
    showOption(Row::RotateSort);
    if (optionHandle(Row::RotateSort)) {
        // A missing Collate choice counts as collated. For example, HDD "True" with Collate
        // "False" disables rotate sort.
        const bool collate = choice(Row::Collate).value_or(kTrue) == kTrue;
        setEnabled<QCheckBox>("rotateSortButton", isChoice(Row::HDD, kTrue) && collate);
    }
    for (Row row : {Row::EnvRotate, Row::OutputBin, Row::FileOutput}) {
        showOption(row);
    }
    // A printer may have none of a tab's options: an empty tab is not offered.
    if (auto* tabs = outlet<QTabWidget>(QStringLiteral("settingTabs"))) {
        // isHidden tests each control's own hidden flag rather than visibility, so controls on
        // tabs not currently shown still count. Labels are not counted, but the folder button is.
        for (int i = 0; i < tabs->count(); ++i) {
            const QList<QAbstractButton*> buttons =
                tabs->widget(i)->findChildren<QAbstractButton*>();
            const QList<QComboBox*> popUps = tabs->widget(i)->findChildren<QComboBox*>();
            const bool anyShown =
                std::any_of(buttons.begin(), buttons.end(),
                            [](const QWidget* control) { return !control->isHidden(); }) ||
                std::any_of(popUps.begin(), popUps.end(),
                            [](const QWidget* control) { return !control->isHidden(); });
            tabs->setTabVisible(i, anyShown);
        }
    }
}

void PrinterSettingPDE::requestNewScreenSelection() {
    PDE_TRACE("PrinterSettingPDE", "requestNewScreenSelection");
    auto* popUp = outlet<QComboBox>(QStringLiteral("_screenSelectionPopupButton"));
    // The chosen item's data is sent as the new ZEScreenSelection value. Nothing is stored
    // locally, so the updateUI that follows reselects whatever choice the PPD has marked.
    if (popUp && popUp->currentIndex() >= 0 && pdePluginCallbackObject()) {
        // The PPD's mark is what this pop-up shows; the answer changes nothing here.
        pdePluginCallbackObject()->willChangePPDOptionKeyValue(QStringLiteral("ZEScreenSelection"),
                                                               popUp->currentData().toString());
    }
    updateUI();
}

void PrinterSettingPDE::requestNewHighGlossMode(QObject* sender) {
    PDE_TRACE("PrinterSettingPDE", "requestNewHighGlossMode");
    auto* gloss = outlet<QComboBox>(QStringLiteral("_highGlossModePopUpButton"));
    // The lambda passes the pop-up captured at connect time, which matches the outlet for as long
    // as that widget lives.
    if (!gloss || sender != gloss) {
        return;
    }
    if (gloss->currentIndex() >= 0 && pdePluginCallbackObject()) {
        pdePluginCallbackObject()->willChangePPDOptionKeyValue(QStringLiteral("ZEHighGlossMode"),
                                                               gloss->currentData().toString());
    }
    updateUI();
}

// Only the job-spool setting is written here. It returns false without print settings, and
// otherwise reports whether setValue succeeded.
bool PrinterSettingPDE::saveValuesAndReturnError() {
    PDE_TRACE("PrinterSettingPDE", "saveValuesAndReturnError");
    PrintSettings* settings =
        pdePluginCallbackObject() ? pdePluginCallbackObject()->printSettings() : nullptr;
    if (!settings) {
        return false;
    }
    auto* jobSpool = outlet<QCheckBox>(QStringLiteral("_jobSpoolCheckBox"));
    // A missing box is saved as "False".
    const bool on = jobSpool && jobSpool->checkState() == Qt::Checked;
    return settings->setValue(QString::fromLatin1(kJobSpoolKey),
                              on ? kTrue : QStringLiteral("False")) == PrintSettings::kNoErr;
}

void PrinterSettingPDE::requestOpenDirectory() {
    PDE_TRACE("PrinterSettingPDE", "requestOpenDirectory");
    const std::filesystem::path caches = SystemFolders::machineCaches();
    // Opens the folder with the desktop's default handler; whether it opened is not checked.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(caches.string())));
}
