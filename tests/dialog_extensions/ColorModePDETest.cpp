/*
 * Tests the colour-mode print dialog extension. The real plug-in is loaded once, and its panel is
 * opened against a FakePdeHost that holds a test PPD with its defaults marked. Panel extends
 * OpenedPanel with typed lookups by object name, which read PPD choice keywords, button-group
 * cells and shown pages. Each change the panel asks for lands in host->requests, while marked()
 * and jobSetup() show what the PPD holds. The tests cover the panel's answers to host calls,
 * defaults, the grey/colour matrix, matching methods, check boxes, refused changes and restores,
 * and printers with white toner or fewer options.
 */
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/OpenedPanel.h"
#include "platform/printdialog/PanelControls.h"
#include "platform/printdialog/PluginFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Request = QPair<QString, QString>;

// The real ZEPPSColorOpt module, loaded once from the host's plug-in folder.
PrintDialogPlugin& colorModePlugin() {
    // A function-local static is initialised once, so every test shares one loaded plug-in for the
    // whole run.
    static std::unique_ptr<LoadedPlugin> loaded = [] {
        QString error;
        auto plugin = PluginFolder(PluginFolder::defaultFolder()).load("ZEPPSColorOpt", &error);
        EXPECT_TRUE(plugin) << error.toStdString();
        return plugin;
    }();
    return loaded->plugin();
}

struct Panel : OpenedPanel {
    QComboBox* popUp(const char* name) const { return get<QComboBox>(name); }
    // Returns the item's data, which is the PPD choice keyword, not the shown text. For example,
    // "Auto" rather than a translated label.
    QString selected(const char* popUpName) const {
        return popUp(popUpName)->currentData().toString();
    }
    QString text(const char* name) const { return get<QLabel>(name)->text(); }
    bool checked(const char* name) const { return get<QCheckBox>(name)->isChecked(); }
    // A matrix is a widget holding one QButtonGroup, and a cell's tag is its button id. In
    // colorModeMatrix the tests use 0 for colour and 1 for grey.
    QButtonGroup* matrix(const char* name) const {
        return get<QWidget>(name)->findChild<QButtonGroup*>();
    }
    // QButtonGroup::checkedId gives -1 when no cell is checked.
    int selectedCell(const char* name) const { return matrix(name)->checkedId(); }
    // click() runs the panel's handler as a user click would. On a disabled button Qt does
    // nothing, which the colourless-printer test relies on.
    void clickCell(const char* name, int tag) const { matrix(name)->button(tag)->click(); }
    bool cellEnabled(const char* name, int tag) const {
        return matrix(name)->button(tag)->isEnabled();
    }
    // Pages are told apart by the objectName of the stack's current widget.
    QString page(const char* tabView) const {
        return get<QStackedWidget>(tabView)->currentWidget()->objectName();
    }
};

// Pass show = false to mark PPD choices on the host first and show the panel afterwards, so the
// first showing reads those marks.
Panel openPanel(const char* ppd, bool show = true) {
    return OpenedPanel::open<Panel>(colorModePlugin(), ppd, show);
}

QStringList itemKeywords(const QComboBox* popUp) {
    QStringList keywords;
    for (int i = 0; i < popUp->count(); ++i) {
        keywords.append(popUp->itemData(i).toString());
    }
    return keywords;
}

// The PostScript the print system puts into the job's setup for the marked choices.
std::string jobSetup(ppd_file_t* ppd) {
    // CUPS allocates the returned string with malloc and returns NULL when no choice is marked, so
    // the NULL case becomes an empty string and the buffer is freed here.
    char* emitted = ppdEmitString(ppd, PPD_ORDER_ANY, 0.0);
    std::string setup = emitted ? emitted : "";
    std::free(emitted);
    return setup;
}

} // namespace

