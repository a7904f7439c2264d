/*
 * Runs the print dialog's position-adjustment panel by driving a PrintPositionAdjustManager, which
 * holds every value and the adjustment switches. panelView builds the view once and connectActions
 * wires its controls, so each user action goes to a request handler. The handler writes through
 * the manager, whose setters round and clamp, then an updateUI* method reads the stored value back
 * into the text field, the stepper and a preview picture. willShow picks the shown side from the
 * job's duplex mode before initalizeUI runs, and shouldPrint hands the values to the manager for
 * the job. Typed text is handled only while viewIsShow_ is set, between willShow and shouldHide.
 */
#include "dialog_extensions/position_adjust/PrintPositionAdjustPDE.h"

#include "dialog_extensions/position_adjust/PrintPositionAdjustPDEView.h"
#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintingManager.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <cmath>

namespace {

using Manager = PrintPositionAdjustManager;

// The picture of each preview code (without the back bit) in the X / Y groups and the skew group.
struct Picture {
    // Preview code: the X bits sit in the high nibble and the Y bits in the low nibble, with 1 and
    // 2 as the two directions away from neutral.
    std::uint64_t code;
    // Name piece of the picture in the scale group.
    const char* scale;
    // Name piece of the picture in the position group, for the same code.
    const char* position;
};
// Covers all nine combinations of 0, 1 and 2 in each nibble, so any code previewCode builds finds
// exactly one entry.
constexpr Picture kPictures[] = {
    {0x00, "Non", "Non"},   {0x10, "XbYn", "XpYn"}, {0x01, "XnYb", "XnYp"},
    {0x11, "XbYb", "XpYp"}, {0x12, "XbYs", "XpYm"}, {0x20, "XsYn", "XmYn"},
    {0x02, "XnYs", "XnYm"}, {0x22, "XsYs", "XmYm"}, {0x21, "XsYb", "XmYp"},
};
// Skew has one axis: 0x01 for a value above zero and 0x02 for one below, matching updateUISkew.
constexpr struct {
    std::uint64_t code;
    const char* name;
} kSkewPictures[] = {{0x00, "Non"}, {0x01, "Plus"}, {0x02, "Minus"}};

// A radio matrix is a plain widget that holds its buttons in a child QButtonGroup. This returns
// the first such group, or null when the matrix or its group is missing.
QButtonGroup* groupOf(QWidget* matrix) {
    return matrix ? matrix->findChild<QButtonGroup*>() : nullptr;
}

// Checks the cell whose group id is tag. A missing matrix, group or cell is skipped without error.
// setChecked does not emit idClicked, so selecting a cell here never calls the request handlers.
void selectCell(QWidget* matrix, int tag) {
    if (QButtonGroup* group = groupOf(matrix)) {
        if (QAbstractButton* cell = group->button(tag)) {
            cell->setChecked(true);
        }
    }
}

} // namespace

// No manager means no bundle to draw texts and pictures from, so no panel is made and the caller
// gets null.
std::unique_ptr<PrintPositionAdjustPDE>
PrintPositionAdjustPDE::initWithCallback(PDEPluginCallback* host) {
    PDE_TRACE("PrintPositionAdjustPDE", "initWithCallback");
    auto manager = PrintPositionAdjustManager::initWithCallback(host);
    if (!manager) {
        return nullptr;
    }
    return std::make_unique<PrintPositionAdjustPDE>(host, std::move(manager));
}

// Keeps the host borrowed and takes ownership of the manager.
PrintPositionAdjustPDE::PrintPositionAdjustPDE(
    PDEPluginCallback* host, std::unique_ptr<PrintPositionAdjustManager> prtManager)
    : pdePluginCallbackObject_(host), prtManager_(std::move(prtManager)) {
    PDE_TRACE("PrintPositionAdjustPDE", "PrintPositionAdjustPDE");
    ppd_ = host ? host->ppdFile() : nullptr;
    // Null when there is no PPD or the printer's PPD has no Duplex option. initalizeUI then hides
    // the two-sided controls.
    ppdDuplexOption_ = ppd_ ? ppdFindOption(ppd_, "Duplex") : nullptr;
}

// Deletes the view even after a window has adopted it as a child.
PrintPositionAdjustPDE::~PrintPositionAdjustPDE() {
    // The view is the panel's even when a window has taken it in as a child.
    delete pdeView_.data();
}

// Looks the key up in the language bundle and falls back to the key itself when no translation
// exists.
QString PrintPositionAdjustPDE::localized(const char* key) const {
    return prtManager_->getLangBundle().localizedString(QLatin1String(key), QLatin1String(key));
}

QString PrintPositionAdjustPDE::panelName() {
    PDE_TRACE("PrintPositionAdjustPDE", "panelName");
    // Looked up once and cached in thePDEName_.
    if (!thePDEName_) {
        thePDEName_ = localized("PanelName");
    }
    return *thePDEName_;
}

QString PrintPositionAdjustPDE::panelKind() {
    return QString::fromLatin1(kPanelKind);
}

// Lists no PPD option keys. The values reach the job as job options through the manager, not
// through PPD options of this panel.
QStringList PrintPositionAdjustPDE::supportedPPDOptionKeys() {
    return {};
}

// Does no work and returns true. The values live in the manager, which loaded them when it was
// built.
bool PrintPositionAdjustPDE::restoreValuesAndReturnError() {
    return true;
}

