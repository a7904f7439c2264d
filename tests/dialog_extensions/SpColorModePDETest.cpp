/*
 * Tests the special-colour print dialog panel of the real plug-in, driven through a fake host.
 * Each test opens a panel on a PPD and reads widget state by object name through the Panel helper.
 * It then works the widgets as a user would and checks the choices marked or requested on the host
 * and the print settings saved. The plug-in is loaded once and shared by every test. ScopedEnv
 * sets USER or QUOR_ROOT for one case, and writeOsRelease builds a temporary system root. A panel
 * opened with show false lets a test mark choices or store settings before its first show.
 */
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/OpenedPanel.h"
#include "platform/printdialog/PluginFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Request = QPair<QString, QString>;
// The quantity's settings key, used as it stands; the panel reports 100 as its default (checked in
// the first test) and restores or saves the quantity under this key.
const char* kQuantityKey = "com.zepwork.print.SpecialColor.Quantitiy";

// The real ZEPPSspColor module, loaded once from the host's plug-in folder.
PrintDialogPlugin& spColorPlugin() {
    // A function-local static, so the lambda runs on the first call only: the plug-in is loaded
    // once per test process and kept until exit, and a failed load is reported with the loader's
    // error text.
    static std::unique_ptr<LoadedPlugin> loaded = [] {
        QString error;
        auto plugin = PluginFolder(PluginFolder::defaultFolder()).load("ZEPPSspColor", &error);
        EXPECT_TRUE(plugin) << error.toStdString();
        return plugin;
    }();
    return loaded->plugin();
}

