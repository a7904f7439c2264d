/*
 * Builds the special-colour panel's widget tree with the shared PanelViewBuilder and gives every
 * control its outlet name, so the panel can later find it by name. build makes a parentless root
 * holding the toner-kind label, a page stack of the installed and not-installed pages, and the
 * version label. installedPage lays out a three-column grid row by row, with colorOrderMatrix and
 * whiteSizeRow building the repeated parts. No actions are connected here, and besides the labels'
 * texts only the two fixed pictures are filled in; the other fields stay empty for the panel to
 * fill.
 */
#include "dialog_extensions/special_color/SpColorModePDEView.h"

#include "dialog_extensions/common/CurrentPageStack.h"
#include "dialog_extensions/common/OnlyIntegerValueFormatter.h"
#include "dialog_extensions/common/PanelViewBuilder.h"
#include "platform/printdialog/PluginBundle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Builder = PanelViewBuilder;

// Two exclusive radio buttons with ids 0 and 1 in the button group, so the checked id equals the
// row index (0 for white on colour, 1 for colour on white). The group is parented to the box and
// lives as long as it.
QWidget* colorOrderMatrix(const Builder& b, QWidget* parent) {
    auto* box = b.make<QWidget>(parent, "colorOrderMatrix");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    auto* row0 = new QRadioButton(b.text("whiteOnColorCell", "White on colour"), box);
    auto* row1 = new QRadioButton(b.text("colorOnWhiteCell", "Colour on white"), box);
    group->addButton(row0, 0);
    group->addButton(row1, 1);
    column->addWidget(row0);
    column->addWidget(row1);
    return box;
}

// One white-size row in the grid: the label in column 0, the empty value field in column 1 and the
// stepper in column 2. The stepper's integer range is kStepperMinimum to kStepperMaximum, from the
// view's constants.
void whiteSizeRow(const Builder& b, QWidget* page, QGridLayout* grid, int row, const char* label,
                  const char* english, const char* field, const char* stepper) {
    grid->addWidget(b.label(page, label, english), row, 0, Qt::AlignRight);
    grid->addWidget(b.make<QLabel>(page, field), row, 1);
    auto* spin = b.make<QSpinBox>(page, stepper);
    spin->setRange(SpColorModePDEView::kStepperMinimum, SpColorModePDEView::kStepperMaximum);
    // With keyboard tracking off, typed text only changes the value when editing ends, not on each
    // key.
    spin->setKeyboardTracking(false);
    // A stepper shows only its arrows: the field beside it shows the size as a percentage.
    if (auto* text = spin->findChild<QLineEdit*>()) {
        text->hide();
    }
    // Once its text part is hidden, a narrow fixed width leaves just the arrows visible.
    spin->setFixedWidth(22);
    grid->addWidget(spin, row, 2, Qt::AlignLeft);
}

