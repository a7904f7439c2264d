/*
 * Tests the panel as loaded from the real plug-in module through OpenedPanel, driving widgets by
 * object name the way a person would; the module is loaded once per process. Panel adds helpers on
 * top of OpenedPanel. type shows the text and emits textEdited, leave emits editingFinished,
 * picture returns the one visible image label of a group, and job reads a job option after
 * shouldPrint has run. The fixture sets the print system's user to "ann" for each test.
 */
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/OpenedPanel.h"
#include "platform/printdialog/PluginFolder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

const char* kPosAdjPpd = "pde-orvale-posadj.ppd";

// The real ZEPPSPrtPosAdj module, loaded once from the host's plug-in folder.
PrintDialogPlugin& posAdjPlugin() {
    // A function-local static, so the module is loaded on first use and kept for every later test.
    static std::unique_ptr<LoadedPlugin> loaded = [] {
        QString error;
        auto plugin = PluginFolder(PluginFolder::defaultFolder()).load("ZEPPSPrtPosAdj", &error);
        EXPECT_TRUE(plugin) << error.toStdString();
        return plugin;
    }();
    return loaded->plugin();
}

struct Panel : OpenedPanel {
    QString text(const char* name) const { return get<QLineEdit>(name)->text(); }
    double stepper(const char* name) const { return get<QDoubleSpinBox>(name)->value(); }
    // The field shows what is typed and the panel hears of it, as when a person types.
    void type(const char* name, const QString& typed) const {
        auto* field = get<QLineEdit>(name);
        field->setText(typed);
        // setText alone does not emit textEdited, so the signal the panel listens to is sent by
        // hand.
        emit field->textEdited(typed);
    }
    void leave(const char* name) const { emit get<QLineEdit>(name)->editingFinished(); }
    int checkedCell(const char* matrix) const {
        // The matrix's button group numbers its cells from 1, as the expected ids show.
        return get<QWidget>(matrix)->findChild<QButtonGroup*>()->checkedId();
    }
    void click(const char* name) const { get<QAbstractButton>(name)->click(); }
    // The one visible picture of a group.
    QString picture(const char* group) const {
        QString shown;
        for (QLabel* image : panel->panelView()->findChildren<QLabel*>()) {
            const QString name = image->objectName();
            if (name.startsWith(QLatin1String(group)) && name.endsWith(QLatin1String("Image")) &&
                !image->isHidden()) {
                // A second visible picture in the group fails the test; none returns an empty
                // name.
                EXPECT_TRUE(shown.isEmpty()) << "two pictures shown: " << shown.toStdString();
                shown = name;
            }
        }
        return shown;
    }
    // The model's value as the job options carry it.
    QString job(const char* key) {
        // shouldPrint must answer true, after which the key is read from the host's settings.
        EXPECT_EQ(panel->shouldPrint(), std::optional<bool>(true));
        return setting(QLatin1String(key));
    }
};

Panel openPanel(const char* ppd = kPosAdjPpd, bool show = true) {
    return OpenedPanel::open<Panel>(posAdjPlugin(), ppd, show);
}

class PrintPositionAdjustPDETest : public ::testing::Test {
protected:
    void SetUp() override { cupsSetUser("ann"); }
    void TearDown() override { cupsSetUser(nullptr); }
};

} // namespace

// The panel answers only its own kind; a panel list asked for another pane type is empty.
TEST_F(PrintPositionAdjustPDETest, GivesOnePanelOfItsOwnForThePrintDialogOnly) {
    Panel p = openPanel();
    EXPECT_EQ(p.panel->panelKind(), "com.zepwork.print.pde.PrintPositionAdjustKind");
    EXPECT_EQ(p.panel->panelName(), "Position Adjustment");
    EXPECT_TRUE(p.panel->supportedPPDOptionKeys().isEmpty());
    EXPECT_TRUE(p.panel->restoreValuesAndReturnError());
    EXPECT_TRUE(p.panel->saveValuesAndReturnError());
    EXPECT_TRUE(p.panel->summaryInfo().isEmpty());
    EXPECT_EQ(p.get<QLabel>("verLabel")->text(), "Version 1.0.0");
    EXPECT_EQ(p.get<QCheckBox>("adjustEnableCheckButton")->text(), "Adjust the print position");
    EXPECT_EQ(p.panel->panelView(), p.panel->panelView());
    auto other = posAdjPlugin().PDEPanelsForType("some.other.pane", p.host.get());
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->empty());
    // Opens on the simplex view with the adjustment off.
    EXPECT_EQ(p.checkedCell("longOrShortButton"), 1);
    EXPECT_FALSE(p.get<QCheckBox>("adjustEnableCheckButton")->isChecked());
    EXPECT_EQ(p.text("xScaleText"), "100.00");
    EXPECT_EQ(p.text("yPositionText"), "0.0");
    EXPECT_EQ(p.text("skewText"), "0.00");
    EXPECT_TRUE(p.get<QCheckBox>("APResetAdjCheckButton")->isChecked());
}