// Does no work and returns true. The values go out through shouldPrint instead.
bool PrintPositionAdjustPDE::saveValuesAndReturnError() {
    return true;
}

PanelSummary PrintPositionAdjustPDE::summaryInfo() {
    return {};
}

void PrintPositionAdjustPDE::PPDOptionKeyValueDidChange(const QString&, const QString&) {}

QWidget* PrintPositionAdjustPDE::panelView() {
    PDE_TRACE("PrintPositionAdjustPDE", "panelView");
    // Built once: a second interface would leave the dialog showing controls the panel no
    // longer drives.
    if (!pdeView_) {
        // A freshly built view has no texts or help yet, so both init flags are cleared and the
        // next initalizeUI and help request fill them in.
        pdeView_ = PrintPositionAdjustPDEView::build(prtManager_->getPDEBundle());
        uiIsInited_ = false;
        helpIsInited_ = false;
        connectActions();
    }
    return pdeView_;
}

// Every connection uses the view as its context object, so the connections end when the view is
// destroyed. Any control the view lacks is skipped.
void PrintPositionAdjustPDE::connectActions() {
    QWidget* view = pdeView_;
    if (auto* box = outlet<QCheckBox>("adjustEnableCheckButton")) {
        QObject::connect(box, &QCheckBox::clicked, view, [this] { requestAdjustEnable(); });
    }
    if (QButtonGroup* group = groupOf(outlet<QWidget>("longOrShortButton"))) {
        QObject::connect(group, &QButtonGroup::idClicked, view,
                         [this](int tag) { requestLongOrShort(tag); });
    }
    if (QButtonGroup* group = groupOf(outlet<QWidget>("surfaceOrBackButton"))) {
        QObject::connect(group, &QButtonGroup::idClicked, view,
                         [this](int tag) { requestSurfaceOrBack(tag); });
    }
    const std::pair<const char*, void (PrintPositionAdjustPDE::*)()> steppers[] = {
        {"xScaleStepper", &PrintPositionAdjustPDE::requestXScaleStepper},
        {"yScaleStepper", &PrintPositionAdjustPDE::requestYScaleStepper},
        {"xPositionStepper", &PrintPositionAdjustPDE::requestXPositionStepper},
        {"yPositionStepper", &PrintPositionAdjustPDE::requestYPositionStepper},
        {"skewStepper", &PrintPositionAdjustPDE::requestSkewStepper},
    };
    // The member pointer is copied in with an init-capture, because a lambda cannot capture a
    // structured binding directly before C++20.
    for (const auto& [name, action] : steppers) {
        if (auto* spin = outlet<QDoubleSpinBox>(name)) {
            // valueChanged also fires on programmatic setValue. Each place that sets a stepper
            // from stored values blocks its signals, so only user steps reach here.
            QObject::connect(spin, &QDoubleSpinBox::valueChanged, view,
                             [this, action = action] { (this->*action)(); });
        }
    }
    const std::pair<const char*, void (PrintPositionAdjustPDE::*)()> buttons[] = {
        {"setDefaultButton", &PrintPositionAdjustPDE::requestSetDefault},
        {"savePrtSettingsButton", &PrintPositionAdjustPDE::requestSavePrtSettings},
        {"testPrintButton", &PrintPositionAdjustPDE::requestTestPrint},
        {"APResetAdjCheckButton", &PrintPositionAdjustPDE::requestAPResetAdj},
        {"helpButton", &PrintPositionAdjustPDE::requestPrtPosAdjHelp},
        {"helpViewOKButton", &PrintPositionAdjustPDE::requestHelpViewOKButton},
    };
    for (const auto& [name, action] : buttons) {
        if (auto* button = outlet<QAbstractButton>(name)) {
            QObject::connect(button, &QAbstractButton::clicked, view,
                             [this, action = action] { (this->*action)(); });
        }
    }
    // The original observes the text notifications of every text control in the process; the
    // panel's own value fields are the only ones that can pass its checks, so it listens to them.
    for (const char* name :
         {"xScaleText", "yScaleText", "xPositionText", "yPositionText", "skewText"}) {
        // Each field passes itself as the sender, and its "tag" property picks the handler.
        if (auto* field = outlet<QLineEdit>(name)) {
            QObject::connect(field, &QLineEdit::textEdited, view,
                             [this, field] { ctrlTextDidChange(field); });
            QObject::connect(field, &QLineEdit::editingFinished, view,
                             [this, field] { ctrlTextDidEndEditing(field); });
        }
    }
}

// ---- showing ----

std::uint64_t PrintPositionAdjustPDE::getDuplexSetting() const {
    // Without print settings, or when the duplex mode cannot be read, the panel treats the job as
    // single-sided.
    PrintSettings* settings =
        pdePluginCallbackObject_ ? pdePluginCallbackObject_->printSettings() : nullptr;
    int mode = PrintingManager::kPMDuplexNone;
    if (!settings || PrintingManager::PMGetDuplex(*settings, &mode) != PrintSettings::kNoErr) {
        return PrintingManager::kPMDuplexNone;
    }
    return static_cast<std::uint64_t>(mode);
}