// Grid columns: 0 holds right-aligned labels, 1 the controls and 2 the pictures or fields; row++
// moves each group to its own row.
QWidget* installedPage(const Builder& b, QWidget* page) {
    auto* grid = new QGridLayout(page);
    int row = 0;
    // The toner kind tabs span all three columns; they have pages for white and clear only.
    auto* kind = b.tabView(page, "spotColorKindTabView", {"whiteTabViewItem", "clearTabViewItem"});
    grid->addWidget(kind, row++, 0, 1, 3);

    grid->addWidget(b.make<QLabel>(page, "colorControlText"), row, 0, Qt::AlignRight);
    grid->addWidget(b.make<QComboBox>(page, "colorControlPopUpButton"), row++, 1, 1, 2);
    auto* pictures = new QHBoxLayout();
    // The page before the special colour, an arrow, and the page with it (the panel picks
    // the last by the colour control).
    auto* before = b.make<QLabel>(page, "beforeImage");
    before->setPixmap(b.bundle().picture(QStringLiteral("SpecialColorBefore")));
    // The property records which picture the label shows, since a pixmap itself carries no name.
    before->setProperty("pictureName", QStringLiteral("SpecialColorBefore"));
    auto* arrow = b.make<QLabel>(page, "arrowImage");
    arrow->setPixmap(b.bundle().picture(QStringLiteral("SpecialColorArrow")));
    arrow->setProperty("pictureName", QStringLiteral("SpecialColorArrow"));
    pictures->addStretch(1);
    pictures->addWidget(before);
    pictures->addWidget(arrow);
    pictures->addWidget(b.make<QLabel>(page, "afterImage"));
    pictures->addStretch(1);
    grid->addLayout(pictures, row++, 0, 1, 3);

    // Page 0 holds the selectable matrix and page 1 a plain label for a fixed order; both pages
    // need a layout from tabView, as the addWidget calls rely on it.
    auto* order = b.tabView(page, "colorOrderTabView", {"1", "2"});
    order->widget(0)->layout()->addWidget(colorOrderMatrix(b, order->widget(0)));
    order->widget(1)->layout()->addWidget(b.make<QLabel>(order->widget(1), "colorOrderValueText"));
    grid->addWidget(b.label(page, "colorOrderText", "Colour order:"), row, 0, Qt::AlignRight);
    grid->addWidget(order, row, 1);
    grid->addWidget(b.make<QLabel>(page, "colorOrderImage"), row++, 2);

    grid->addWidget(b.make<QLabel>(page, "clearOutputModeText"), row, 0, Qt::AlignRight);
    grid->addWidget(b.make<QComboBox>(page, "clearOutputModePopUpButton"), row++, 1, 1, 2);

    auto* mirror = b.make<QCheckBox>(page, "mirrorButton");
    mirror->setText(b.text("mirrorButton", "Mirror printing"));
    grid->addWidget(mirror, row, 1);
    grid->addWidget(b.make<QLabel>(page, "mirrorImage"), row++, 2);

    grid->addWidget(b.label(page, "whiteSizeText", "White size adjustment:"), row++, 0, 1, 3);
    whiteSizeRow(b, page, grid, row++, "whiteSizeXText", "Width:", "whiteSizeXField",
                 "whiteSizeXStepper");
    whiteSizeRow(b, page, grid, row++, "whiteSizeYText", "Height:", "whiteSizeYField",
                 "whiteSizeYStepper");

    auto* quantity = b.make<QCheckBox>(page, "quantityButton");
    quantity->setText(b.text("quantityButton", "Special colour on solid black"));
    grid->addWidget(quantity, row++, 0, 1, 3);
    grid->addWidget(b.label(page, "quantityText", "Quantity:"), row, 0, Qt::AlignRight);
    // The slider and the field share the range 0 to kQuantityMaximum, so a value moved between
    // them is never out of range for either.
    auto* slider = b.make<QSlider>(page, "quantitySlider");
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, SpColorModePDEView::kQuantityMaximum);
    grid->addWidget(slider, row, 1);
    auto* field = b.make<QLineEdit>(page, "quantityField");
    // The formatter is parented to the field and so is deleted with it; it keeps typed text to
    // whole numbers in the quantity range.
    auto* formatter = new OnlyIntegerValueFormatter(field);
    formatter->setMinimum(0);
    formatter->setMaximum(SpColorModePDEView::kQuantityMaximum);
    field->setValidator(formatter);
    grid->addWidget(field, row++, 2);
    auto* range = new QHBoxLayout();
    range->addWidget(b.label(page, "quantityLowText", "Less"));
    range->addStretch(1);
    range->addWidget(b.label(page, "quantityHighText", "More"));
    grid->addLayout(range, row++, 1);
    // The stretch on the empty row after the last one keeps every row packed at the top.
    grid->setRowStretch(row, 1);
    return page;
}

} // namespace

QWidget* SpColorModePDEView::build(const PluginBundle& bundle) {
    const Builder b(bundle);
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("pdeView"));
    auto* layout = new QVBoxLayout(root);
    layout->addWidget(b.make<QLabel>(root, "tonerKindText"));
    auto* tabs = b.make<CurrentPageStack>(root, "rootTabView");
    // The installed page is added first and the not-installed page second, which fixes their
    // indices 0 and 1 in the stack.
    auto* installed = b.make<QWidget>(tabs, "installedTabViewItem");
    tabs->addWidget(installedPage(b, installed));
    auto* notInstalled = b.make<QWidget>(tabs, "notInstalledTabViewItem");
    auto* none = new QVBoxLayout(notInstalled);
    none->addWidget(
        b.label(notInstalled, "notInstalledText", "No special colour toner is installed."));
    none->addStretch(1);
    tabs->addWidget(notInstalled);
    layout->addWidget(tabs, 1);
    // The version label stays at its natural height (stretch 0), while the stack above takes the
    // extra space.
    layout->addWidget(b.make<QLabel>(root, "pdeVersionText"), 0, Qt::AlignRight);
    return root;
}