TEST(ColorModePDE, AnswersThePanelCallsOfItsBundle) {
    Panel p = openPanel(kColourPpd);
    EXPECT_EQ(p.panel->panelKind(), "com.zepwork.print.pde.ColorModeKind");
    EXPECT_EQ(p.panel->panelName(), "Colour Mode");
    const QStringList keys = p.panel->supportedPPDOptionKeys();
    EXPECT_EQ(keys, (QStringList{"ZEControl", "ZEColorRenderStyle", "ZEUserColor", "ZETargetColor",
                                 "ZEColorICMS", "ZEColorMatch", "ZEBlackSubstitution",
                                 "ZEBlackSubGra", "ZEPureBlack", "ZERGBProfile", "ZECMYKProfile",
                                 "ZECMYKInputProfile", "ZECMYKLinkProfile", "ZEPreserveBlack",
                                 "ZESimProfile", "ZEOutProfile", "ZEColorRenderDict"}));
    // The test expects shouldHide to answer true for this panel.
    EXPECT_TRUE(p.panel->shouldHide());
    EXPECT_EQ(p.text("pdeVersionText"), "1.0.0");
    EXPECT_EQ(p.text("colorMatchingText"), "Colour Matching:");
    EXPECT_EQ(p.text("printRgbText"), "RGB Source Profile:");
    EXPECT_EQ(p.get<QCheckBox>("preserveBlackButton")->text(), "Keep pure black");

    // Grey is not a mode of the pop-up: the matrix chooses it.
    EXPECT_EQ(itemKeywords(p.popUp("colorModePopUpButton")),
              (QStringList{"Auto", "Office", "Graph", "NoPrCm"}));
    EXPECT_EQ(itemKeywords(p.popUp("modeSelectPopUpButton")),
              (QStringList{"ICCPro", "PrintSim", "CreatPro", "MatAPI"}));
    EXPECT_EQ(itemKeywords(p.popUp("printRgbPopUpButton")),
              itemKeywords(p.popUp("iccRgbProfilePopUpButton")));
    // Menus are built once; a second showing neither rebuilds nor duplicates them.
    p.panel->willShow();
    EXPECT_EQ(p.popUp("colorModePopUpButton")->count(), 4);

    // Saving writes nothing and asks nothing: every value already is a PPD choice.
    EXPECT_TRUE(p.panel->saveValuesAndReturnError());
    EXPECT_TRUE(p.host->requests.isEmpty());

    // For a pane type the plug-in does not provide, it returns a non-null but empty list.
    auto other = colorModePlugin().PDEPanelsForType("some.other.pane", p.host.get());
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
}

TEST(ColorModePDE, DefaultsShowTheAutomaticModeWithIccSettings) {
    Panel p = openPanel(kColourPpd);
    // Colour mode.
    EXPECT_EQ(p.selectedCell("colorModeMatrix"), 0);
    EXPECT_TRUE(p.enabled("colorModePopUpButton"));
    EXPECT_EQ(p.selected("colorModePopUpButton"), "Auto");
    EXPECT_EQ(p.page("sourceTabView"), "recommendTabViewItem");
    for (const char* name : {"colorModeMatrix_WT", "whiteTonerText", "whitePopUpButton"}) {
        EXPECT_TRUE(p.hidden(name)) << name;
    }
    for (const char* name :
         {"recommendAutomaticImage", "recommendAutomaticText", "recommendOfficeText",
          "recommendGraphicProImage", "recommendColorMatchingText"}) {
        EXPECT_FALSE(p.hidden(name)) << name;
    }
    // Method and its settings.
    EXPECT_EQ(p.selected("modeSelectPopUpButton"), "ICCPro");
    EXPECT_FALSE(p.hidden("tabView"));
    EXPECT_TRUE(p.hidden("noOptionView"));
    EXPECT_EQ(p.page("inputTabView"), "iccTabView");
    EXPECT_EQ(p.selected("colorMatchingPopUpButton"), "Perceptual");
    EXPECT_EQ(p.text("reportMatchPrecision"), "Fast");
    EXPECT_EQ(p.text("reportBlackFinish"), "Automatic");
    EXPECT_TRUE(p.checked("pureBlackButton"));
    EXPECT_EQ(p.text("reportPureBlack"), "Pure Black On");
    EXPECT_EQ(p.text("reportRgbProfile"), "sRGB");
    // CMYK source "Input".
    EXPECT_EQ(p.selectedCell("cmykProfileMatrix"), 1);
    EXPECT_TRUE(p.enabled("iccCmykInputProfilePopUpButton"));
    EXPECT_FALSE(p.enabled("iccCmykLinkProfilePopUpButton"));
    EXPECT_TRUE(p.enabled("preserveBlackButton"));
    EXPECT_EQ(p.text("reportCmykProfile"), "Coated Press");
    EXPECT_FALSE(p.hidden("reportCmykInputProfileText"));
    EXPECT_TRUE(p.hidden("reportCmykLinkProfileText"));
    EXPECT_TRUE(p.hidden("reportCmykSimProfileText"));
    EXPECT_FALSE(p.checked("preserveBlackButton"));
    EXPECT_FALSE(p.checked("printPreserveBlackButton"));
    EXPECT_EQ(p.text("reportPreserveBlack"), "Preserve Black Off");
    // An automatic output profile brings its own rendering intent.
    EXPECT_EQ(p.text("reportPrintOutputProfile"), "Automatic");
    // With an automatic output profile, the rendering-intent pop-up, its label and its report
    // lines are all unavailable.
    EXPECT_FALSE(p.enabled("renderingPopUpButton"));
    EXPECT_FALSE(p.enabled("colorRenderingText"));
    EXPECT_TRUE(p.hidden("reportRenderingIntent"));
    EXPECT_TRUE(p.hidden("reportRenderingIntentText"));

    // Choosing a real output profile brings the rendering intent back, reported as "Perceptual".
    p.operate("printerProfilePopUpButton", "Photo");
    EXPECT_EQ(p.text("reportPrintOutputProfile"), "Photo Output");
    EXPECT_TRUE(p.enabled("renderingPopUpButton"));
    EXPECT_FALSE(p.hidden("reportRenderingIntent"));
    EXPECT_EQ(p.text("reportRenderingIntent"), "Perceptual");
}

