/*
 * Exercises the frame that ties panel controls to PPD options, using a subclass that builds its
 * own view, together with the shared pop-up filler and the integer formatter. Each test opens the
 * frame against a fake host holding a PPD, then marks choices in the host, operates controls or
 * reports changes. It then checks the panel's stored choices, the controls' states and the option
 * requests the host recorded, whose accept flag decides whether a requested change is kept.
 */
#include "dialog_extensions/common/PPDBackedPanel.h"
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/common/OnlyIntegerValueFormatter.h"
#include "dialog_extensions/common/PopUpButtonCommon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Kind = PPDOwnedOption::Kind;

// Position in this table is the index that choice(), ownedOption() and optionHandle() take, so
// tests name options by number: 0 is ZEResolution, 1 ZEHairLine, 4 MediaType and 5 ZENotInAnyPpd,
// which the tests expect no PPD to have. Only pop-ups carry a label name; a check box is titled on
// itself.
const std::vector<PPDOwnedOption> kTestOptions = {
    {"ZEResolution", Kind::PopUp, "qualityPopUpButton", "qualityText"},
    {"ZEHairLine", Kind::CheckBox, "hairLineButton"},
    {"ZEOverPrint", Kind::CheckBox, "overPrintButton"},
    {"ZEManualFeed", Kind::CheckBox, "manualFeedButton"},
    {"MediaType", Kind::PopUp, "mediaTypePopUpButton", "mediaTypeText"},
    {"ZENotInAnyPpd", Kind::PopUp, "missingPopUpButton", "missingText"},
};

// A panel made of the frame alone, with a view built the way a panel's interface would be.
class FramePanel : public PPDBackedPanel {
public:
    explicit FramePanel(PDEPluginCallback* host)
        : PPDBackedPanel(
              host,
              PluginBundle::open(
                  QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/pde/TestFrame.plugin"), nullptr),
              kTestOptions) {
        // Taking defaults here means choice(i) holds the PPD's defaults before any restore has
        // run, as the first test checks straight after opening.
        setDefaults();
    }

    QString panelKind() override { return "test.frame"; }
    // Builds the view only while pdeView() is still null, so later calls return the same widgets;
    // every title starts as "From interface" so a test can tell when the frame kept the
    // interface's text.
    QWidget* panelView() override {
        if (!pdeView()) {
            auto* root = new QWidget();
            auto* layout = new QVBoxLayout(root);
            for (const auto& option : kTestOptions) {
                if (option.kind == Kind::PopUp) {
                    auto* label = new QLabel(QStringLiteral("From interface"), root);
                    label->setObjectName(option.labelName);
                    layout->addWidget(label);
                    auto* popUp = new QComboBox(root);
                    popUp->setObjectName(option.controlName);
                    layout->addWidget(popUp);
                } else {
                    auto* box = new QCheckBox(QStringLiteral("From interface"), root);
                    box->setObjectName(option.controlName);
                    layout->addWidget(box);
                }
            }
            // The view is stored before the controls are filled and titled, because the loop
            // reaches them through outlet() rather than the local pointers.
            setView(root);
            for (int i = 0; i < optionCount(); ++i) {
                if (ownedOption(i).kind == Kind::PopUp) {
                    PopUpButtonCommon::setMenuFromPPDOption(
                        outlet<QComboBox>(ownedOption(i).controlName), optionHandle(i));
                }
                // Titles each control from a translation if there is one, else from the PPD
                // option's text, with a colon for labels and wrapping for long check-box titles.
                applyOptionLabel(i);
            }
            connectOwnedControls();
        }
        return pdeView();
    }
    // Tests that check hidden controls or operate a pop-up call this first, so the controls show
    // the stored choices and options the PPD lacks are hidden.
    void willShow() override { updateUI(); }
    bool saveValuesAndReturnError() override { return true; }

protected:
    QString panelTitleKey() const override { return "TestPanelTitle"; }
};

// host is declared before panel, so the panel, built with the host's raw pointer, is destroyed
// first.
struct Opened {
    std::unique_ptr<FakePdeHost> host;
    std::unique_ptr<FramePanel> panel;
    QComboBox* popUp(const char* name) { return panel->outlet<QComboBox>(name); }
    QCheckBox* box(const char* name) { return panel->outlet<QCheckBox>(name); }
    QLabel* label(const char* name) { return panel->outlet<QLabel>(name); }
};

// Runs only the constructor and the first panelView(): choices hold PPD defaults and controls hold
// menus and titles, but no restore or willShow has run. A null ppd gives a host with no PPD.
Opened open(const char* ppd) {
    Opened o{std::make_unique<FakePdeHost>(ppd), nullptr};
    o.panel = std::make_unique<FramePanel>(o.host.get());
    o.panel->panelView();
    return o;
}

} // namespace