// The panel always opens on the front face of whichever edge the job's duplex mode names. A
// long-edge (no tumble) job shows LongSurface with tag 2, a short-edge (tumble) job ShortSurface
// with tag 3, and any other job Simplex with tag 1.
void PrintPositionAdjustPDE::willShow() {
    PDE_TRACE("PrintPositionAdjustPDE", "willShow");
    const std::uint64_t mode = getDuplexSetting();
    if (mode == PrintingManager::kPMDuplexNoTumble) {
        isLongOrShort_ = 2;
        prtManager_->setViewSetting(Manager::LongSurface);
    } else if (mode == PrintingManager::kPMDuplexTumble) {
        isLongOrShort_ = 3;
        prtManager_->setViewSetting(Manager::ShortSurface);
    } else {
        isLongOrShort_ = 1;
        prtManager_->setViewSetting(Manager::Simplex);
    }
    isSurfaceOrBack_ = 1;
    initalizeUI();
    // Set only after initalizeUI has filled the controls, so typed-text handling starts once the
    // fields show stored values.
    viewIsShow_ = true;
}

bool PrintPositionAdjustPDE::shouldHide() {
    PDE_TRACE("PrintPositionAdjustPDE", "shouldHide");
    // Typed text arriving while the panel is hidden is ignored from now on.
    viewIsShow_ = false;
    return true;
}

std::optional<bool> PrintPositionAdjustPDE::shouldPrint() {
    PDE_TRACE("PrintPositionAdjustPDE", "shouldPrint");
    // Storing the values for the job happens here, as the dialog prints. The manager's result is
    // returned as the answer.
    return prtManager_->saveCurrentValueAtPPD();
}

// Width of the two-sided caption at 7.2 per character, clamped to 44 to 140. A short text whose
// characters, all but one, take three UTF-8 bytes gets 88 instead. Example: five characters with
// one ASCII make 13 bytes, which equals 3×5−2, and 5×7.2 = 36 < 44, so the width is 88. Five ASCII
// characters give 44. Twenty or more characters hit 140.
double PrintPositionAdjustPDE::sideCaptionWidth(const QString& text) {
    const auto units = static_cast<double>(text.size());
    const auto bytes = static_cast<double>(text.toUtf8().size());
    double width = units * 7.2;
    if (width < 44.0) {
        // Wide characters (three UTF-8 bytes each, one ASCII character allowed) need room.
        width = bytes == 3.0 * units - 2.0 ? 88.0 : 44.0;
    } else if (width > 140.0) {
        width = 140.0;
    }
    return width;
}

// Width of each face cell: the longer caption at 7.2 per character, plus 37 for the button's mark
// and margins, clamped to 100 to 198. Example: 4 characters give 65.8, so 100. 15 give 145. 23
// give 202.6, so 198.
double PrintPositionAdjustPDE::sideCellWidth(const QString& surface, const QString& back) {
    const auto longest = static_cast<double>(std::max(surface.size(), back.size()));
    return std::clamp(longest * 7.2 + 23.0 + 14.0, 100.0, 198.0);
}

void PrintPositionAdjustPDE::initalizeUI() {
    PDE_TRACE("PrintPositionAdjustPDE", "initalizeUI");
    // Calling panelView first makes sure the view and its connections exist.
    if (!panelView()) {
        return;
    }
    // The static setup (texts, widths, hidden duplex controls, stepper ranges) runs once per built
    // view. The selection and values below are refreshed on every call.
    if (!uiIsInited_) {
        uiIsInited_ = true;
        if (auto* version = outlet<QLabel>("verLabel")) {
            version->setText(
                QStringLiteral("Version %1")
                    .arg(prtManager_->getPDEBundle().infoValue(QStringLiteral("CFBundleVersion"))));
        }
        // With no Duplex option in the PPD, only the simplex values can be seen or edited.
        if (!ppdDuplexOption_) {
            for (const char* name : {"twosidedLabel", "surfaceOrBackButton", "longOrShortButton"}) {
                if (auto* widget = outlet<QWidget>(name)) {
                    widget->hide();
                }
            }
        }
        if (auto* box = outlet<QCheckBox>("adjustEnableCheckButton")) {
            box->setText(localized("AdjEna"));
        }
        if (auto* caption = outlet<QLabel>("twosidedLabel")) {
            const QString text = localized("TwoSid");
            caption->setFixedWidth(static_cast<int>(std::lround(sideCaptionWidth(text))));
            caption->setText(text);
        }
        if (QButtonGroup* group = groupOf(outlet<QWidget>("longOrShortButton"))) {
            const char* keys[] = {"Simp", "LonEd", "ShoEd"};
            for (int tag = 1; tag <= 3; ++tag) {
                if (QAbstractButton* cell = group->button(tag)) {
                    cell->setText(localized(keys[tag - 1]));
                }
            }
        }
        if (QButtonGroup* group = groupOf(outlet<QWidget>("surfaceOrBackButton"))) {
            const QString surface = localized("Surf");
            const QString back = localized("Back");
            const int width = static_cast<int>(std::lround(sideCellWidth(surface, back)));
            for (int tag = 1; tag <= 2; ++tag) {
                if (QAbstractButton* cell = group->button(tag)) {
                    cell->setText(tag == 1 ? surface : back);
                    cell->setFixedWidth(width);
                }
            }
        }
        const std::pair<const char*, const char*> texts[] = {
            {"titleScaleLabel", "ScaAdj"},
            {"xScaleLabel", "XSca"},
            {"yScaleLabel", "YSca"},
            {"titlePositionLabel", "PosAdj"},
            {"xPositionLabel", "XPos"},
            {"yPositionLabel", "YPos"},
            {"titleSkewLabel", "SkeAdj"},
            {"skewLabel", "Skew"},
            {"setDefaultButton", "Dflt"},
            {"savePrtSettingsButton", "SvPrtSet"},
            {"APResetAdjCheckButton", "APRstAdj"},
            {"testPrintButton", "TstPrt"},
            {"helpButton", "Help"},
        };
        // The named control may be a label or a button, so both kinds are tried.
        for (const auto& [name, key] : texts) {
            if (auto* label = outlet<QLabel>(name)) {
                label->setText(localized(key));
            } else if (auto* button = outlet<QAbstractButton>(name)) {
                button->setText(localized(key));
            }
        }
        // Enables everything so the steppers take their ranges. updateUI below disables the
        // controls again when adjustment is off.
        enableAllUI();
        const std::tuple<const char*, double, double> ranges[] = {
            {"xScaleStepper", 98.0, 102.0},  {"yScaleStepper", 98.0, 102.0},
            {"xPositionStepper", -2.0, 2.0}, {"yPositionStepper", -2.0, 2.0},
            {"skewStepper", -0.5, 0.5},
        };
        for (const auto& [name, minimum, maximum] : ranges) {
            if (auto* spin = outlet<QDoubleSpinBox>(name)) {
                // setRange can clamp the current value and emit valueChanged. Blocking keeps that
                // from writing a stale stepper value into the manager.
                const QSignalBlocker block(spin);
                spin->setRange(minimum, maximum);
            }
        }
    }
    // Runs on every show, so the selection follows the view setting that willShow just chose.
    updateUILongOrShort();
    updateUIAPResetAdjEnable();
    updateUI();
}