TEST(ColorModePDE, GreyIsChosenWithTheMatrixAndColourTakesThePopUpsMode) {
    Panel p = openPanel(kColourPpd);
    p.operate("colorModePopUpButton", "Office");
    // requests.last() is the key and choice the panel most recently asked the host to change.
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEControl", "Office"}));
    EXPECT_EQ(p.page("sourceTabView"), "officeColorTabViewItem");

    // Grey is asked for as ZEControl "Gray", and the mode pop-up is disabled while grey is chosen.
    p.clickCell("colorModeMatrix", 1);
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEControl", "Gray"}));
    EXPECT_FALSE(p.enabled("colorModePopUpButton"));
    EXPECT_EQ(p.page("sourceTabView"), "grayscaleTabViewItem");
    // marked() reads the PPD, and the fake host marks each accepted change, so this confirms the
    // request was applied.
    EXPECT_STREQ(p.marked("ZEControl"), "Gray");
    EXPECT_EQ(p.panel->summaryInfo().value("Colour Mode"), "Greyscale");
    // The job carries the choice's own code, which tells the client's reader its colour.
    EXPECT_NE(jobSetup(p.host->ppdFile()).find("%%BeginFeature: *ZEControl Gray"),
              std::string::npos);

    // Back on colour, the panel asks for the pop-up's current mode ("Office", chosen earlier), not
    // the PPD default "Auto".
    p.clickCell("colorModeMatrix", 0);
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEControl", "Office"}));
    EXPECT_TRUE(p.enabled("colorModePopUpButton"));
    EXPECT_EQ(p.page("sourceTabView"), "officeColorTabViewItem");
    p.operate("colorModePopUpButton", "Graph");
    EXPECT_EQ(p.page("sourceTabView"), "graphicsProTabViewItem");
    p.operate("colorModePopUpButton", "NoPrCm");
    EXPECT_EQ(p.page("sourceTabView"), "NoPrCmTabViewItem");
    EXPECT_NE(jobSetup(p.host->ppdFile()).find("%%BeginFeature: *ZEControl NoPrCm"),
              std::string::npos);
}

