/*
 * Builds the position-adjustment panel's widget tree, giving every control an object name; the
 * panel later finds its controls by those names, so a renamed widget here is silently lost there.
 * The tree holds a two-sided matrix, a front/back matrix, three framed groups of value rows with
 * stacked preview pictures, action buttons, and a help dialog parented to the root. Each value
 * field also carries a "tag" property that the panel's text notifications match against.
 */
#include "dialog_extensions/position_adjust/PrintPositionAdjustPDEView.h"

#include "dialog_extensions/common/PanelViewBuilder.h"
#include "platform/printdialog/PluginBundle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using Builder = PanelViewBuilder;

// A matrix of radio cells, tagged 1 to n, named "<matrix>Cell<tag>".
QWidget* matrix(const Builder& b, QWidget* parent, const char* name, int cells) {
    auto* box = b.make<QWidget>(parent, name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The group belongs to the box, and each button's id equals its tag, running from 1 to cells.
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int tag = 1; tag <= cells; ++tag) {
        auto* cell = new QRadioButton(box);
        // For example, "longOrShortButton" with tag 2 gives "longOrShortButtonCell2", the name the
        // panel looks up.
        cell->setObjectName(QStringLiteral("%1Cell%2").arg(QLatin1String(name)).arg(tag));
        group->addButton(cell, tag);
        row->addWidget(cell);
        // A matrix always has one cell selected, the first until the panel says otherwise.
        cell->setChecked(tag == 1);
    }
    row->addStretch(1);
    return box;
}

// A stepper shows only its arrows: the value is shown by the field beside it.
QDoubleSpinBox* stepper(const Builder& b, QWidget* parent, const char* name, int decimals,
                        double increment) {
    auto* spin = b.make<QDoubleSpinBox>(parent, name);
    spin->setDecimals(decimals);
    spin->setSingleStep(increment);
    spin->setKeyboardTracking(false);
    // Hiding the spin box's inner line edit leaves only its arrows; if no inner edit is found, the
    // text stays visible.
    if (auto* text = spin->findChild<QLineEdit*>()) {
        text->hide();
    }
    // The 22-pixel width leaves room for the arrows alone.
    spin->setFixedWidth(22);
    return spin;
}

// Each value row puts the label in column 0, the field in column 1 and its stepper in column 2,
// keeping column 3 for the group's pictures.
void valueRow(const Builder& b, QWidget* group, QGridLayout* grid, int row, const char* label,
              const char* field, int tag, const char* stepperName, int decimals, double increment) {
    grid->addWidget(b.make<QLabel>(group, label), row, 0, Qt::AlignRight);
    auto* text = b.make<QLineEdit>(group, field);
    // The panel's text notifications compare this property with the value fields' tags, so it must
    // match the constant passed in.
    text->setProperty("tag", tag);
    text->setMaximumWidth(80);
    text->setAlignment(Qt::AlignRight);
    grid->addWidget(text, row, 1);
    grid->addWidget(stepper(b, group, stepperName, decimals, increment), row, 2);
}

// The preview pictures of one group, front ("1") and back ("2"), stacked in one place.
void pictures(const Builder& b, QWidget* group, QGridLayout* grid, int row, int rowSpan,
              const char* prefix, std::initializer_list<const char*> suffixes) {
    // Every picture sits in the same grid cell and starts hidden, so the panel shows one at a time
    // by toggling visibility.
    auto* place = new QWidget(group);
    auto* stack = new QGridLayout(place);
    stack->setContentsMargins(0, 0, 0, 0);
    for (const char* side : {"1", "2"}) {
        for (const char* suffix : suffixes) {
            // For example, prefix "scale", side "1" and suffix "XbYn" give "scale1XbYnImage".
            const QByteArray name = QByteArray(prefix) + side + suffix + "Image";
            auto* image = b.make<QLabel>(place, name.constData());
            image->setFixedSize(72, 72);
            image->setAlignment(Qt::AlignCenter);
            image->hide();
            stack->addWidget(image, 0, 0);
        }
    }
    grid->addWidget(place, row, 3, rowSpan, 1);
    // These are set again on each call, which is harmless, and column 4 takes any spare width to
    // the right of the pictures.
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(4, 1);
}

