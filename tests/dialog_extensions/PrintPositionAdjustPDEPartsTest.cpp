/*
 * Tests the panel class directly on FakePdeHost instead of through the plug-in loader. DirectPanel
 * opens the built bundle and builds the manager with language "en" and minor 12. It then creates
 * the view, calls willShow, switches the adjustment on and refreshes, so the panel's fields are
 * enabled and shown. Tests check which text notifications the panel accepts, its static number
 * check and cut helpers, and the caption and cell width calculations.
 */
#include "dialog_extensions/FakePdeHost.h"
#include "dialog_extensions/position_adjust/PrintPositionAdjustPDE.h"
#include "platform/printdialog/PluginFolder.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

using Manager = PrintPositionAdjustManager;

// A field of another pane: a search field is a subclass of the plain text field.
class SearchField : public QLineEdit {
    Q_OBJECT
};

// The panel class itself on the fake host, with the built bundle's resources.
struct DirectPanel {
    DirectPanel() : host("pde-orvale-posadj.ppd") {
        QString error;
        auto bundle = PluginBundle::open(
            PluginFolder::defaultFolder() + QStringLiteral("/ZEPPSPrtPosAdj.plugin"), &error);
        EXPECT_TRUE(bundle) << error.toStdString();
        panel = std::make_unique<PrintPositionAdjustPDE>(
            &host, std::make_unique<Manager>(&host, std::move(bundle), QStringLiteral("en"), 12));
        // The view must exist before willShow and updateUI can fill it.
        panel->panelView();
        panel->willShow();
        panel->manager().setAdjustEnable(true);
        panel->updateUI();
    }
    // Looks the field up by object name among the view's children; null when no field has that
    // name.
    QLineEdit* field(const char* name) const {
        return panel->panelView()->findChild<QLineEdit*>(QLatin1String(name));
    }
    FakePdeHost host;
    std::unique_ptr<PrintPositionAdjustPDE> panel;
};

} // namespace

TEST(PrintPositionAdjustPDEParts, TextNotificationsAreTakenOnlyFromThePanesOwnShownFields) {
    DirectPanel p;
    QLineEdit* ours = p.field("xScaleText");
    ASSERT_NE(ours, nullptr);
    ours->setText(QStringLiteral("101.5"));

    SearchField search;
    // Copying the tag of a real field shows the panel checks more than the tag.
    search.setProperty("tag", ours->property("tag"));
    p.panel->ctrlTextDidChange(&search);
    QLineEdit untagged;
    p.panel->ctrlTextDidChange(&untagged);
    p.panel->ctrlTextDidChange(nullptr);
    // The foreign field, the untagged field and null all leave the model's neutral 100.
    EXPECT_DOUBLE_EQ(p.panel->manager().getSimplexXScale(), 100.0);

    p.panel->ctrlTextDidChange(ours);
    EXPECT_DOUBLE_EQ(p.panel->manager().getSimplexXScale(), 101.5);

    // After shouldHide, neither a text change nor the end of editing reaches the model, and the
    // typed text is not replaced.
    p.panel->shouldHide();
    ours->setText(QStringLiteral("99"));
    p.panel->ctrlTextDidChange(ours);
    p.panel->ctrlTextDidEndEditing(ours);
    EXPECT_DOUBLE_EQ(p.panel->manager().getSimplexXScale(), 101.5);
    EXPECT_EQ(ours->text(), "99");
}

TEST(PrintPositionAdjustPDEParts, NumberCheckAndCut) {
    struct Check {
        const char* text;
        int maxLen;
        bool ok;
    };
    // Only digits, one point and a leading sign pass. The sign is not counted against maxLen:
    // "-1.5" passes at 3 while "1.55" does not, and a lone "+" passes.
    for (const Check& c : {Check{"105", 6, true}, Check{"-1.5", 3, true}, Check{"1.55", 3, false},
                           Check{"1.2.3", 6, false}, Check{"1a", 6, false}, Check{"", 6, false},
                           Check{"+", 3, true}, Check{"--1", 3, false}, Check{"1 ", 3, false}}) {
        EXPECT_EQ(PrintPositionAdjustPDE::checkStringIsNumber(QLatin1String(c.text), c.maxLen),
                  c.ok)
            << c.text;
    }
    struct Cut {
        double value;
        unsigned digits;
        double cut;
    };
    // The cut never rounds up (1.57 gives 1.5, 99.999 gives 99.99), and binary error never costs a
    // digit: 0.29 stays 0.29 instead of dropping to 0.28.
    for (const Cut& c : {Cut{0.29, 2, 0.29}, Cut{-0.29, 2, -0.29}, Cut{-1.2, 1, -1.2},
                         Cut{99.999, 2, 99.99}, Cut{1.57, 1, 1.5}, Cut{101.5, 2, 101.5}}) {
        EXPECT_DOUBLE_EQ(PrintPositionAdjustPDE::floorWithDigits(c.value, c.digits), c.cut)
            << c.value;
    }
}

TEST(PrintPositionAdjustPDEParts, SideCaptionAndCellWidths) {
    for (const auto& [text, width] :
         {std::pair{QStringLiteral("Side"), 44.0}, std::pair{QStringLiteral("\u4e21\u9762:"), 88.0},
          std::pair{QStringLiteral("Two sided:"), 72.0},
          std::pair{QString(30, QLatin1Char('x')), 140.0}}) {
        // Expected widths: 44 for "Side", 88 for the two ideographs and colon, 72 for "Two
        // sided:", and at most 140 however long the text is.
        EXPECT_DOUBLE_EQ(PrintPositionAdjustPDE::sideCaptionWidth(text), width)
            << text.toStdString();
    }
    // Two short captions give the base width 100; a longer back or front caption widens the cell,
    // as 123.4 and 198 show.
    EXPECT_DOUBLE_EQ(PrintPositionAdjustPDE::sideCellWidth("Front", "Back"), 100.0);
    EXPECT_DOUBLE_EQ(PrintPositionAdjustPDE::sideCellWidth("Front", QString(12, 'b')), 123.4);
    EXPECT_DOUBLE_EQ(PrintPositionAdjustPDE::sideCellWidth(QString(40, 'f'), "Back"), 198.0);
    DirectPanel p;
    // The built panel gives its two-sided label the width computed for its caption.
    EXPECT_EQ(p.panel->panelView()->findChild<QLabel*>("twosidedLabel")->minimumWidth(), 44);
}

#include "PrintPositionAdjustPDEPartsTest.moc"