TEST(ColorModePDE, MatchingMethodAndCmykSourceChooseTheSettingsAndTheReport) {
    struct Case {
        const char* method;
        const char* source;
        // A null inputPage also stands for an empty report and no caption check.
        const char* inputPage; // null: the settings are replaced by the no-option view
        const char* report;
        const char* caption; // the one shown CMYK caption
    };
    const Case cases[] = {
        {"ICCPro", "Input", "iccTabView", "Coated Press", "reportCmykInputProfileText"},
        {"ICCPro", "Link", "iccTabView", "Direct Link", "reportCmykLinkProfileText"},
        {"PrintSim", "Link", "printSimulationTabView", "Press Simulation",
         "reportCmykSimProfileText"},
        {"CreatPro", "Input", nullptr, "", nullptr},
        {"MatAPI", "Link", nullptr, "", nullptr},
    };
    const char* captions[] = {"reportCmykInputProfileText", "reportCmykLinkProfileText",
                              "reportCmykSimProfileText"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.source);
        // Opened hidden so the two marks below are in the PPD before the first showing.
        Panel p = openPanel(kColourPpd, false);
        p.host->mark("ZEColorICMS", c.method);
        p.host->mark("ZECMYKProfile", c.source);
        p.show();
        EXPECT_EQ(p.selected("modeSelectPopUpButton"), c.method);
        // "Link" selects cell 0 and enables the link pop-up. "Input" selects cell 1 and enables
        // preserve black instead.
        const bool link = std::string(c.source) == "Link";
        EXPECT_EQ(p.selectedCell("cmykProfileMatrix"), link ? 0 : 1);
        EXPECT_EQ(p.enabled("iccCmykLinkProfilePopUpButton"), link);
        EXPECT_EQ(p.enabled("preserveBlackButton"), !link);
        EXPECT_EQ(p.hidden("tabView"), c.inputPage == nullptr);
        EXPECT_EQ(p.hidden("noOptionView"), c.inputPage != nullptr);
        if (c.inputPage) {
            EXPECT_EQ(p.page("inputTabView"), c.inputPage);
        }
        EXPECT_EQ(p.text("reportCmykProfile"), c.report);
        // Only the ICC and print-simulation cases name a caption. Exactly that one of the three
        // must be visible.
        if (c.caption) {
            for (const char* caption : captions) {
                EXPECT_EQ(p.hidden(caption), std::string(caption) != c.caption) << caption;
            }
        }
    }

    // Switching the source with the matrix asks for "Link" and "Input".
    Panel p = openPanel(kColourPpd);
    // Clicking a cell asks for the source and updates the report with that profile's text.
    p.clickCell("cmykProfileMatrix", 0);
    EXPECT_EQ(p.host->requests.last(), (Request{"ZECMYKProfile", "Link"}));
    EXPECT_EQ(p.text("reportCmykProfile"), "Direct Link");
    p.clickCell("cmykProfileMatrix", 1);
    EXPECT_EQ(p.host->requests.last(), (Request{"ZECMYKProfile", "Input"}));
    EXPECT_EQ(p.text("reportCmykProfile"), "Coated Press");
}

TEST(ColorModePDE, CheckBoxesAskTrueOrFalseAndReportTheChoiceTexts) {
    Panel p = openPanel(kColourPpd);
    // Check boxes ask for the choices "True" and "False", and the report shows the PPD's text for
    // that choice.
    p.operate("pureBlackButton", "off");
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEPureBlack", "False"}));
    EXPECT_EQ(p.text("reportPureBlack"), "Pure Black Off");
    p.operate("preserveBlackButton", "on");
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEPreserveBlack", "True"}));
    // Both preserve-black boxes show the one ZEPreserveBlack option, so ticking either one ticks
    // the other.
    EXPECT_TRUE(p.checked("printPreserveBlackButton"));
    EXPECT_EQ(p.text("reportPreserveBlack"), "Preserve Black On");
    p.operate("printPreserveBlackButton", "off");
    EXPECT_FALSE(p.checked("preserveBlackButton"));
    EXPECT_STREQ(p.marked("ZEPreserveBlack"), "False");

    // The two RGB pop-ups show one option.
    p.operate("printRgbPopUpButton", "WideRGB");
    EXPECT_EQ(p.host->requests.last(), (Request{"ZERGBProfile", "WideRGB"}));
    EXPECT_EQ(p.selected("iccRgbProfilePopUpButton"), "WideRGB");
    EXPECT_EQ(p.text("reportRgbProfile"), "Wide Gamut RGB");
}