// ---- refresh ----

void PrintPositionAdjustPDE::setEnabled(std::initializer_list<const char*> names,
                                        bool enabled) const {
    // Names the view does not contain are skipped.
    for (const char* name : names) {
        if (auto* widget = outlet<QWidget>(name)) {
            widget->setEnabled(enabled);
        }
    }
}

// The adjustment switch, the defaults, save and help buttons are not in this list, so they stay
// usable whichever way the switch is set.
void PrintPositionAdjustPDE::enableAllUI() {
    setEnabled({"longOrShortButton", "surfaceOrBackButton", "xScaleText", "yScaleText",
                "xPositionText", "yPositionText", "skewText", "xScaleStepper", "yScaleStepper",
                "xPositionStepper", "yPositionStepper", "skewStepper", "APResetAdjCheckButton",
                "testPrintButton"},
               true);
}

void PrintPositionAdjustPDE::disableAllUI() {
    setEnabled({"longOrShortButton", "surfaceOrBackButton", "xScaleText", "yScaleText",
                "xPositionText", "yPositionText", "skewText", "xScaleStepper", "yScaleStepper",
                "xPositionStepper", "yPositionStepper", "skewStepper", "APResetAdjCheckButton",
                "testPrintButton"},
               false);
}

// Each per-kind update also refreshes its preview picture. The adjustment switch goes last because
// its enable pass decides which controls end up usable.
void PrintPositionAdjustPDE::updateUI() {
    PDE_TRACE("PrintPositionAdjustPDE", "updateUI");
    updateUIXScale();
    updateUIYScale();
    updateUIXPosition();
    updateUIYPosition();
    updateUISkew();
    updateUIAdjustEnable();
}

void PrintPositionAdjustPDE::updateUIAdjustEnable() {
    const bool on = prtManager_->getPosAdjIsEnable();
    if (auto* box = outlet<QCheckBox>("adjustEnableCheckButton")) {
        box->setChecked(on);
    }
    // The face matrix is enabled with everything else, so updateUISurfaceOrBack must run after
    // enableAllUI to disable it again for Simplex.
    if (on) {
        enableAllUI();
        updateUISurfaceOrBack();
    } else {
        disableAllUI();
    }
}

void PrintPositionAdjustPDE::updateUILongOrShort() {
    const std::uint64_t view = prtManager_->getViewSettings();
    // Maps the view setting back to the edge matrix's tags: 2 for either long-edge face, 3 for
    // either short-edge face, 1 for Simplex.
    const int tag = view == Manager::LongSurface || view == Manager::LongBack     ? 2
                    : view == Manager::ShortSurface || view == Manager::ShortBack ? 3
                                                                                  : 1;
    selectCell(outlet<QWidget>("longOrShortButton"), tag);
}

void PrintPositionAdjustPDE::updateUISurfaceOrBack() {
    auto* matrix = outlet<QWidget>("surfaceOrBackButton");
    const std::uint64_t view = prtManager_->getViewSettings();
    // Tag 2 marks the back face and tag 1 the front.
    selectCell(matrix, onBackSide() ? 2 : 1);
    if (matrix) {
        // A single-sided job has no back face to choose.
        matrix->setEnabled(view != Manager::Simplex);
    }
}

void PrintPositionAdjustPDE::updateUIAPResetAdjEnable() {
    if (auto* box = outlet<QCheckBox>("APResetAdjCheckButton")) {
        box->setChecked(prtManager_->getApResetAdjIsEnable());
    }
}

