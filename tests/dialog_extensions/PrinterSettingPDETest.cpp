/*
 * Loads the printer-settings plug-in module once and drives its panel through a fake host,
 * checking what the panel reports, which controls it enables, hides or checks, and what it writes.
 * Each test opens a panel on a named PPD through OpenedPanel::open, sometimes before the view is
 * shown so print settings or PPD marks can be set first. It then operates controls by object name
 * and reads back the host's recorded option requests, the print settings or the summary. A
 * function-local static loads the module on first use, and every panel in these tests comes from
 * that one module.
 */
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/OpenedPanel.h"
#include "platform/printdialog/PanelControls.h"
#include "platform/printdialog/PluginFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Print-settings key for the job-spool check box; the panel writes "True" or "False" here on save,
// and tests seed it through the fake host before showing the view.
const QString kJobSpool = "com.zepwork.print.Quality2.JobSpool";

// The real ZEPPSPrtOpt module, loaded once from the host's plug-in folder.
PrintDialogPlugin& printerSettingsPlugin() {
    // The lambda runs only on the first call; a failed load records a non-fatal failure carrying
    // the loader's error text.
    static std::unique_ptr<LoadedPlugin> loaded = [] {
        QString error;
        auto plugin = PluginFolder(PluginFolder::defaultFolder()).load("ZEPPSPrtOpt", &error);
        EXPECT_TRUE(plugin) << error.toStdString();
        return plugin;
    }();
    return loaded->plugin();
}

// Typed lookups by object name over OpenedPanel::get, for the check boxes and pop-ups these tests
// read most.
struct Panel : OpenedPanel {
    QCheckBox* box(const char* name) const { return get<QCheckBox>(name); }
    QComboBox* popUp(const char* name) const { return get<QComboBox>(name); }
};

// show defaults to true; passing false lets a test set print settings or PPD marks on the host
// before the view exists, then call show() itself.
Panel openPanel(const char* ppd, bool show = true) {
    return OpenedPanel::open<Panel>(printerSettingsPlugin(), ppd, show);
}

} // namespace