TEST(ColorModePDE, RefusedChangeSnapsBackAndReportedChangeShowsAtTheNextRefresh) {
    Panel p = openPanel(kColourPpd);
    // While accept is false, the host still records every request but returns false and marks
    // nothing.
    p.host->accept = false;
    p.operate("colorMatchingPopUpButton", "Vivid");
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEColorRenderStyle", "Vivid"}));
    // The refused choice is recorded in requests, yet the pop-up returns to the marked
    // "Perceptual".
    EXPECT_EQ(p.selected("colorMatchingPopUpButton"), "Perceptual");
    p.clickCell("colorModeMatrix", 1);
    // A refused grey click leaves colour checked, the pop-up enabled and "Auto" marked.
    EXPECT_EQ(p.selectedCell("colorModeMatrix"), 0);
    EXPECT_TRUE(p.enabled("colorModePopUpButton"));
    EXPECT_STREQ(p.marked("ZEControl"), "Auto");

    p.host->accept = true;
    // A change reported by the host is not shown at once: the pop-up updates only at the next
    // willShow.
    p.panel->PPDOptionKeyValueDidChange("ZEColorRenderStyle", "Vivid");
    EXPECT_EQ(p.selected("colorMatchingPopUpButton"), "Perceptual");
    p.panel->willShow();
    EXPECT_EQ(p.selected("colorMatchingPopUpButton"), "Vivid");

    // Restore takes the PPD's marks over the panel's choices.
    p.host->mark("ZEColorRenderStyle", "Perceptual");
    p.host->mark("ZEUserColor", "Strong");
    EXPECT_TRUE(p.panel->restoreValuesAndReturnError());
    EXPECT_EQ(p.selected("colorMatchingPopUpButton"), "Perceptual");
    EXPECT_EQ(p.selected("userColorPopUpButton"), "Strong");
    EXPECT_EQ(p.panel->summaryInfo().value("Colour Correction"), "Strong");
}

TEST(ColorModePDE, WhiteTonerPrinterGetsTheReducedPanel) {
    // The white-toner PPD hides the normal mode controls and shows its own matrix and white pop-up
    // instead.
    Panel p = openPanel(kWhiteTonerPpd);
    for (const char* name :
         {"colorModePopUpButton", "colorModeMatrix", "modeSelectPopUpButton", "modeSelectText",
          "iccBlackFinishPopUpButton", "iccBlackFinishText", "blackFinishPopUpButton",
          "pureBlackButton", "pureBlackText", "reportBlackFinish", "reportBlackFinishText"}) {
        EXPECT_TRUE(p.hidden(name)) << name;
    }
    EXPECT_FALSE(p.hidden("colorModeMatrix_WT"));
    EXPECT_FALSE(p.hidden("whitePopUpButton"));
    EXPECT_EQ(p.selected("whitePopUpButton"), "Under");
    EXPECT_EQ(p.selectedCell("colorModeMatrix_WT"), 0);
    EXPECT_EQ(p.page("sourceTabView"), "graphicsProTabViewItem");
    // ICC settings whatever the PPD's method, whose mark stays as it was.
    EXPECT_EQ(p.page("inputTabView"), "iccTabView");
    EXPECT_FALSE(p.hidden("tabView"));
    // The ICC page shows even though "PrintSim" stays marked, and no request was made to change
    // it.
    EXPECT_STREQ(p.marked("ZEColorICMS"), "PrintSim");
    EXPECT_TRUE(p.host->requests.isEmpty());
    // Options the printer lacks.
    for (const char* name :
         {"cmykProfileMatrix", "iccCmykInputProfilePopUpButton", "reportCmykSimProfileText",
          "preserveBlackButton", "printCmykPopUpButton", "matchingPopUpButton",
          "colorMatchingPopUpButton", "colorMatchingText"}) {
        EXPECT_TRUE(p.hidden(name)) << name;
    }
    EXPECT_TRUE(p.enabled("renderingPopUpButton"));
    EXPECT_EQ(p.text("reportRenderingIntent"), "Saturation");

    p.clickCell("colorModeMatrix_WT", 1);
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEControl", "Gray"}));
    EXPECT_EQ(p.page("sourceTabView"), "grayscaleTabViewItem");
    p.operate("whitePopUpButton", "Over");
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEBlackSubGra", "Over"}));

    // A mode other than grey or graphics leaves the matrix and the page as they are.
    p.panel->PPDOptionKeyValueDidChange("ZEControl", "Auto");
    p.panel->willShow();
    EXPECT_EQ(p.selectedCell("colorModeMatrix_WT"), 1);
    EXPECT_EQ(p.page("sourceTabView"), "grayscaleTabViewItem");

    // Colour again takes the one mode of the (hidden) pop-up.
    p.clickCell("colorModeMatrix_WT", 0);
    EXPECT_EQ(p.host->requests.last(), (Request{"ZEControl", "Graph"}));
    EXPECT_EQ(p.page("sourceTabView"), "graphicsProTabViewItem");
}