bool PrintPositionAdjustPDE::onBackSide() const {
    const std::uint64_t view = prtManager_->getViewSettings();
    return view == Manager::LongBack || view == Manager::ShortBack;
}

void PrintPositionAdjustPDE::showValue(Kind kind, const char* field, const char* stepper) const {
    // Always reads the side currently in view, so switching sides re-shows that side's own values.
    const double value = prtManager_->value(prtManager_->getViewSettings(), kind);
    if (auto* text = outlet<QLineEdit>(field)) {
        text->setText(Manager::format(kind, value));
    }
    if (auto* spin = outlet<QDoubleSpinBox>(stepper)) {
        // Keeps the redisplay from calling the stepper handler, which would write the value back
        // and redraw a second time.
        const QSignalBlocker block(spin);
        spin->setValue(value);
    }
}

// Builds the picture code for one kind from the group's previous code. For an X kind it keeps only
// the low (Y) nibble, and for a Y kind only the high (X) nibble. Both axes of a group share one
// picture that way. Everything else in the previous code is dropped, and the back bit is set
// afresh from the shown side. The kind's own axis then gets its above or below bit by comparing
// the value with the kind's neutral value. A value equal to neutral sets neither bit.
std::uint64_t PrintPositionAdjustPDE::previewCode(std::uint64_t previous, Kind kind,
                                                  double value) const {
    const bool isX = kind == Manager::XScale || kind == Manager::XPosition;
    std::uint64_t code = previous & (isX ? 0x0F : 0xF0);
    if (onBackSide()) {
        code |= kBackSide;
    }
    const double neutral = Manager::rule(kind).neutral;
    if (value > neutral) {
        code |= isX ? kXAbove : kYAbove;
    } else if (value < neutral) {
        code |= isX ? kXBelow : kYBelow;
    }
    return code;
}

void PrintPositionAdjustPDE::updateUIXScale() {
    showValue(Manager::XScale, "xScaleText", "xScaleStepper");
    // Starts from viewScaleImage_, the combined code of the scale group, so a Y scale away from
    // neutral stays in the picture while X changes.
    updateUIScaleImage(
        previewCode(viewScaleImage_, Manager::XScale,
                    prtManager_->value(prtManager_->getViewSettings(), Manager::XScale)));
}

void PrintPositionAdjustPDE::updateUIYScale() {
    showValue(Manager::YScale, "yScaleText", "yScaleStepper");
    updateUIScaleImage(
        previewCode(viewScaleImage_, Manager::YScale,
                    prtManager_->value(prtManager_->getViewSettings(), Manager::YScale)));
}

void PrintPositionAdjustPDE::updateUIXPosition() {
    showValue(Manager::XPosition, "xPositionText", "xPositionStepper");
    // Position pictures use their own code, viewPositionImage_, separate from the scale group's.
    updateUIPositionImage(
        previewCode(viewPositionImage_, Manager::XPosition,
                    prtManager_->value(prtManager_->getViewSettings(), Manager::XPosition)));
}

void PrintPositionAdjustPDE::updateUIYPosition() {
    showValue(Manager::YPosition, "yPositionText", "yPositionStepper");
    updateUIPositionImage(
        previewCode(viewPositionImage_, Manager::YPosition,
                    prtManager_->value(prtManager_->getViewSettings(), Manager::YPosition)));
}

void PrintPositionAdjustPDE::updateUISkew() {
    showValue(Manager::Skew, "skewText", "skewStepper");
    const double value = prtManager_->value(prtManager_->getViewSettings(), Manager::Skew);
    std::uint64_t code = onBackSide() ? kBackSide : 0;
    // Compares with zero directly rather than the rule's neutral. The 0x01 and 0x02 bits select
    // the "Plus" and "Minus" entries of kSkewPictures.
    if (value > 0.0) {
        code |= 0x01;
    } else if (value < 0.0) {
        code |= 0x02;
    }
    updateUISkewImage(code);
}

// Shows exactly one picture per group and hides the rest. The wanted name is prefix, then "1" for
// front or "2" for back, then the table's piece, then "Image". Example: a scale code for the front
// face whose table entry is "XbYn" gives "scale1XbYnImage". A code with no entry leaves shown
// empty, which hides every picture in the group.
void PrintPositionAdjustPDE::showPicture(const char* prefix, std::uint64_t code,
                                         bool skewGroup) const {
    const char* side = (code & kBackSide) ? "2" : "1";
    const std::uint64_t face = code & ~kBackSide;
    QString shown;
    if (skewGroup) {
        for (const auto& picture : kSkewPictures) {
            if (picture.code == face) {
                shown = QStringLiteral("skew%1%2Image")
                            .arg(QLatin1String(side), QLatin1String(picture.name));
            }
        }
    } else {
        const bool scale = qstrcmp(prefix, "scale") == 0;
        for (const Picture& picture : kPictures) {
            if (picture.code == face) {
                shown = QStringLiteral("%1%2%3Image")
                            .arg(QLatin1String(prefix), QLatin1String(side),
                                 QLatin1String(scale ? picture.scale : picture.position));
            }
        }
    }
    if (!pdeView_) {
        return;
    }
    const QString start = QLatin1String(prefix);
    // Every label whose name starts with the prefix and ends with "Image" belongs to the group.
    for (QLabel* image : pdeView_->findChildren<QLabel*>()) {
        const QString name = image->objectName();
        if (!name.startsWith(start) || !name.endsWith(QLatin1String("Image"))) {
            continue;
        }
        const bool visible = name == shown;
        // Pictures are loaded from the bundle the first time they are shown and then kept on the
        // label. An empty image path leaves the label blank.
        if (visible && image->pixmap().isNull()) {
            const QString path = prtManager_->getPDEBundle().imagePath(name);
            if (!path.isEmpty()) {
                image->setPixmap(QPixmap(path));
            }
        }
        image->setVisible(visible);
    }
}