// Sets an environment variable for one test and puts it back afterwards.
class ScopedEnv {
public:
    // Records whether the variable was set and its old value before overwriting it, so the
    // destructor can tell a variable that was unset from one that was set to empty.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    // Puts back the old value if there was one, otherwise removes the variable, so the next case
    // or test sees the environment as it was.
    ~ScopedEnv() { had_ ? (void)qputenv(name_, old_) : (void)qunsetenv(name_); }

private:
    // Holds the caller's pointer, not a copy; every caller here passes a string literal.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Readers keyed by widget object name, built on OpenedPanel's get<T>; each returns a widget's
// current state so tests can compare plain values.
struct Panel : OpenedPanel {
    QString selected(const char* popUpName) const {
        return get<QComboBox>(popUpName)->currentData().toString();
    }
    QString text(const char* name) const { return get<QLabel>(name)->text(); }
    // Images are compared by the name kept in the label's "pictureName" property, not by pixel
    // content.
    QString picture(const char* name) const {
        return get<QLabel>(name)->property("pictureName").toString();
    }
    bool checked(const char* name) const { return get<QCheckBox>(name)->isChecked(); }
    int stepper(const char* name) const { return get<QSpinBox>(name)->value(); }
    // The order is read as the checked id of the button group under the matrix widget: 0 for the
    // default order, 1 after ColorOnWhite is marked.
    QButtonGroup* matrix() const {
        return get<QWidget>("colorOrderMatrix")->findChild<QButtonGroup*>();
    }
    // The object name of a stacked widget's current page, such as "installedTabViewItem" or the
    // page named "1".
    QString page(const char* tabView) const {
        return get<QStackedWidget>(tabView)->currentWidget()->objectName();
    }
    // Finds the item by its data keyword, not its visible text. setCurrentIndex alone does not
    // emit activated, so the signal is emitted by hand to reach the panel's handler as a user's
    // pick would. A keyword that is not listed fails the assertion and returns before anything
    // changes.
    void choose(const char* popUpName, const char* keyword) const {
        auto* popUp = get<QComboBox>(popUpName);
        const int index = popUp->findData(QString::fromLatin1(keyword));
        ASSERT_GE(index, 0) << keyword;
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    }
};

// With show false the panel is created but not shown, so a test can mark choices or store settings
// that the first show then restores.
Panel openPanel(const char* ppd, bool show = true) {
    return OpenedPanel::open<Panel>(spColorPlugin(), ppd, show);
}

// The panel shown for the queue "tessel-queue".
Panel openOnQueue(const char* ppd) {
    // The panel is built by hand instead of through openPanel so the host's printerId can be set
    // first; the panel is created for the queue "tessel-queue", the name the preference-file tests
    // build their file names from.
    Panel p{{std::make_unique<FakePdeHost>(ppd), nullptr}};
    p.host->printer.printerId = "tessel-queue";
    auto panels = spColorPlugin().PDEPanelsForType(kPrintDialogPaneType, p.host.get());
    EXPECT_TRUE(panels && panels->size() == 1);
    // Moving only when a panel came back leaves p.panel null, which callers catch with
    // ASSERT_TRUE(p.panel).
    if (panels && !panels->empty()) {
        p.panel = std::move(panels->front());
        p.show();
    }
    return p;
}

// A system root whose version reads as the given one.
void writeOsRelease(const QTemporaryDir& root, const char* version) {
    QDir().mkpath(root.filePath("etc"));
    QFile file(root.filePath("etc/os-release"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes os-release lines; only VERSION_ID carries the given version string.
    file.write(QByteArray("NAME=\"Test\"\nVERSION_ID=\"") + version + "\"\n");
}

} // namespace

// Checks the panel's identity and claimed option keys, and that any other pane type gets an empty
// list rather than none.
TEST(SpColorModePDEPlugin, GivesOnePanelForThePrintDialogOnly) {
    Panel p = openPanel(kSpotPpd);
    EXPECT_EQ(p.panel->panelKind(), "com.zepwork.print.pde.SpColorModeKind");
    EXPECT_EQ(p.panel->panelName(), "Special Colour");
    EXPECT_EQ(p.panel->supportedPPDOptionKeys(),
              (QStringList{"ZESpecialTonerInstalled", "ZESpecialColorControl",
                           "ZESpecialColorOrder", "ZEClearOutputMode", "ZEMirror", "ZE2passX",
                           "ZE2passY", "ZESpecialColorOnSolidBlack"}));
    EXPECT_TRUE(p.panel->shouldHide());
    EXPECT_EQ(p.panel->supportedPDEOptionDefaults(), (QVariantMap{{kQuantityKey, 100}}));
    EXPECT_EQ(p.text("pdeVersionText"), "1.0.0");
    auto other = spColorPlugin().PDEPanelsForType("some.other.pane", p.host.get());
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

TEST(SpColorModePDE, ShowsThePrinterDefaults) {
    Panel p = openPanel(kSpotPpd);
    EXPECT_EQ(p.text("tonerKindText"), "White");
    EXPECT_EQ(p.page("rootTabView"), "installedTabViewItem");
    EXPECT_EQ(p.page("spotColorKindTabView"), "whiteTabViewItem");
    // The colour-control pop-up lists seven choices for this PPD.
    EXPECT_EQ(p.get<QComboBox>("colorControlPopUpButton")->count(), 7);
    EXPECT_EQ(p.selected("colorControlPopUpButton"), "AllPage");
    EXPECT_EQ(p.text("colorControlText"), "Special Colour Control:");
    EXPECT_EQ(p.picture("afterImage"), "Pattern2-64");
    EXPECT_FALSE(p.hidden("afterImage"));
    EXPECT_TRUE(p.enabled("clearOutputModePopUpButton"));
    EXPECT_EQ(p.selected("clearOutputModePopUpButton"), "Gloss");
    EXPECT_EQ(p.page("colorOrderTabView"), "1");
    EXPECT_EQ(p.matrix()->checkedId(), 0);
    EXPECT_EQ(p.picture("colorOrderImage"), "Pattern6-100");
    EXPECT_FALSE(p.enabled("whiteSizeXStepper"));
    EXPECT_FALSE(p.checked("mirrorButton"));
    EXPECT_EQ(p.picture("mirrorImage"), "Mirror_Right_B");
    // The 2-pass default X10050 reads as 100.50 %.
    EXPECT_EQ(p.text("whiteSizeXField"), "100.50%");
    // The stepper counts hundredths of a percent: 10050 is shown as 100.50%.
    EXPECT_EQ(p.stepper("whiteSizeXStepper"), 10050);
    EXPECT_EQ(p.text("whiteSizeYField"), "100.00%");
    EXPECT_EQ(p.get<QLineEdit>("quantityField")->text(), "100");
    EXPECT_EQ(p.get<QSlider>("quantitySlider")->value(), 100);
    EXPECT_TRUE(p.checked("quantityButton"));
    EXPECT_TRUE(p.enabled("quantitySlider"));
}

// Every mark and the stored quantity are made before the first show, so they reach the panel
// through its restore path.
TEST(SpColorModePDE, RestoresMarkedChoicesAndTheStoredQuantity) {
    Panel p = openPanel(kSpotPpd, false);
    p.host->mark("ZESpecialTonerInstalled", "Clear");
    p.host->mark("ZESpecialColorOrder", "ColorOnWhite");
    p.host->mark("ZEMirror", "True");
    // X10049 and Y10100 give steppers 10049 and 10100, shown as 100.49% and 101.00%.
    p.host->mark("ZE2passX", "X10049");
    p.host->mark("ZE2passY", "Y10100");
    p.host->mark("ZESpecialColorOnSolidBlack", "False");
    // Stored as the text "40": the field and the slider both show 40, and the quantity button is
    // then unchecked.
    p.host->settings.setValue(kQuantityKey, "40");
    p.show();
    EXPECT_EQ(p.text("tonerKindText"), "Clear");
    EXPECT_EQ(p.page("spotColorKindTabView"), "clearTabViewItem");
    EXPECT_EQ(p.matrix()->checkedId(), 1);
    EXPECT_EQ(p.picture("colorOrderImage"), "Pattern7-100");
    EXPECT_TRUE(p.enabled("whiteSizeXStepper"));
    EXPECT_TRUE(p.checked("mirrorButton"));
    EXPECT_EQ(p.picture("mirrorImage"), "Mirror_Left_B");
    EXPECT_EQ(p.text("whiteSizeXField"), "100.49%");
    EXPECT_EQ(p.stepper("whiteSizeXStepper"), 10049);
    EXPECT_EQ(p.text("whiteSizeYField"), "101.00%");
    EXPECT_EQ(p.get<QLineEdit>("quantityField")->text(), "40");
    EXPECT_EQ(p.get<QSlider>("quantitySlider")->value(), 40);
    EXPECT_FALSE(p.checked("quantityButton"));
    const PanelSummary summary = p.panel->summaryInfo();
    EXPECT_EQ(summary.value("Special Colour Quantity"), "40");
    EXPECT_EQ(summary.value("Mirror Printing"), "On");

    // Showing again re-reads the marks: with no toner installed, the root switches to the
    // not-installed page.
    p.host->mark("ZESpecialTonerInstalled", "None");
    p.show();
    EXPECT_EQ(p.text("tonerKindText"), "No Option");
    EXPECT_EQ(p.page("rootTabView"), "notInstalledTabViewItem");
}

// Each row is chosen in turn on one panel, so a row's expectations may depend on the rows before
// it.
TEST(SpColorModePDE, ColourControlDecidesPicturesAndWhatCanBeChosen) {
    struct Case {
        const char* control;
        const char* after; // "" = no picture
        bool afterShown, clearOutput, order, quantity;
    };
    const Case cases[] = {
        {"Unused", "", false, false, false, false},
        {"AllPage", "Pattern2-64", true, true, true, true},
        {"ExceptWhite", "Pattern3-64", true, true, true, true},
        {"IncludeWhite", "Pattern4-64", true, true, true, true},
        {"ApSet", "Pattern8-64", true, true, true, false},
        {"OnlySpecialColor", "Pattern5-64", true, false, false, false},
        // Only the pictured choices set the clear output; this one keeps the state before.
        {"Spot", "", true, false, true, false},
    };
    Panel p = openPanel(kSpotPpd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        p.choose("colorControlPopUpButton", c.control);
        EXPECT_STREQ(p.marked("ZESpecialColorControl"), c.control);
        EXPECT_EQ(p.hidden("afterImage"), !c.afterShown);
        EXPECT_EQ(p.hidden("arrowImage"), !c.afterShown);
        if (c.afterShown) {
            EXPECT_EQ(p.picture("afterImage"), c.after);
            EXPECT_EQ(p.enabled("clearOutputModePopUpButton"), c.clearOutput);
        }
        EXPECT_EQ(p.enabled("colorOrderMatrix"), c.order);
        EXPECT_EQ(p.enabled("quantityField"), c.quantity);
        EXPECT_EQ(p.enabled("quantitySlider"), c.quantity);
        EXPECT_EQ(p.enabled("quantityButton"), c.quantity);
        // The quantity label is drawn black exactly when the quantity controls are enabled.
        EXPECT_EQ(p.get<QLabel>("quantityText")->palette().color(QPalette::WindowText) ==
                      QColor(Qt::black),
                  c.quantity);
    }
    // "Unused" also keeps the clear output from being chosen.
    p.choose("colorControlPopUpButton", "Unused");
    // After "Unused" the clear output is disabled and the colour order picture is hidden.
    EXPECT_FALSE(p.enabled("clearOutputModePopUpButton"));
    EXPECT_TRUE(p.hidden("colorOrderImage"));
}

// The host marks each accepted request. With accept false it records the request but refuses it,
// and the panel must return its controls to the kept values.
TEST(SpColorModePDE, RequestsGoThroughTheHostAndARefusalKeepsTheChoice) {
    Panel p = openPanel(kSpotPpd);
    p.matrix()->button(1)->click();
    EXPECT_STREQ(p.marked("ZESpecialColorOrder"), "ColorOnWhite");
    EXPECT_EQ(p.picture("colorOrderImage"), "Pattern7-100");
    p.get<QCheckBox>("mirrorButton")->click();
    EXPECT_STREQ(p.marked("ZEMirror"), "True");
    p.choose("clearOutputModePopUpButton", "Matte");
    EXPECT_STREQ(p.marked("ZEClearOutputMode"), "Matte");

    // setValue emits valueChanged, which sends "X" followed by the stepper number: 9950 gives
    // X9950, shown as 99.50%.
    p.get<QSpinBox>("whiteSizeXStepper")->setValue(9950);
    EXPECT_EQ(p.host->requests.last(), Request("ZE2passX", "X9950"));
    EXPECT_EQ(p.text("whiteSizeXField"), "99.50%");

    p.host->accept = false;
    p.host->requests.clear();
    p.get<QCheckBox>("mirrorButton")->click();
    p.choose("colorControlPopUpButton", "Unused");
    p.get<QSpinBox>("whiteSizeYStepper")->setValue(10100);
    // One request per action, in the order the actions were made.
    EXPECT_EQ(p.host->requests, (QList<Request>{{"ZEMirror", "False"},
                                                {"ZESpecialColorControl", "Unused"},
                                                {"ZE2passY", "Y10100"}}));
    // The refresh puts every control back to the kept choice.
    EXPECT_TRUE(p.checked("mirrorButton"));
    EXPECT_EQ(p.selected("colorControlPopUpButton"), "AllPage");
    // Back to 10000, the Y value kept before the refused request.
    EXPECT_EQ(p.stepper("whiteSizeYStepper"), 10000);

    // Changes reported by the dialog are taken over without a refresh.
    p.panel->PPDOptionKeyValueDidChange("ZE2passY", "Y9950");
    // A null value reported for ZEMirror leaves the mirror box checked; the later willShow reads
    // ZE2passY from the mark.
    p.panel->PPDOptionKeyValueDidChange("ZEMirror", QString());
    p.host->mark("ZE2passY", "Y9950");
    p.panel->willShow();
    EXPECT_EQ(p.text("whiteSizeYField"), "99.50%");
    EXPECT_TRUE(p.checked("mirrorButton"));
}

TEST(SpColorModePDE, SavesColourControlQuantityAndSolidBlack) {
    Panel p = openPanel(kSpotPpd);
    auto* field = p.get<QLineEdit>("quantityField");
    // setText does not emit textEdited (only user edits do), so the helper emits it to reach the
    // panel's handler.
    auto type = [field](const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    };
    type("7");
    EXPECT_EQ(field->text(), "7");
    EXPECT_EQ(p.get<QSlider>("quantitySlider")->value(), 7);
    // Emptying the field shows 0 and moves the slider there.
    type("");
    EXPECT_EQ(field->text(), "0");
    EXPECT_EQ(p.get<QSlider>("quantitySlider")->value(), 0);
    p.get<QSlider>("quantitySlider")->setValue(55);
    EXPECT_EQ(field->text(), "55");

    p.get<QCheckBox>("quantityButton")->setChecked(false);
    p.choose("colorControlPopUpButton", "ExceptWhite");
    // A true return means success. The quantity 55 from the slider is saved even with the quantity
    // button unchecked.
    EXPECT_TRUE(p.panel->saveValuesAndReturnError());
    EXPECT_EQ(p.setting("ZESpecialColorControl"), "ExceptWhite");
    EXPECT_EQ(p.setting(kQuantityKey), "55");
    // Saving ends by requesting the solid-black option, False in this state, and the host marks
    // it.
    EXPECT_EQ(p.host->requests.last(), Request("ZESpecialColorOnSolidBlack", "False"));
    EXPECT_STREQ(p.marked("ZESpecialColorOnSolidBlack"), "False");

    // The host's refusal of the solid-black choice is the answer.
    p.host->accept = false;
    // With the host refusing, the same save now returns false.
    EXPECT_FALSE(p.panel->saveValuesAndReturnError());
}

// A PPD that names the panel without its colour control: there is no special colour to save,
// and the print goes ahead.
TEST(SpColorModePDE, APrinterWithoutTheColourControlSavesNothingAndLetsThePrintGo) {
    // This PPD has no ZESpecialColorControl, so the control is hidden and saving still succeeds.
    Panel p = openPanel("pde-tessel-spot-nocontrol.ppd");
    EXPECT_TRUE(p.hidden("colorControlPopUpButton"));
    EXPECT_TRUE(p.panel->saveValuesAndReturnError());
    EXPECT_EQ(p.setting("ZESpecialColorControl"), "<none>");
    EXPECT_EQ(p.setting(kQuantityKey), "<none>");
    // Nor does the summary show a quantity that is never sent.
    p.host->settings.setValue(kQuantityKey, "40");
    EXPECT_FALSE(p.panel->summaryInfo().contains("Special Colour Quantity"));
}

// With the host reporting no print settings, restore and save both return false and the summary
// has no quantity entry.
TEST(SpColorModePDE, WithoutPrintSettingsRestoreAndSaveAnswerNo) {
    Panel p = openPanel(kSpotPpd, false);
    p.host->hasSettings = false;
    EXPECT_FALSE(p.panel->restoreValuesAndReturnError());
    EXPECT_FALSE(p.panel->saveValuesAndReturnError());
    EXPECT_FALSE(p.panel->summaryInfo().contains("Special Colour Quantity"));

    // Without a PPD there is no colour control to save either.
    Panel bare{{std::make_unique<FakePdeHost>(nullptr), nullptr}};
    // The host is built with a null PPD, so the panel is requested by hand, as openOnQueue does.
    auto panels = spColorPlugin().PDEPanelsForType(kPrintDialogPaneType, bare.host.get());
    ASSERT_TRUE(panels && panels->size() == 1);
    bare.panel = std::move(panels->front());
    bare.show();
    EXPECT_FALSE(bare.panel->saveValuesAndReturnError());
    EXPECT_EQ(bare.setting("ZESpecialColorControl"), "<none>");
}

// USER selects the stored white-size values. A name found with two valid numbers gives its values,
// any other case falls back to 100.00%, and an empty name takes the attribute's own pair.
TEST(SpColorModePDE, WhiteSizeWithoutTwoPassOptionsComesFromTheFiltersAttribute) {
    struct Case {
        const char* user;
        const char* x;
        const char* y;
    };
    const Case cases[] = {
        {"spcolor-ok", "99.00%", "101.00%"},      // 98.50 is raised to the lower bound
        {"spcolor-three", "100.00%", "100.00%"},  // three parts: ignored
        {"spcolor-text", "100.00%", "100.00%"},   // not a number: ignored
        {"spcolor-nobody", "100.00%", "100.00%"}, // nothing stored
        {"SPCOLOR-OK", "100.00%", "100.00%"},     // another user's name in other letters
        {"", "100.25%", "100.75%"},               // no user: the bare attribute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Lives to the end of the iteration, so USER is restored before the next case opens its
        // panel.
        const ScopedEnv user("USER", c.user);
        Panel p = openPanel(kSpotWhitePpd);
        EXPECT_FALSE(p.hidden("whiteSizeXField"));
        EXPECT_EQ(p.text("whiteSizeXField"), c.x);
        EXPECT_EQ(p.text("whiteSizeYField"), c.y);
    }
}

TEST(SpColorModePDE, WhiteSizeWithoutTwoPassOptionsTravelsAsJobOptions) {
    const ScopedEnv user("USER", "spcolor-ok");
    Panel p = openPanel(kSpotWhitePpd);
    // 99.00% from the "spcolor-ok" values is held as 9900 in the stepper.
    EXPECT_EQ(p.stepper("whiteSizeXStepper"), 9900);
    // No colour order option: the fixed order follows the toner order with a duplex unit.
    EXPECT_EQ(p.page("colorOrderTabView"), "2");
    EXPECT_EQ(p.picture("colorOrderImage"), "Pattern7-100");
    EXPECT_EQ(p.text("colorOrderValueText"), "Colour on white");
    // Marking the toner order and calling willShow switches the fixed-order picture and text to
    // white on colour.
    p.host->mark("ZESpecialTonerOrder", "WhiteOnColor");
    p.panel->willShow();
    EXPECT_EQ(p.picture("colorOrderImage"), "Pattern6-100");
    EXPECT_EQ(p.text("colorOrderValueText"), "White on colour");
    EXPECT_TRUE(p.hidden("mirrorButton"));
    EXPECT_TRUE(p.hidden("clearOutputModePopUpButton"));

    // The text sent is not clamped; the kept value is.
    p.get<QSpinBox>("whiteSizeXStepper")->setValue(9850);
    // The job option text is the stepper value over 100 with two decimals, 9850 giving "98.50",
    // while the field shows the value raised to 99.00%.
    EXPECT_EQ(p.host->requests.last(), Request("ZEWhiteAdjX", "98.50"));
    EXPECT_EQ(p.text("whiteSizeXField"), "99.00%");
    p.get<QSpinBox>("whiteSizeYStepper")->setValue(10125);
    EXPECT_EQ(p.host->requests.last(), Request("ZEWhiteAdjY", "101.25"));
    EXPECT_EQ(p.text("whiteSizeYField"), "101.25%");
    EXPECT_EQ(p.panel->shouldPrint(), true);
}

// A Linux release whose second number is 5 is no older system: the sizes still come from the
// filter's attribute and go out as job options, and a preference file is neither read nor
// written.
TEST(SpColorModePDE, OnAReleaseNumberedWithAFiveTheFiltersAttributeStillPresetsTheSizes) {
    // Each version gets a fresh temporary root. The preference file holds 100.75,99.50 beforehand;
    // the fields still show 99.00% and 101.00% from the attribute, and reading the file back shows
    // it unchanged.
    for (const char* version : {"9.5", "10.5.8", "15.5"}) {
        SCOPED_TRACE(version);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        writeOsRelease(root, version);
        // Declared after root, so it is restored before the temporary folder is removed at the end
        // of the iteration.
        const ScopedEnv quorRoot("QUOR_ROOT", root.path().toUtf8());
        const ScopedEnv user("USER", "spcolor-ok");
        const QString folder = root.filePath("Users/spcolor-ok/Library/Preferences");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/ZEP_SPCOLOR_tessel-queue.prefs";
        {
            QFile prefs(file);
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
            prefs.write("100.75,99.50");
        }
        Panel p = openOnQueue(kSpotWhitePpd);
        ASSERT_TRUE(p.panel);
        EXPECT_EQ(p.text("whiteSizeXField"), "99.00%");
        EXPECT_EQ(p.text("whiteSizeYField"), "101.00%");

        p.get<QSpinBox>("whiteSizeXStepper")->setValue(10020);
        EXPECT_EQ(p.host->requests.last(), Request("ZEWhiteAdjX", "100.20"));
        EXPECT_EQ(p.panel->shouldPrint(), true);
        QFile prefs(file);
        ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
        EXPECT_EQ(prefs.readAll(), "100.75,99.50");
    }
}

// USER values that climb out of the users' folder or are empty; each panel still lets the print
// go.
TEST(SpColorModePDE, PreferenceFileNamesStayInsideTheUsersFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    writeOsRelease(root, "12.5");
    const ScopedEnv quorRoot("QUOR_ROOT", root.path().toUtf8());
    for (const char* name : {"../victim", "..", ""}) {
        SCOPED_TRACE(name);
        const ScopedEnv user("USER", name);
        Panel p = openOnQueue(kSpotWhitePpd);
        ASSERT_TRUE(p.panel);
        // Afterwards the root holds only "etc", the folder writeOsRelease made, so no preference
        // file was created anywhere under it.
        EXPECT_EQ(p.panel->shouldPrint(), true);
    }
    // Nothing was written anywhere in the root.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"etc"});
}