// Marking FINE and True and then restoring must move both the stored choices and the controls,
// while the unmarked overprint box stays off.
TEST(PPDBackedPanel, TakesPpdDefaultsAndRestoresMarkedChoices) {
    Opened o = open(kFullPpd);
    EXPECT_EQ(o.panel->panelName(), "Frame \"Test\" Panel");
    EXPECT_EQ(o.panel->choice(0), QString("NORMAL"));
    EXPECT_EQ(o.panel->choice(1), QString("False"));
    EXPECT_EQ(o.panel->choice(4), QString("Plain"));
    EXPECT_FALSE(o.panel->choice(5)); // the PPD has no such option

    o.host->mark("ZEResolution", "FINE");
    o.host->mark("ZEHairLine", "True");
    ASSERT_TRUE(o.panel->restoreValuesAndReturnError());
    EXPECT_EQ(o.panel->choice(0), QString("FINE"));
    EXPECT_EQ(o.popUp("qualityPopUpButton")->currentData().toString(), "FINE");
    EXPECT_TRUE(o.box("hairLineButton")->isChecked());
    EXPECT_FALSE(o.box("overPrintButton")->isChecked());
}

TEST(PPDBackedPanel, KeepsAChangeOnlyWhenTheHostAcceptsIt) {
    Opened o = open(kFullPpd);
    o.panel->willShow();
    QComboBox* quality = o.popUp("qualityPopUpButton");
    quality->setCurrentIndex(quality->findData("GRADATION"));
    // setCurrentIndex does not emit activated, which Qt sends only for user interaction, so the
    // test emits it to take the path a person's choice takes.
    emit quality->activated(quality->currentIndex());
    EXPECT_EQ(o.panel->choice(0), QString("GRADATION"));
    EXPECT_EQ(o.host->requests.last(), (QPair<QString, QString>{"ZEResolution", "GRADATION"}));

    // With the host refusing, the request is still recorded but the panel keeps its old choice and
    // resets the control: the hair-line box stays unchecked at False, and a refused FINE leaves
    // the combo on GRADATION.
    o.host->accept = false;
    o.box("hairLineButton")->click();
    EXPECT_EQ(o.host->requests.last(), (QPair<QString, QString>{"ZEHairLine", "True"}));
    EXPECT_EQ(o.panel->choice(1), QString("False"));
    EXPECT_FALSE(o.box("hairLineButton")->isChecked()) << "a refused change snaps back";

    quality->setCurrentIndex(quality->findData("FINE"));
    emit quality->activated(quality->currentIndex());
    EXPECT_EQ(o.panel->choice(0), QString("GRADATION"));
    EXPECT_EQ(quality->currentData().toString(), "GRADATION");
}

TEST(PPDBackedPanel, StoresReportedChangesOnlyWhenKeyAndChoiceAreGiven) {
    Opened o = open(kFullPpd);
    // A reported change to an owned option is stored; an empty key, an empty choice or an unowned
    // option such as OutputBin each leave MediaType at Labels.
    o.panel->PPDOptionKeyValueDidChange("MediaType", "Labels");
    EXPECT_EQ(o.panel->choice(4), QString("Labels"));
    o.panel->PPDOptionKeyValueDidChange(QString(), "Plain");
    o.panel->PPDOptionKeyValueDidChange("MediaType", QString());
    o.panel->PPDOptionKeyValueDidChange("OutputBin", "Lower");
    EXPECT_EQ(o.panel->choice(4), QString("Labels"));
    EXPECT_TRUE(o.host->requests.isEmpty()) << "a report never calls the host back";
}

TEST(PPDBackedPanel, HidesControlsOfOptionsThePpdLacks) {
    Opened mini = open(kMiniPpd);
    // The mini PPD lacks these options, so showing hides both control and label; with no PPD every
    // control is hidden, yet restore still succeeds and the summary is empty.
    mini.panel->willShow();
    for (const char* name : {"qualityPopUpButton", "qualityText", "hairLineButton",
                             "mediaTypePopUpButton", "missingPopUpButton", "missingText"}) {
        EXPECT_TRUE(mini.panel->outlet<QWidget>(name)->isHidden()) << name;
    }
    EXPECT_EQ(mini.popUp("missingPopUpButton")->count(), 0);

    Opened none = open(nullptr);
    none.panel->willShow();
    EXPECT_TRUE(none.panel->restoreValuesAndReturnError());
    EXPECT_TRUE(none.panel->summaryInfo().isEmpty());
    for (const auto& option : kTestOptions) {
        EXPECT_TRUE(none.panel->outlet<QWidget>(option.controlName)->isHidden());
    }
}