void PrintPositionAdjustPDE::updateUIScaleImage(std::uint64_t code) {
    // The code is remembered so the next X or Y update can keep the other axis's bits.
    viewScaleImage_ = code;
    showPicture("scale", code, false);
}

void PrintPositionAdjustPDE::updateUIPositionImage(std::uint64_t code) {
    viewPositionImage_ = code;
    showPicture("position", code, false);
}

void PrintPositionAdjustPDE::updateUISkewImage(std::uint64_t code) {
    viewSkewImage_ = code;
    showPicture("skew", code, true);
}

// ---- actions ----

void PrintPositionAdjustPDE::requestAdjustEnable() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestAdjustEnable");
    auto* box = outlet<QCheckBox>("adjustEnableCheckButton");
    // A partial state carries no on or off value, so it is ignored.
    if (!box || box->checkState() == Qt::PartiallyChecked) {
        return;
    }
    prtManager_->setAdjustEnable(box->checkState() == Qt::Checked);
    // Redraws the checkbox and switches the editable controls on or off to match.
    updateUIAdjustEnable();
}

void PrintPositionAdjustPDE::requestLongOrShort(int tag) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestLongOrShort");
    // Remembered so a later face click knows which edge's pair to use.
    isLongOrShort_ = static_cast<std::uint64_t>(tag);
    // Switching edges keeps the face already chosen. Example: on LongBack, choosing short edge
    // gives ShortBack.
    const bool front = isSurfaceOrBack_ == 1;
    if (tag == 2) {
        prtManager_->setViewSetting(front ? Manager::LongSurface : Manager::LongBack);
    } else if (tag == 3) {
        prtManager_->setViewSetting(front ? Manager::ShortSurface : Manager::ShortBack);
    } else {
        prtManager_->setViewSetting(Manager::Simplex);
    }
    // The full refresh also re-enables or disables the face matrix for the new view.
    updateUI();
}

void PrintPositionAdjustPDE::requestSurfaceOrBack(int tag) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestSurfaceOrBack");
    // Remembered so a later edge change keeps this face.
    isSurfaceOrBack_ = static_cast<std::uint64_t>(tag);
    const bool front = tag == 1;
    // Edge tag 2 picks the long-edge pair. Any other remembered tag picks the short-edge pair. The
    // matrix is disabled while Simplex is shown.
    if (isLongOrShort_ == 2) {
        prtManager_->setViewSetting(front ? Manager::LongSurface : Manager::LongBack);
    } else {
        prtManager_->setViewSetting(front ? Manager::ShortSurface : Manager::ShortBack);
    }
    updateUI();
}

void PrintPositionAdjustPDE::takeStepper(Kind kind, const char* stepper) {
    if (auto* spin = outlet<QDoubleSpinBox>(stepper)) {
        // The manager rounds and clamps the stepper value. The redisplay that follows shows the
        // stored result, not the raw step.
        prtManager_->setValue(prtManager_->getViewSettings(), kind, spin->value());
    }
}

void PrintPositionAdjustPDE::requestXScaleStepper() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestXScaleStepper");
    takeStepper(Manager::XScale, "xScaleStepper");
    updateUIXScale();
}

void PrintPositionAdjustPDE::requestYScaleStepper() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestYScaleStepper");
    takeStepper(Manager::YScale, "yScaleStepper");
    updateUIYScale();
}

void PrintPositionAdjustPDE::requestXPositionStepper() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestXPositionStepper");
    takeStepper(Manager::XPosition, "xPositionStepper");
    updateUIXPosition();
}

void PrintPositionAdjustPDE::requestYPositionStepper() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestYPositionStepper");
    takeStepper(Manager::YPosition, "yPositionStepper");
    updateUIYPosition();
}

void PrintPositionAdjustPDE::requestSkewStepper() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestSkewStepper");
    takeStepper(Manager::Skew, "skewStepper");
    updateUISkew();
}

void PrintPositionAdjustPDE::requestSetDefault() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestSetDefault");
    prtManager_->setDefaults();
    // Cleared so the next previewCode calls start from no bits. The values are at neutral now
    // anyway.
    viewScaleImage_ = 0;
    viewPositionImage_ = 0;
    viewSkewImage_ = 0;
    updateUI();
}

void PrintPositionAdjustPDE::requestSavePrtSettings() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestSavePrtSettings");
    // Asks the manager to send a store-only job, which carries the current values to the printer
    // without printing the test page.
    prtManager_->sendTestPrint(true);
}

void PrintPositionAdjustPDE::requestTestPrint() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestTestPrint");
    // Asks the manager to print the test page for the side currently in view.
    prtManager_->sendTestPrint(false);
}