TEST(ColorModePDE, MissingOptionsHideTheirControls) {
    // One colour mode only, no link profile, and a method without settings.
    Panel mono = openPanel(kMonoPpd);
    EXPECT_EQ(mono.popUp("colorModePopUpButton")->count(), 0);
    EXPECT_EQ(mono.selectedCell("colorModeMatrix"), 1);
    EXPECT_FALSE(mono.enabled("colorModePopUpButton"));
    EXPECT_EQ(mono.page("sourceTabView"), "grayscaleTabViewItem");
    EXPECT_TRUE(mono.hidden("tabView"));
    EXPECT_FALSE(mono.hidden("noOptionView"));
    for (const char* name :
         {"cmykProfileMatrix", "iccCmykInputProfilePopUpButton", "iccCmykLinkProfilePopUpButton",
          "reportCmykInputProfileText", "reportCmykLinkProfileText", "reportCmykSimProfileText"}) {
        EXPECT_TRUE(mono.hidden(name)) << name;
    }
    // Colour with nothing in the pop-up asks for nothing.
    mono.clickCell("colorModeMatrix", 0);
    EXPECT_TRUE(mono.host->requests.isEmpty());
    EXPECT_EQ(mono.selectedCell("colorModeMatrix"), 1);

    Panel bare = openPanel(kBarePpd);
    for (const char* name : {"colorMatchingPopUpButton",
                             "colorMatchingText",
                             "userColorPopUpButton",
                             "cmykInkSimulationText",
                             "blackFinishPopUpButton",
                             "matchingPopUpButton",
                             "reportMatchPrecisionText",
                             "iccBlackFinishPopUpButton",
                             "reportBlackFinish",
                             "pureBlackButton",
                             "reportPureBlackText",
                             "iccRgbProfilePopUpButton",
                             "printRgbText",
                             "cmykProfileMatrix",
                             "preserveBlackButton",
                             "printPreserveBlackButton",
                             "reportPreserveBlack",
                             "printCmykPopUpButton",
                             "printerProfilePopUpButton",
                             "reportPrintOutputProfileText",
                             "renderingPopUpButton",
                             "reportRenderingIntent"}) {
        EXPECT_TRUE(bare.hidden(name)) << name;
    }
    // The method pop-up decides what shows, so it stays, empty.
    EXPECT_FALSE(bare.hidden("modeSelectPopUpButton"));
    // The method pop-up stays visible, with 0 items, while the rendering pop-up is also empty, the
    // summary has no entries and saving still succeeds.
    EXPECT_EQ(bare.popUp("modeSelectPopUpButton")->count(), 0);
    EXPECT_EQ(bare.popUp("renderingPopUpButton")->count(), 0);
    EXPECT_TRUE(bare.panel->summaryInfo().isEmpty());
    EXPECT_TRUE(bare.panel->saveValuesAndReturnError());
}

// A printer without colour modes prints in grey only: grey is the choice shown, beside the page
// that says everything prints in shades of grey.
TEST(ColorModePDE, APrinterWithoutColourModesShowsGreyChosen) {
    Panel bare = openPanel(kBarePpd);
    EXPECT_EQ(bare.selectedCell("colorModeMatrix"), 1);
    EXPECT_EQ(bare.page("sourceTabView"), "grayscaleTabViewItem");
    EXPECT_FALSE(bare.enabled("colorModePopUpButton"));
    // Colour is no choice there, and does not look like one.
    EXPECT_FALSE(bare.cellEnabled("colorModeMatrix", 0));
    EXPECT_TRUE(bare.cellEnabled("colorModeMatrix", 1));
    EXPECT_TRUE(openPanel(kColourPpd).cellEnabled("colorModeMatrix", 0));
    bare.clickCell("colorModeMatrix", 0);
    EXPECT_EQ(bare.selectedCell("colorModeMatrix"), 1);
    EXPECT_EQ(bare.page("sourceTabView"), "grayscaleTabViewItem");
}