// The panel identifies itself, lists its 30 PPD keys in a fixed order and answers true to
// shouldHide; its view carries the expected label, tab and button texts.
TEST(PrinterSettingPDE, AnswersThePanelCallsOfItsBundle) {
    Panel p = openPanel(kFullPpd);
    EXPECT_EQ(p.panel->panelKind(), "com.zepwork.print.pde.PrinterSettingKind");
    EXPECT_EQ(p.panel->panelName(), "Printer Settings");
    const QStringList keys = p.panel->supportedPPDOptionKeys();
    // ASSERT stops the test before keys[9] and last() are read from a shorter list.
    ASSERT_EQ(keys.size(), 30);
    EXPECT_EQ(keys.first(), "ZEResolution");
    EXPECT_EQ(keys[9], "ZEHighGlossMode");
    EXPECT_EQ(keys.last(), "ZEHDD");
    EXPECT_TRUE(p.panel->shouldHide());
    EXPECT_EQ(p.get<QLabel>("pdeVersionText")->text(), "Version 1.0.0");
    EXPECT_EQ(p.get<QTabWidget>("settingTabs")->tabText(3), "Output");
    EXPECT_EQ(p.get<QLabel>("qualityText")->text(), "Print Quality:");
    EXPECT_EQ(p.box("adjustUltraFineLinesButton")->text(),
              "Adjust the fine lines \nof the printed output");
    EXPECT_EQ(p.box("_jobSpoolCheckBox")->text(), "Keep the job on the printer's hard disk");
    EXPECT_EQ(p.popUp("fileOutputPopUpButton")->count(), 3);

    // PDEPanelsForType returns an optional; a value that is present but empty means the plug-in
    // answered and offered no panel for that pane type.
    auto other = printerSettingsPlugin().PDEPanelsForType("some.other.pane", p.host.get());
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

// Restoring before a view exists returns true and sends no requests; the stored "True" takes
// effect only when show() builds the view.
TEST(PrinterSettingPDE, RestoreBeforeTheViewExistsChangesNothing) {
    Panel p = openPanel(kFullPpd, false);
    p.host->settings.setValue(kJobSpool, "True");
    EXPECT_TRUE(p.panel->restoreValuesAndReturnError());
    EXPECT_TRUE(p.host->requests.isEmpty());
    p.show();
    EXPECT_TRUE(p.box("_jobSpoolCheckBox")->isChecked());
}

TEST(PrinterSettingPDE, ResolutionAndOutputModeGovernTheirDependents) {
    Panel p = openPanel(kFullPpd);
    // NORMAL with toner saving on.
    EXPECT_FALSE(p.enabled("errorDiffusionButton"));
    EXPECT_TRUE(p.enabled("usePrinterHalfButton"));
    EXPECT_TRUE(p.enabled("tonerSavingPopUpButton"));
    EXPECT_TRUE(p.enabled("dontSaveBlackTonerButton"));

    // Choosing GRADATION sends the resolution request and flips all four dependents: error
    // diffusion becomes enabled, while printer halftone, toner saving and the don't-save-black box
    // become disabled.
    p.operate("qualityPopUpButton", "GRADATION");
    EXPECT_EQ(p.host->requests.last(), (QPair<QString, QString>{"ZEResolution", "GRADATION"}));
    EXPECT_TRUE(p.enabled("errorDiffusionButton"));
    EXPECT_FALSE(p.enabled("usePrinterHalfButton"));
    EXPECT_FALSE(p.enabled("tonerSavingPopUpButton"));
    EXPECT_FALSE(p.enabled("dontSaveBlackTonerButton"));

    p.operate("qualityPopUpButton", "NORMAL");
    // Even at NORMAL, the black-toner box also depends on the output mode, so the value "False"
    // disables it.
    p.operate("tonerSavingPopUpButton", "False");
    EXPECT_FALSE(p.enabled("dontSaveBlackTonerButton")) << "output mode off, even at NORMAL";

    // Without a resolution option an output mode other than "False" enables the box.
    Panel mini = openPanel(kMiniPpd);
    // The mini PPD has no resolution option, so the quality pop-up is hidden and only the output
    // mode decides the black-toner box.
    EXPECT_TRUE(mini.hidden("qualityPopUpButton"));
    EXPECT_TRUE(mini.enabled("dontSaveBlackTonerButton"));
}

// The check box is enabled only for the exact setting "Unused", or when neither the setting nor
// the option exists; the PPD default "Used" and any other text disable it.
TEST(PrinterSettingPDE, SpecialColourSpaceFollowsTheSpecialColourControl) {
    struct Case {
        const char* ppd;
        const char* setting; // null: the key is not in the print settings
        bool enabled;
    };
    const Case cases[] = {
        {kFullPpd, nullptr, false}, // the PPD's default "Used"
        {kFullPpd, "Unused", true},    {kFullPpd, "Used", false},
        {kFullPpd, "Anything", false}, {kMiniPpd, nullptr, true}, // neither setting nor option
    };
    for (const Case& c : cases) {
        // Opened unshown so the setting is in place before show() builds the view and reads it.
        Panel p = openPanel(c.ppd, false);
        if (c.setting) {
            p.host->settings.setValue("ZESpecialColorControl", c.setting);
        }
        p.show();
        EXPECT_EQ(p.enabled("checkButton"), c.enabled)
            << c.ppd << " " << (c.setting ? c.setting : "-");
    }
}

TEST(PrinterSettingPDE, HardDiskGovernsJobSpoolAndRotateSort) {
    Panel full = openPanel(kFullPpd);
    EXPECT_TRUE(full.enabled("_jobSpoolCheckBox"));
    EXPECT_TRUE(full.enabled("rotateSortButton"));
    // Rotate sort needs collation as well as the hard disk, so unchecking collate disables it.
    full.operate("collateButton", "off");
    EXPECT_FALSE(full.enabled("rotateSortButton"));

    Panel noDisk = openPanel(kFullPpd, false);
    // Marking ZEHDD "False" before show disables the spool box and rotate sort together.
    noDisk.host->mark("ZEHDD", "False");
    noDisk.show();
    EXPECT_FALSE(noDisk.enabled("_jobSpoolCheckBox"));
    EXPECT_FALSE(noDisk.enabled("rotateSortButton"));

    // Declared only by "DefaultZEHDD": the box stays visible, rotate sort follows collation.
    Panel mini = openPanel(kMiniPpd);
    EXPECT_FALSE(mini.hidden("_jobSpoolCheckBox"));
    EXPECT_TRUE(mini.enabled("rotateSortButton"));
    mini.operate("collateButton", "off");
    EXPECT_FALSE(mini.enabled("rotateSortButton"));

    // Neither: the box is hidden, and so is everything the PPD lacks.
    Panel bare = openPanel(kBarePpd);
    EXPECT_TRUE(bare.hidden("_jobSpoolCheckBox"));
    EXPECT_TRUE(bare.hidden("OpenDirectoryButton"));
    EXPECT_TRUE(bare.hidden("fileOutputPopUpButton"));
    EXPECT_EQ(bare.popUp("fileOutputPopUpButton")->count(), 0);
    EXPECT_TRUE(bare.hidden("rotateSortButton"));
    EXPECT_TRUE(bare.hidden("_highGlossModePopUpButton"));
    EXPECT_TRUE(bare.hidden("_screenSelectionLabel"));
    EXPECT_TRUE(bare.panel->summaryInfo().isEmpty());
}

TEST(PrinterSettingPDE, RefusedChangeSnapsBack) {
    Panel p = openPanel(kFullPpd);
    // With the host refusing, the ZERotateSort "True" request is still sent, but the box returns
    // to unchecked; once the host accepts, the box stays checked and the summary reads "On".
    p.host->accept = false;
    p.operate("rotateSortButton", "on");
    EXPECT_EQ(p.host->requests.last(), (QPair<QString, QString>{"ZERotateSort", "True"}));
    EXPECT_FALSE(p.box("rotateSortButton")->isChecked());
    p.host->accept = true;
    p.operate("rotateSortButton", "on");
    EXPECT_TRUE(p.box("rotateSortButton")->isChecked());
    EXPECT_EQ(p.panel->summaryInfo().value("Rotate Sort"), "On");
}

TEST(PrinterSettingPDE, JobSpoolBoxRoundTripsThroughPrintSettings) {
    struct Case {
        const char* stored; // null: not in the print settings
        bool on;
    };
    // Only the exact string "True" checks the box; lower-case "true" and a missing key both leave
    // it unchecked.
    for (const Case& c : {Case{"True", true}, Case{"true", false}, Case{nullptr, false}}) {
        Panel p = openPanel(kFullPpd, false);
        if (c.stored) {
            p.host->settings.setValue(kJobSpool, c.stored);
        }
        p.show();
        EXPECT_EQ(p.box("_jobSpoolCheckBox")->isChecked(), c.on) << (c.stored ? c.stored : "-");
    }

    Panel p = openPanel(kFullPpd);
    QString value;
    // A fresh, unchecked panel saves "False"; checking the box and saving again stores "True".
    ASSERT_TRUE(p.panel->saveValuesAndReturnError());
    p.host->settings.getValue(kJobSpool, &value);
    EXPECT_EQ(value, "False");
    p.box("_jobSpoolCheckBox")->setChecked(true);
    ASSERT_TRUE(p.panel->saveValuesAndReturnError());
    p.host->settings.getValue(kJobSpool, &value);
    EXPECT_EQ(value, "True");

    // Without print settings the restore leaves the box alone and the save fails.
    p.host->hasSettings = false;
    EXPECT_TRUE(p.panel->restoreValuesAndReturnError());
    EXPECT_TRUE(p.box("_jobSpoolCheckBox")->isChecked());
    EXPECT_FALSE(p.panel->saveValuesAndReturnError());
}

TEST(PrinterSettingPDE, ScreenSelectionAndHighGlossShowThePpdMarks) {
    Panel p = openPanel(kFullPpd, false);
    // Marks set before show select the pop-up entries: the screen pop-up shows the display text
    // for "Photo", and the gloss pop-up holds the choice as item data.
    p.host->mark("ZEScreenSelection", "Photo");
    p.host->mark("ZEHighGlossMode", "On");
    p.show();
    EXPECT_EQ(p.popUp("_screenSelectionPopupButton")->currentText(), "Photo Screen");
    EXPECT_EQ(p.popUp("_highGlossModePopUpButton")->currentData().toString(), "On");

    // Their requests go to the host, but the panel keeps no choice of its own.
    p.operate("_highGlossModePopUpButton", "Off");
    EXPECT_EQ(p.host->requests.last(), (QPair<QString, QString>{"ZEHighGlossMode", "Off"}));
    // The screen pop-up then shows "Auto Screen", the display text for the choice just sent.
    p.operate("_screenSelectionPopupButton", "Auto");
    EXPECT_EQ(p.host->requests.last(), (QPair<QString, QString>{"ZEScreenSelection", "Auto"}));
    EXPECT_EQ(p.popUp("_screenSelectionPopupButton")->currentText(), "Auto Screen");
}

TEST(PrinterSettingPDE, ChoicesReachThePpdAndTheSummary) {
    Panel p = openPanel(kFullPpd);
    p.operate("fileOutputPopUpButton", "Save");
    p.operate("runMaintenanceCycleBeforPrintingButton", "on");
    p.operate("mediaTypePopUpButton", "Labels");
    // The file-output choice is marked in the host's PPD and read back with ppdFindMarkedChoice;
    // each choice appears in the summary under a display label.
    EXPECT_STREQ(ppdFindMarkedChoice(p.host->ppdFile(), "ZEFileOutput")->choice, "Save");
    const PanelSummary summary = p.panel->summaryInfo();
    EXPECT_EQ(summary.value("Job Copy"), "Save Copy Only");
    EXPECT_EQ(summary.value("Clean Drum Before Printing"), "On");
    EXPECT_EQ(summary.value("Media Type"), "Labels");

    // A change reported by the dialog is shown at the next refresh.
    p.panel->PPDOptionKeyValueDidChange("OutputBin", "Lower");
    EXPECT_EQ(p.popUp("outputBinPopUpButton")->currentData().toString(), "Upper");
    p.panel->willShow();
    EXPECT_EQ(p.popUp("outputBinPopUpButton")->currentData().toString(), "Upper")
        << "willShow restores from the PPD's marks, which the report did not change";
}

// A tab whose options the printer has none of is not offered: no empty pane to open.
TEST(PrinterSettingPDE, TabsWithoutAnyOptionOfThePrinterAreNotOffered) {
    // The mini PPD has options only on tabs 1 and 3; the other tabs stay in the widget, so count
    // is still 4, and the current tab is moved off hidden tab 0.
    Panel mini = openPanel(kMiniPpd);
    auto* tabs = mini.get<QTabWidget>("settingTabs");
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_FALSE(tabs->isTabVisible(0)); // quality: nothing the printer has
    EXPECT_TRUE(tabs->isTabVisible(1));  // toner saving, drum cleaning
    EXPECT_FALSE(tabs->isTabVisible(2)); // feed: nothing the printer has
    EXPECT_TRUE(tabs->isTabVisible(3));  // collation
    EXPECT_NE(tabs->currentIndex(), 0);

    // With the full PPD, every tab has at least one option, so every tab is visible.
    Panel full = openPanel(kFullPpd);
    auto* all = full.get<QTabWidget>("settingTabs");
    for (int i = 0; i < all->count(); ++i) {
        EXPECT_TRUE(all->isTabVisible(i)) << i;
    }
}