TEST(PPDBackedPanel, SummarisesMarkedChoicesByTheirTexts) {
    Opened o = open(kFullPpd);
    o.host->mark("MediaType", "Labels");
    // Keys are option texts and values are choice texts, not keywords: the untouched default
    // NORMAL shows as Normal and hair line False as Off; the five entries leave out ZENotInAnyPpd.
    const PanelSummary summary = o.panel->summaryInfo();
    EXPECT_EQ(summary.value("Media Type"), "Labels");
    EXPECT_EQ(summary.value("Print Quality"), "Normal");
    EXPECT_EQ(summary.value("Adjust the fine lines of the printed output"), "Off");
    EXPECT_EQ(summary.size(), 5) << "one entry per owned option the PPD has";
}

TEST(PPDBackedPanel, LabelsFollowTranslationThenPpdText) {
    Opened o = open(kFullPpd);
    // An empty translation keeps the interface's text.
    EXPECT_EQ(o.label("qualityText")->text(), "From interface");
    // No translation: the PPD option's text and a colon.
    EXPECT_EQ(o.label("mediaTypeText")->text(), "Media Type:");
    // 43 characters from the PPD: wrapped before the middle word.
    EXPECT_EQ(o.box("hairLineButton")->text(), "Adjust the fine lines \nof the printed output");
    // 37 characters stay on one line.
    EXPECT_EQ(o.box("overPrintButton")->text(), "Print black over the colours below it");
    // A translation of 42 characters is wrapped too.
    EXPECT_EQ(o.box("manualFeedButton")->text(), "Feed each sheet by \nhand from the side tray");
}

TEST(PPDBackedPanel, WrapsCheckBoxTitlesFromThirtyEightCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The first two cases straddle the threshold: 38 characters wrap after the second of four
    // words, 37 stay whole.
    const Case cases[] = {
        {"abcdefghij abcdefghij abcdefghij abcde", "abcdefghij abcdefghij \nabcdefghij abcde"},
        {"abcdefghij abcdefghij abcdefghij abcd", "abcdefghij abcdefghij abcdefghij abcd"},
        // The last occurrence of the middle word followed by a blank is the break.
        {"one two one two one two one two one tw", "one two one two one two one \ntwo one tw"},
        // One long word has nowhere to break.
        {"abcdefghijabcdefghijabcdefghijabcdefghij", "abcdefghijabcdefghijabcdefghijabcdefghij"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PPDBackedPanel::wrapCheckBoxTitle(c.in).toStdString(), c.out);
    }
}

TEST(PopUpButtonCommon, FillsItemsFromTheOptionInPpdOrder) {
    FakePdeHost host(kFullPpd);
    QComboBox popUp;
    // The filler replaces earlier items, so "stale" is gone and only the three resolutions remain,
    // with choice text as item text and keyword as item data; a null option just clears the combo.
    popUp.addItem("stale");
    PopUpButtonCommon::setMenuFromPPDOption(&popUp, ppdFindOption(host.ppdFile(), "ZEResolution"));
    ASSERT_EQ(popUp.count(), 3);
    EXPECT_EQ(popUp.itemText(1), "Fine");
    EXPECT_EQ(popUp.itemData(1).toString(), "FINE");
    PopUpButtonCommon::setMenuFromPPDOption(&popUp, nullptr);
    EXPECT_EQ(popUp.count(), 0);
}

TEST(OnlyIntegerValueFormatter, AcceptsWholeNumbersWithinBounds) {
    // Bounds are inclusive (-10 and 100 pass, -11 and 101 fail); empty text, a plus sign and
    // surrounding whitespace pass, while a bare sign, a decimal, inner space, trailing letters or
    // a twenty-digit number fail.
    OnlyIntegerValueFormatter formatter;
    formatter.setMinimum(-10);
    formatter.setMaximum(100);
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},       {"42", true},
        {"  7 \n", true}, {"-10", true},
        {"+3", true},     {"100", true},
        {"101", false},   {"-11", false},
        {"1.5", false},   {"12ab", false},
        {"abc", false},   {"-", false},
        {"1 2", false},   {"99999999999999999999", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatter.isPartialStringValid(c.text), c.valid) << c.text;
    }
    formatter.setMinimum(0);
    EXPECT_FALSE(formatter.isPartialStringValid("-1"));
    QString text = "5x";
    int pos = 0;
    EXPECT_EQ(formatter.validate(text, pos), QValidator::Invalid);
}