void PrintPositionAdjustPDE::requestAPResetAdj() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestAPResetAdj");
    auto* box = outlet<QCheckBox>("APResetAdjCheckButton");
    if (!box || box->checkState() == Qt::PartiallyChecked) {
        return;
    }
    // Only the switch is stored here. It has no controls of its own to refresh.
    prtManager_->setAPResetAdjEnable(box->checkState() == Qt::Checked);
}

void PrintPositionAdjustPDE::requestPrtPosAdjHelp() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestPrtPosAdjHelp");
    // The help window is part of the built view. Without it, the button does nothing.
    auto* window = outlet<QDialog>("helpView");
    if (!window) {
        return;
    }
    // helpIsInited_ is set only once the help file opens, so a missing or unreadable file is tried
    // again on the next click.
    if (!helpIsInited_) {
        const PluginBundle& bundle = prtManager_->getPDEBundle();
        window->setWindowTitle(localized("Help"));
        if (auto* version = outlet<QLabel>("helpViewVerLabel")) {
            version->setText(QStringLiteral("Version %1\n%2")
                                 .arg(bundle.infoValue(QStringLiteral("CFBundleVersion")),
                                      bundle.infoValue(QStringLiteral("CFBundleGetInfoString"))));
        }
        // help.txt comes from the language bundle, so the help follows the language chosen for the
        // panel's texts.
        const QString path = prtManager_->getLangBundle().resourcePath(QStringLiteral("help.txt"));
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            helpIsInited_ = true;
            QStringDecoder decoder(QStringDecoder::Utf8);
            // The whole file is decoded as UTF-8.
            QString text = decoder(file.readAll());
            if (decoder.hasError()) {
                // Not UTF-8: shown empty rather than garbled.
                text.clear();
            }
            auto* scroll = outlet<QScrollArea>("helpViewScroll");
            auto* label = outlet<QLabel>("helpViewHelpText");
            if (label && scroll && scroll->widget()) {
                label->setText(text);
                // The text wraps at the window's width (the scroll view fits its document to
                // it), so it is never wider than the window: no sideways scroller, and a
                // downward one only when the help is longer than the window.
                scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                // The window grows to show the whole help where the screen has room for it.
                window->layout()->activate();
                // The viewport's room without scrollers: the window is not laid out on the
                // screen yet, so the viewport itself has no size of its own.
                const QSize viewport = scroll->maximumViewportSize();
                // Height the window needs to show the whole text: the window less its viewport,
                // plus the text's height at the viewport width. Example: window 400, viewport 300,
                // text 700 gives 800. On a screen with 900 available, room is 860, so the window
                // becomes 800. With 600 available, room is 560. The max with the current height
                // means the window never shrinks.
                const int wanted = window->height() - viewport.height() +
                                   scroll->widget()->heightForWidth(viewport.width());
                // Room on the screen, less what a title bar takes (the window is not shown yet).
                constexpr int kTitleBar = 40;
                const QScreen* screen = window->screen();
                const int room =
                    screen != nullptr ? screen->availableGeometry().height() - kTitleBar : wanted;
                window->resize(window->width(), std::max(window->height(), std::min(wanted, room)));
                // The start of the text.
                scroll->verticalScrollBar()->setValue(0);
            }
        }
    }
    window->setWindowModality(Qt::ApplicationModal);
    // Blocks until the OK button's accept ends the dialog.
    window->exec();
}

void PrintPositionAdjustPDE::requestHelpViewOKButton() {
    PDE_TRACE("PrintPositionAdjustPDE", "requestHelpViewOKButton");
    if (auto* window = outlet<QDialog>("helpView")) {
        // Ends the modal exec started in requestPrtPosAdjHelp.
        window->accept();
    }
}

// ---- typing ----

QLineEdit* PrintPositionAdjustPDE::valueFieldTagged(int tag) const {
    // Returns the first of the panel's five value fields whose "tag" property equals tag, or null
    // when none does.
    for (const char* name :
         {"xScaleText", "yScaleText", "xPositionText", "yPositionText", "skewText"}) {
        auto* field = outlet<QLineEdit>(name);
        if (field && field->property("tag").toInt() == tag) {
            return field;
        }
    }
    return nullptr;
}

void PrintPositionAdjustPDE::ctrlTextDidChange(QObject* sender) {
    PDE_TRACE("PrintPositionAdjustPDE", "ctrlTextDidChange");
    // The exact class name must be QLineEdit, so subclasses of it are turned away too.
    if (!viewIsShow_ || !sender || qstrcmp(sender->metaObject()->className(), "QLineEdit") != 0) {
        return;
    }
    // A missing "tag" property reads as 0, and 0 matches no field.
    const int tag = sender->property("tag").toInt();
    // Only the panel's own field with that tag is read, whoever sent the notification.
    QLineEdit* field = tag != 0 ? valueFieldTagged(tag) : nullptr;
    if (!field) {
        return;
    }
    switch (tag) {
    case PrintPositionAdjustPDEView::kXScaleTag:
        requestXScaleInput(field);
        break;
    case PrintPositionAdjustPDEView::kYScaleTag:
        requestYScaleInput(field);
        break;
    case PrintPositionAdjustPDEView::kXPositionTag:
        requestXPositionInput(field);
        break;
    case PrintPositionAdjustPDEView::kYPositionTag:
        requestYPositionInput(field);
        break;
    case PrintPositionAdjustPDEView::kSkewTag:
        requestSkewInput(field);
        break;
    default:
        break;
    }
}