QFrame* groupFrame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QDialog* helpWindow(const Builder& b, QWidget* root) {
    // As a parented QDialog this is its own window, hidden until shown, and the panel reaches it
    // by the name "helpView".
    auto* window = b.make<QDialog>(root, "helpView");
    window->resize(480, 360);
    auto* column = new QVBoxLayout(window);
    auto* scroll = b.make<QScrollArea>(window, "helpViewScroll");
    // The scroll area takes ownership of this parentless widget once it is set.
    auto* document = new QWidget();
    document->setObjectName(QStringLiteral("helpViewDocument"));
    auto* text = b.make<QLabel>(document, "helpViewHelpText");
    // The help reads down the window: its lines wrap at the window's width, and only a long
    // help scrolls, downwards.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* documentColumn = new QVBoxLayout(document);
    documentColumn->addWidget(text);
    documentColumn->addStretch(1);
    scroll->setWidget(document);
    // A resizable scroll widget follows the viewport's width, so the word wrap breaks at the
    // window's width instead of growing sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(b.make<QLabel>(window, "helpViewVerLabel"), 1);
    auto* ok = b.make<QPushButton>(window, "helpViewOKButton");
    ok->setText(QStringLiteral("OK"));
    // As the default button, OK answers the Enter key.
    ok->setDefault(true);
    bottom->addWidget(ok);
    column->addLayout(bottom);
    return window;
}

} // namespace

QWidget* PrintPositionAdjustPDEView::build(const PluginBundle& bundle) {
    const Builder b(bundle);
    // The caller owns the returned root, and every widget built here lives beneath it.
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("pdeView"));
    auto* layout = new QVBoxLayout(root);

    layout->addWidget(b.make<QCheckBox>(root, "adjustEnableCheckButton"));
    auto* sides = new QHBoxLayout();
    sides->addWidget(b.make<QLabel>(root, "twosidedLabel"));
    // The two-sided matrix has three cells and the front/back matrix two; the 44-pixel spacing
    // indents the front/back row under the first.
    sides->addWidget(matrix(b, root, "longOrShortButton", 3));
    sides->addStretch(1);
    layout->addLayout(sides);
    auto* faces = new QHBoxLayout();
    faces->addSpacing(44);
    faces->addWidget(matrix(b, root, "surfaceOrBackButton", 2));
    faces->addStretch(1);
    layout->addLayout(faces);

    auto* scale = groupFrame(root);
    auto* scaleGrid = new QGridLayout(scale);
    scaleGrid->addWidget(b.make<QLabel>(scale, "titleScaleLabel"), 0, 0, 1, 3);
    // Scale and skew step by 0.01 with two decimals, and position by 0.1 with one decimal.
    valueRow(b, scale, scaleGrid, 1, "xScaleLabel", "xScaleText", kXScaleTag, "xScaleStepper", 2,
             0.01);
    valueRow(b, scale, scaleGrid, 2, "yScaleLabel", "yScaleText", kYScaleTag, "yScaleStepper", 2,
             0.01);
    // Nine suffixes per side give eighteen hidden scale pictures, front and back.
    pictures(b, scale, scaleGrid, 0, 3, "scale",
             {"Non", "XbYn", "XnYb", "XbYb", "XbYs", "XsYn", "XnYs", "XsYs", "XsYb"});
    layout->addWidget(scale);

    auto* position = groupFrame(root);
    auto* positionGrid = new QGridLayout(position);
    positionGrid->addWidget(b.make<QLabel>(position, "titlePositionLabel"), 0, 0, 1, 3);
    valueRow(b, position, positionGrid, 1, "xPositionLabel", "xPositionText", kXPositionTag,
             "xPositionStepper", 1, 0.1);
    valueRow(b, position, positionGrid, 2, "yPositionLabel", "yPositionText", kYPositionTag,
             "yPositionStepper", 1, 0.1);
    pictures(b, position, positionGrid, 0, 3, "position",
             {"Non", "XpYn", "XnYp", "XpYp", "XpYm", "XmYn", "XnYm", "XmYm", "XmYp"});
    layout->addWidget(position);

    auto* skew = groupFrame(root);
    auto* skewGrid = new QGridLayout(skew);
    skewGrid->addWidget(b.make<QLabel>(skew, "titleSkewLabel"), 0, 0, 1, 3);
    valueRow(b, skew, skewGrid, 1, "skewLabel", "skewText", kSkewTag, "skewStepper", 2, 0.01);
    // The skew pictures span only two rows because the group has a single value row.
    pictures(b, skew, skewGrid, 0, 2, "skew", {"Non", "Plus", "Minus"});
    layout->addWidget(skew);

    auto* actions = new QHBoxLayout();
    actions->addWidget(b.make<QPushButton>(root, "setDefaultButton"));
    actions->addWidget(b.make<QPushButton>(root, "savePrtSettingsButton"));
    actions->addStretch(1);
    layout->addLayout(actions);
    auto* testing = new QHBoxLayout();
    testing->addWidget(b.make<QCheckBox>(root, "APResetAdjCheckButton"));
    testing->addWidget(b.make<QPushButton>(root, "testPrintButton"));
    testing->addStretch(1);
    testing->addWidget(b.make<QPushButton>(root, "helpButton"));
    layout->addLayout(testing);
    layout->addWidget(b.make<QLabel>(root, "verLabel"), 0, Qt::AlignRight);
    layout->addStretch(1);
    // The returned dialog is not kept here; it stays reachable as a named child of the root.
    helpWindow(b, root);
    return root;
}