// With the adjustment off, saving, defaults and help stay usable while the value fields, the side
// matrix and the test print are disabled.
TEST_F(PrintPositionAdjustPDETest, WithTheAdjustmentOffValuesCanBeSavedButNotTestPrinted) {
    Panel p = openPanel();
    EXPECT_FALSE(p.enabled("testPrintButton"));
    EXPECT_TRUE(p.enabled("savePrtSettingsButton"));
    EXPECT_TRUE(p.enabled("setDefaultButton"));
    EXPECT_TRUE(p.enabled("helpButton"));
    EXPECT_FALSE(p.enabled("xScaleText"));
    EXPECT_FALSE(p.enabled("longOrShortButton"));
    p.operate("adjustEnableCheckButton", "on");
    EXPECT_TRUE(p.enabled("testPrintButton"));
    EXPECT_TRUE(p.enabled("xScaleText"));
    EXPECT_EQ(p.job("ZEAdjMode"), "true");
}

// Each case opens a fresh panel. shownWhileTyping is the field right after typing: text that fails
// the number check is replaced by the model's formatted value, while accepted text stays as typed.
// stored is the model's value after the cut and clamp, so "105" becomes 102 and "99.999" becomes
// 99.99. Accepted text with no digit before or after the point, such as ".5", "-.29" or "2.",
// leaves the neutral value.
TEST_F(PrintPositionAdjustPDETest, TypingIsCheckedAndCutAsTheTableSays) {
    struct Case {
        const char* field;
        const char* typed;
        const char* shownWhileTyping;
        double stored; // the model's value (and the stepper's)
        const char* shownAfterwards;
    };
    const Case cases[] = {
        {"xScaleText", "105", "105", 102.0, "102.00"},
        {"xScaleText", "99.999", "99.999", 99.99, "99.99"},
        {"xPositionText", "1.55", "0.0", 0.0, "0.0"},
        {"xPositionText", "-1.5", "-1.5", -1.5, "-1.5"},
        {"yPositionText", "-1.2", "-1.2", -1.2, "-1.2"},
        // A typed hundredth is not lost to binary floating point.
        {"skewText", "0.29", "0.29", 0.29, "0.29"},
        {"skewText", "-.29", "-.29", 0.0, "0.00"},
        {"skewText", ".5", ".5", 0.0, "0.00"},
        {"skewText", "-.", "-.", 0.0, "0.00"},
        {"yScaleText", "2.", "2.", 100.0, "100.00"},
        {"yScaleText", "1.2.3", "100.00", 100.0, "100.00"},
        {"yScaleText", "1a", "100.00", 100.0, "100.00"},
        {"yScaleText", "", "100.00", 100.0, "100.00"},
    };
    for (const Case& c : cases) {
        Panel p = openPanel();
        p.operate("adjustEnableCheckButton", "on");
        p.type(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(p.text(c.field), QLatin1String(c.shownWhileTyping)) << c.field << " " << c.typed;
        // Each text field's stepper has the same name with "Stepper" in place of "Text".
        const QByteArray stepper = QByteArray(c.field).replace("Text", "Stepper");
        EXPECT_DOUBLE_EQ(p.stepper(stepper.constData()), c.stored) << c.field << " " << c.typed;
        p.leave(c.field);
        EXPECT_EQ(p.text(c.field), QLatin1String(c.shownAfterwards)) << c.field << " " << c.typed;
        // Maps the simplex fields to their job keys.
        const char* key = QByteArray(c.field) == "xScaleText"      ? "ZEScaleAdjSimX1"
                          : QByteArray(c.field) == "yScaleText"    ? "ZEScaleAdjSimY1"
                          : QByteArray(c.field) == "xPositionText" ? "ZEPosAdjSimX1"
                          : QByteArray(c.field) == "yPositionText" ? "ZEPosAdjSimY1"
                                                                   : "ZESkewAdjSim1";
        EXPECT_EQ(p.job(key), QLatin1String(c.shownAfterwards)) << c.field << " " << c.typed;
    }
}

// A hidden pane ignores typing: the stepper and job keep 100 while the field keeps the typed text
// until willShow refreshes it from the model.
TEST_F(PrintPositionAdjustPDETest, TypingIntoAHiddenPaneChangesNothing) {
    Panel p = openPanel();
    p.operate("adjustEnableCheckButton", "on");
    EXPECT_TRUE(p.panel->shouldHide());
    p.type("xScaleText", QStringLiteral("101.5"));
    p.leave("xScaleText");
    EXPECT_DOUBLE_EQ(p.stepper("xScaleStepper"), 100.0);
    EXPECT_EQ(p.text("xScaleText"), "101.5");
    p.panel->willShow();
    EXPECT_EQ(p.text("xScaleText"), "100.00");
    EXPECT_EQ(p.job("ZEScaleAdjSimX1"), "100.00");
}

TEST_F(PrintPositionAdjustPDETest, StepperAndSidesShowTheirOwnValues) {
    Panel p = openPanel();
    p.operate("adjustEnableCheckButton", "on");
    // One stepper step on the scale moves it by 0.01.
    p.operate("xScaleStepper", "up");
    EXPECT_EQ(p.text("xScaleText"), "100.01");
    EXPECT_EQ(p.picture("scale"), "scale1XbYnImage");
    p.operate("yScaleStepper", "down");
    EXPECT_EQ(p.picture("scale"), "scale1XbYsImage");
    p.operate("skewStepper", "down");
    EXPECT_EQ(p.picture("skew"), "skew1MinusImage");
    EXPECT_EQ(p.picture("position"), "position1NonImage");

    // Long edge, back side: its own values and the back pictures.
    EXPECT_FALSE(p.enabled("surfaceOrBackButton"));
    p.operate("longOrShortButtonCell2", "on");
    EXPECT_TRUE(p.enabled("surfaceOrBackButton"));
    p.operate("surfaceOrBackButtonCell2", "on");
    EXPECT_EQ(p.text("xScaleText"), "100.00");
    EXPECT_EQ(p.picture("scale"), "scale2NonImage");
    p.type("xPositionText", QStringLiteral("-2"));
    p.leave("xPositionText");
    // The back side's value goes to its own key, while the simplex key stays neutral.
    EXPECT_EQ(p.picture("position"), "position2XmYnImage");
    EXPECT_EQ(p.job("ZEPosAdjDupLX2"), "-2.0");
    EXPECT_EQ(p.job("ZEPosAdjSimX1"), "0.0");

    // Short edge keeps the back side; simplex selects the front cell and disables the matrix.
    p.operate("longOrShortButtonCell3", "on");
    EXPECT_EQ(p.checkedCell("surfaceOrBackButton"), 2);
    p.operate("xScaleStepper", "up");
    EXPECT_EQ(p.job("ZEScaleAdjDupSX2"), "100.01");
    p.operate("longOrShortButtonCell1", "on");
    EXPECT_EQ(p.checkedCell("surfaceOrBackButton"), 1);
    EXPECT_FALSE(p.enabled("surfaceOrBackButton"));
    EXPECT_EQ(p.text("xScaleText"), "100.01");
}

// The dialog's Duplex value is set before the panel is shown. DuplexTumble opens the short-edge
// cell 3, DuplexNoTumble the long-edge cell 2 and None the simplex cell 1, always on the front.
// The third tuple value only picks which skew key should carry the step.
TEST_F(PrintPositionAdjustPDETest, OpensOnTheFrontOfTheDialogsTwoSidedMode) {
    for (const auto& [duplex, cell, view] :
         {std::tuple{"DuplexTumble", 3, 3u}, std::tuple{"DuplexNoTumble", 2, 1u},
          std::tuple{"None", 1, 0u}}) {
        Panel p = openPanel(kPosAdjPpd, false);
        p.host->settings.setValue(QStringLiteral("Duplex"), QLatin1String(duplex));
        p.show();
        EXPECT_EQ(p.checkedCell("longOrShortButton"), cell) << duplex;
        EXPECT_EQ(p.checkedCell("surfaceOrBackButton"), 1) << duplex;
        p.operate("adjustEnableCheckButton", "on");
        p.operate("skewStepper", "up");
        const char* key = view == 3u   ? "ZESkewAdjDupS1"
                          : view == 1u ? "ZESkewAdjDupL1"
                                       : "ZESkewAdjSim1";
        EXPECT_EQ(p.job(key), "0.01") << duplex;
    }
}

// Reset keeps the current view (long edge, back) but shows its neutral pictures and values and
// turns the adjustment off.
TEST_F(PrintPositionAdjustPDETest, ResetShowsNeutralValuesAndPictures) {
    Panel p = openPanel();
    p.operate("adjustEnableCheckButton", "on");
    p.operate("longOrShortButtonCell2", "on");
    p.operate("surfaceOrBackButtonCell2", "on");
    p.operate("xScaleStepper", "down");
    p.operate("yPositionStepper", "up");
    p.operate("skewStepper", "up");
    p.click("setDefaultButton");
    EXPECT_EQ(p.picture("scale"), "scale2NonImage");
    EXPECT_EQ(p.picture("position"), "position2NonImage");
    EXPECT_EQ(p.picture("skew"), "skew2NonImage");
    EXPECT_EQ(p.text("xScaleText"), "100.00");
    EXPECT_EQ(p.text("yPositionText"), "0.0");
    EXPECT_EQ(p.text("skewText"), "0.00");
    EXPECT_FALSE(p.get<QCheckBox>("adjustEnableCheckButton")->isChecked());
    EXPECT_FALSE(p.enabled("testPrintButton"));
    EXPECT_EQ(p.job("ZEAdjMode"), "false");
}

TEST_F(PrintPositionAdjustPDETest, WithoutATwoSidedOptionTheSideControlsAreHidden) {
    // The full fixture has no two-sided option, so only the side controls disappear.
    Panel p = openPanel(kFullPpd);
    EXPECT_TRUE(p.hidden("twosidedLabel"));
    EXPECT_TRUE(p.hidden("longOrShortButton"));
    EXPECT_TRUE(p.hidden("surfaceOrBackButton"));
    EXPECT_FALSE(p.hidden("xScaleText"));
}

TEST_F(PrintPositionAdjustPDETest, HelpWindowShowsTheLanguageBundlesHelpText) {
    Panel p = openPanel();
    auto* window = p.get<QDialog>("helpView");
    bool shown = false;
    // The callback runs from the event loop while the help window is open; it records the window's
    // visibility and closes it with the OK button.
    QTimer::singleShot(0, window, [&] {
        shown = window->isVisible();
        p.click("helpViewOKButton");
    });
    p.click("helpButton");
    EXPECT_TRUE(shown);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Help");
    EXPECT_TRUE(p.get<QLabel>("helpViewHelpText")->text().startsWith("Position Adjustment"));
    EXPECT_EQ(p.get<QLabel>("helpViewVerLabel")->text(),
              "Version 1.0.0\nPosition adjustment 1.0.0");
}

// The help reads down the window: no line runs past its right edge behind a sideways scroll,
// and no line breaks off before the window's edge in the middle of a sentence (the text's
// paragraphs wrap at the window's width, not where the text file broke them).
TEST_F(PrintPositionAdjustPDETest, HelpTextWrapsAtTheWindowsWidth) {
    // The callback lets layout settle with processEvents, then measures the sideways scroll range,
    // the bar and the label's right edge in viewport coordinates.
    Panel p = openPanel();
    auto* window = p.get<QDialog>("helpView");
    auto* scroll = p.get<QScrollArea>("helpViewScroll");
    auto* text = p.get<QLabel>("helpViewHelpText");
    int scrollRange = -1;
    int textRight = 0;
    bool sidewaysBar = true;
    QTimer::singleShot(0, window, [&] {
        QCoreApplication::processEvents();
        scrollRange = scroll->horizontalScrollBar()->maximum();
        sidewaysBar = scroll->horizontalScrollBar()->isVisible();
        textRight = text->mapTo(scroll->viewport(), QPoint(text->width(), 0)).x();
        p.click("helpViewOKButton");
    });
    p.click("helpButton");
    EXPECT_EQ(scrollRange, 0);
    EXPECT_FALSE(sidewaysBar);
    EXPECT_LE(textRight, scroll->viewport()->width());
    EXPECT_TRUE(text->wordWrap());
    const QStringList lines = text->text().split(QLatin1Char('\n'));
    // Blank lines and the first line are skipped as predecessors. Every other line that follows
    // text must come after a line ending in a period or colon, so a paragraph broken mid-sentence
    // fails.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString before = lines[i - 1].trimmed();
        if (i == 1 || before.isEmpty() || lines[i].trimmed().isEmpty()) {
            continue;
        }
        EXPECT_TRUE(before.endsWith(QLatin1Char('.')) || before.endsWith(QLatin1Char(':')))
            << "a sentence breaks off: " << before.toStdString();
    }
}