void PrintPositionAdjustPDE::ctrlTextDidEndEditing(QObject* sender) {
    PDE_TRACE("PrintPositionAdjustPDE", "ctrlTextDidEndEditing");
    // On leaving a field, the same sender checks apply as for typing.
    if (!viewIsShow_ || !sender || qstrcmp(sender->metaObject()->className(), "QLineEdit") != 0) {
        return;
    }
    const int tag = sender->property("tag").toInt();
    if (tag == 0 || !valueFieldTagged(tag)) {
        return;
    }
    // Rewrites the field from the stored value. Unfinished text such as "1.", or a number the
    // manager clamped, is replaced by the formatted stored value.
    switch (tag) {
    case PrintPositionAdjustPDEView::kXScaleTag:
        updateUIXScale();
        break;
    case PrintPositionAdjustPDEView::kYScaleTag:
        updateUIYScale();
        break;
    case PrintPositionAdjustPDEView::kXPositionTag:
        updateUIXPosition();
        break;
    case PrintPositionAdjustPDEView::kYPositionTag:
        updateUIYPosition();
        break;
    case PrintPositionAdjustPDEView::kSkewTag:
        updateUISkew();
        break;
    default:
        break;
    }
}

// Accepts one optional leading sign, then at most maxLen characters that are digits and at most
// one point. Example with maxLen 6: "-101.5" passes, and so do "+", "." and "1.", which typed
// treats as unfinished. "1.2.3" and "1e2" fail. Empty text fails.
bool PrintPositionAdjustPDE::checkStringIsNumber(const QString& text, int maxLen) {
    if (text.isEmpty()) {
        return false;
    }
    QStringView digits(text);
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        digits = digits.mid(1);
    }
    if (digits.size() > maxLen || digits.count(QLatin1Char('.')) > 1) {
        return false;
    }
    for (const QChar c : digits) {
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
            return false;
        }
    }
    return true;
}

// Cuts value down to the given decimal digits, rounding toward minus infinity. Example with 2
// digits: 100.567 gives 100.56, and −0.567 gives −0.57. A scaled value within a relative 1e-9 of a
// whole number is rounded instead, so 0.29, whose product with 100 comes out a hair under 29,
// stays 0.29 rather than becoming 0.28.
double PrintPositionAdjustPDE::floorWithDigits(double value, unsigned digits) {
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, std::fabs(scaled))) {
        return nearest / scale;
    }
    return std::floor(scaled) / scale;
}

// Handles each keystroke in a value field. Text that cannot be a number is replaced at once by the
// stored value. Unfinished text is left alone and changes nothing. A complete number is cut to the
// kind's digits and stored, and the manager clamps it to the kind's range.
void PrintPositionAdjustPDE::typed(QLineEdit* field, Kind kind, const char* stepper, int maxLen) {
    if (!field) {
        return;
    }
    const QString text = field->text();
    const std::uint64_t view = prtManager_->getViewSettings();
    if (!checkStringIsNumber(text, maxLen)) {
        field->setText(Manager::format(kind, prtManager_->value(view, kind)));
        return;
    }
    // These pass checkStringIsNumber but are still being typed. The field keeps them, and the
    // stored value stays until a full number appears or editing ends.
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+") ||
        text.startsWith(QLatin1String("+.")) || text.startsWith(QLatin1String("-.")) ||
        text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.'))) {
        return;
    }
    bool ok = false;
    // The text holds only a sign, digits and one point: read without the desktop's locale.
    const double number = text.toDouble(&ok);
    if (!ok) {
        return;
    }
    // The field keeps the user's text while typing continues. Only the stepper shows the stored
    // value now, and editing's end rewrites the field.
    prtManager_->setValue(view, kind, floorWithDigits(number, Manager::rule(kind).digits));
    if (auto* spin = outlet<QDoubleSpinBox>(stepper)) {
        // Blocked so the stepper handler does not reformat the field in the middle of typing.
        const QSignalBlocker block(spin);
        spin->setValue(prtManager_->value(view, kind));
    }
}

void PrintPositionAdjustPDE::requestXScaleInput(QLineEdit* field) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestXScaleInput");
    // kScaleMaxLength caps the characters after the sign, as checkStringIsNumber counts them.
    typed(field, Manager::XScale, "xScaleStepper", kScaleMaxLength);
}

void PrintPositionAdjustPDE::requestYScaleInput(QLineEdit* field) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestYScaleInput");
    typed(field, Manager::YScale, "yScaleStepper", kScaleMaxLength);
}

void PrintPositionAdjustPDE::requestXPositionInput(QLineEdit* field) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestXPositionInput");
    // Positions have their own length cap, kPositionMaxLength.
    typed(field, Manager::XPosition, "xPositionStepper", kPositionMaxLength);
}

void PrintPositionAdjustPDE::requestYPositionInput(QLineEdit* field) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestYPositionInput");
    typed(field, Manager::YPosition, "yPositionStepper", kPositionMaxLength);
}

void PrintPositionAdjustPDE::requestSkewInput(QLineEdit* field) {
    PDE_TRACE("PrintPositionAdjustPDE", "requestSkewInput");
    // Skew has its own length cap, kSkewMaxLength.
    typed(field, Manager::Skew, "skewStepper", kSkewMaxLength);
}
