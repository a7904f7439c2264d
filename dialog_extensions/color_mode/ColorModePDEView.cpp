/*
 * Builds the colour-mode panel's widget tree, without a parent, from the plugin bundle's pictures
 * and strings. A local Builder adds to PanelViewBuilder the shapes this panel repeats (wrapping
 * captions, radio matrices, label-and-pop-up grid rows, recommendation pairs and report rows), and
 * free functions assemble each page from it. Every control gets an object name, and nothing here
 * connects signals, fills pop-ups or sets report texts, so the panel code reaches the controls by
 * those names afterwards and they must stay as they are. The order of addWidget calls on each
 * CurrentPageStack fixes its page indices.
 */
#include "dialog_extensions/color_mode/ColorModePDEView.h"

#include "dialog_extensions/common/CurrentPageStack.h"
#include "dialog_extensions/common/PanelViewBuilder.h"
#include "platform/printdialog/PluginBundle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Builder : public PanelViewBuilder {
public:
    using PanelViewBuilder::PanelViewBuilder;

    // Captions of this panel wrap.
    QLabel* label(QWidget* parent, const char* name, const char* english) const {
        return PanelViewBuilder::label(parent, name, english, true);
    }

    // A matrix of radio cells; `cells` pairs each tag with its caption key and English text.
    struct Cell {
        int tag;
        const char* key;
        const char* english;
    };
    // Each radio's group id is its cell tag, so checkedId() answers the tag directly and gives -1
    // while no cell is checked; the group is a child of the box, so it lives exactly as long as
    // the matrix widget.
    QWidget* matrix(QWidget* parent, const char* name, std::initializer_list<Cell> cells) const {
        auto* box = make<QWidget>(parent, name);
        auto* row = new QHBoxLayout(box);
        // No margins, so the matrix lines up with the pop-ups beside it in the mode row.
        row->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(box);
        group->setExclusive(true);
        for (const Cell& cell : cells) {
            auto* radio = new QRadioButton(text(cell.key, cell.english), box);
            group->addButton(radio, cell.tag);
            row->addWidget(radio);
        }
        return box;
    }

    // A pop-up with its label field on one grid row.
    void popUp(QWidget* page, QGridLayout* grid, int& row, const char* control,
               const char* label) const {
        // A null label name gives a pop-up without a caption; the pop-up still takes column 1, so
        // all pop-ups line up.
        QLabel* field = label ? make<QLabel>(page, label) : nullptr;
        auto* button = make<QComboBox>(page, control);
        if (field) {
            field->setBuddy(button);
            grid->addWidget(field, row, 0, Qt::AlignRight);
        }
        // row++ hands the next free row back through the caller's counter, so successive calls
        // stack downwards: called with row 0, the pop-up goes on row 0 and the counter becomes 1.
        grid->addWidget(button, row++, 1);
    }

    // A recommendation picture and text, hidden until the refresh finds its colour mode.
    void recommendation(QWidget* parent, QHBoxLayout* row, const char* image, const char* textName,
                        const char* picture, const char* english) const {
        auto* pictureField = make<QLabel>(parent, image);
        pictureField->setPixmap(bundle().picture(QLatin1String(picture)));
        pictureField->setProperty("pictureName", QLatin1String(picture));
        auto* textField = label(parent, textName, english);
        pictureField->hide();
        textField->hide();
        row->addWidget(pictureField);
        row->addWidget(textField);
    }

    // A caption and its report field on one grid row.
    void report(QWidget* box, QGridLayout* grid, int& row, const char* caption, const char* english,
                const char* field) const {
        // Caption right-aligned in column 0, and an empty field in column 1 whose text is set
        // later through its object name.
        grid->addWidget(label(box, caption, english), row, 0, Qt::AlignRight);
        grid->addWidget(make<QLabel>(box, field), row++, 1);
    }
};

// The CMYK source: each choice with the pop-up of its profiles beside it, so which list
// belongs to which choice reads at a glance.
QWidget* cmykSourceMatrix(const Builder& b, QWidget* parent) {
    auto* box = b.make<QWidget>(parent, "cmykProfileMatrix");
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    // The input profile carries tag 1 and the link profile tag 0, so the shown order (input first)
    // differs from the tag order; selecting a cell must use these tags, not the row position.
    const struct {
        int tag;
        const char* key;
        const char* english;
        const char* popUp;
    } rows[] = {
        {1, "cmykProfileInputCell", "Input profile", "iccCmykInputProfilePopUpButton"},
        {0, "cmykProfileLinkCell", "Link profile", "iccCmykLinkProfilePopUpButton"},
    };
    int line = 0;
    for (const auto& row : rows) {
        auto* radio = new QRadioButton(b.text(row.key, row.english), box);
        group->addButton(radio, row.tag);
        grid->addWidget(radio, line, 0);
        grid->addWidget(b.make<QComboBox>(box, row.popUp), line++, 1);
    }
    // Column 1 stretches, so the pop-ups take the spare width and the radio captions keep their
    // natural size.
    grid->setColumnStretch(1, 1);
    return box;
}

QWidget* iccPage(const Builder& b, QWidget* parent) {
    auto* page = b.make<QWidget>(parent, "iccTabView");
    auto* grid = new QGridLayout(page);
    int row = 0;
    b.popUp(page, grid, row, "matchingPopUpButton", "matchingText");
    b.popUp(page, grid, row, "iccBlackFinishPopUpButton", "iccBlackFinishText");
    // The pure-black row is built by hand because its control is a check box, and this caption
    // gets no buddy.
    grid->addWidget(b.make<QLabel>(page, "pureBlackText"), row, 0, Qt::AlignRight);
    grid->addWidget(b.make<QCheckBox>(page, "pureBlackButton"), row++, 1);
    b.popUp(page, grid, row, "iccRgbProfilePopUpButton", "iccRgbProfileText");
    // The CMYK source matrix spans both columns because it brings its own radio-and-pop-up grid.
    grid->addWidget(cmykSourceMatrix(b, page), row++, 0, 1, 2);
    grid->addWidget(b.make<QCheckBox>(page, "preserveBlackButton"), row++, 0, 1, 2);
    // Six rows are filled (0 to 5), so row 6 is an empty stretching row that keeps the controls
    // packed at the top when the page grows.
    grid->setRowStretch(row, 1);
    return page;
}

// The print-simulation page, the second page of inputTabView after the ICC page; rows 0 to 4 hold
// its controls and row 5 takes the stretch.
QWidget* printSimulationPage(const Builder& b, QWidget* parent) {
    auto* page = b.make<QWidget>(parent, "printSimulationTabView");
    auto* grid = new QGridLayout(page);
    int row = 0;
    b.popUp(page, grid, row, "printRgbPopUpButton", "printRgbText");
    b.popUp(page, grid, row, "printCmykPopUpButton", "printCmykText");
    grid->addWidget(b.make<QCheckBox>(page, "printPreserveBlackButton"), row++, 0, 1, 2);
    b.popUp(page, grid, row, "printerProfilePopUpButton", "printerProfileText");
    b.popUp(page, grid, row, "renderingPopUpButton", "colorRenderingText");
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* reportBox(const Builder& b, QWidget* parent) {
    auto* box = b.make<QGroupBox>(parent, "reportBox");
    box->setTitle(b.text("reportBoxTitle", "Settings in use"));
    auto* grid = new QGridLayout(box);
    int row = 0;
    b.report(box, grid, row, "reportMatchPrecisionText",
             "Matching precision:", "reportMatchPrecision");
    b.report(box, grid, row, "reportBlackFinishText", "Black finish:", "reportBlackFinish");
    b.report(box, grid, row, "reportPureBlackText", "Pure black:", "reportPureBlack");
    b.report(box, grid, row, "reportRgbProfileText", "RGB source:", "reportRgbProfile");
    // One field, three captions: the refresh shows the one that names the profile in use.
    auto* captions = new QVBoxLayout();
    captions->addWidget(b.label(box, "reportCmykInputProfileText", "CMYK input profile:"));
    captions->addWidget(b.label(box, "reportCmykLinkProfileText", "CMYK link profile:"));
    captions->addWidget(b.label(box, "reportCmykSimProfileText", "Simulation profile:"));
    // The four report rows before it leave row at 4, so the stacked captions sit in column 0 of
    // row 4 beside the single field, and row++ moves the remaining reports to rows 5 to 7.
    grid->addLayout(captions, row, 0, Qt::AlignRight);
    grid->addWidget(b.make<QLabel>(box, "reportCmykProfile"), row++, 1);
    b.report(box, grid, row, "reportPreserveBlackText", "Preserve black:", "reportPreserveBlack");
    b.report(box, grid, row, "reportPrintOutputProfileText",
             "Printer profile:", "reportPrintOutputProfile");
    b.report(box, grid, row, "reportRenderingIntentText",
             "Rendering intent:", "reportRenderingIntent");
    return box;
}

QWidget* graphicsPage(const Builder& b, QWidget* parent) {
    auto* page = b.make<QWidget>(parent, "graphicsProTabViewItem");
    auto* layout = new QVBoxLayout(page);
    auto* method = new QHBoxLayout();
    auto* methodText = b.make<QLabel>(page, "modeSelectText");
    auto* methodPopUp = b.make<QComboBox>(page, "modeSelectPopUpButton");
    methodText->setBuddy(methodPopUp);
    method->addWidget(methodText);
    // Stretch 1 gives the method pop-up the spare width of the row while its label keeps its
    // natural size.
    method->addWidget(methodPopUp, 1);
    layout->addLayout(method);

    auto* tabView = b.make<QWidget>(page, "tabView");
    auto* tabLayout = new QVBoxLayout(tabView);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    // inputTabView holds the ICC page at index 0 and the print-simulation page at index 1.
    auto* inputTabView = b.make<CurrentPageStack>(tabView, "inputTabView");
    inputTabView->addWidget(iccPage(b, inputTabView));
    inputTabView->addWidget(printSimulationPage(b, inputTabView));
    tabLayout->addWidget(inputTabView);
    layout->addWidget(tabView, 1);

    auto* noOptionView =
        b.label(page, "noOptionView", "The chosen method has no settings of its own.");
    // noOptionView shares the page's stretch with tabView but starts hidden, so at first only the
    // tab view fills the space.
    noOptionView->hide();
    layout->addWidget(noOptionView, 1);
    // The report box comes last and without stretch, so it stays at its natural height below
    // whichever of the two is shown.
    layout->addWidget(reportBox(b, page));
    return page;
}

// The office page: four label-and-pop-up rows (0 to 3) with the stretch on row 4.
QWidget* officePage(const Builder& b, QWidget* parent) {
    auto* page = b.make<QWidget>(parent, "officeColorTabViewItem");
    auto* grid = new QGridLayout(page);
    int row = 0;
    b.popUp(page, grid, row, "colorMatchingPopUpButton", "colorMatchingText");
    b.popUp(page, grid, row, "userColorPopUpButton", "userColorText");
    b.popUp(page, grid, row, "cmykInkSimulationPopUpButton", "cmykInkSimulationText");
    b.popUp(page, grid, row, "blackFinishPopUpButton", "blackFinishText");
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* textPage(const Builder& b, QWidget* parent, const char* name, const char* textKey,
                  const char* english) {
    auto* page = b.make<QWidget>(parent, name);
    auto* layout = new QVBoxLayout(page);
    // The description is made without a name; its text is set once here, and the page itself is
    // reached through its own item name.
    auto* description = b.make<QLabel>(page, nullptr);
    description->setText(b.text(textKey, english));
    description->setWordWrap(true);
    layout->addWidget(description);
    // The stretch keeps the wrapped text at the top of a tall page.
    layout->addStretch(1);
    return page;
}

} // namespace

QWidget* ColorModePDEView::build(const PluginBundle& bundle) {
    const Builder b(bundle);
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("pdeView"));
    auto* layout = new QVBoxLayout(root);

    auto* mode = new QHBoxLayout();
    // Both matrices get the same tags, 0 for colour and 1 for grey; the _WT one is a separate
    // widget with its own name, so each can be found, shown or hidden by itself.
    mode->addWidget(b.matrix(root, "colorModeMatrix",
                             {{0, "colorCell", "Colour"}, {1, "grayCell", "Greyscale"}}));
    mode->addWidget(b.matrix(root, "colorModeMatrix_WT",
                             {{0, "colorCell", "Colour"}, {1, "grayCell", "Greyscale"}}));
    // The colour-mode and white pop-ups take the spare width (stretch 1), while the matrices and
    // the white caption keep their natural sizes.
    mode->addWidget(b.make<QComboBox>(root, "colorModePopUpButton"), 1);
    auto* whiteText = b.make<QLabel>(root, "whiteTonerText");
    auto* whitePopUp = b.make<QComboBox>(root, "whitePopUpButton");
    whiteText->setBuddy(whitePopUp);
    mode->addWidget(whiteText);
    mode->addWidget(whitePopUp, 1);
    layout->addLayout(mode);

    auto* recommendations = new QHBoxLayout();
    // Four picture-and-text pairs, all starting hidden, so the row is empty until the refresh
    // shows one.
    b.recommendation(root, recommendations, "recommendAutomaticImage", "recommendAutomaticText",
                     "RecommendAutomatic", "Automatic: the printer chooses per object.");
    b.recommendation(root, recommendations, "recommendOfficeImage", "recommendOfficeText",
                     "RecommendOffice", "Office: bright colours for documents.");
    b.recommendation(root, recommendations, "recommendGraphicProImage", "recommendGraphicProText",
                     "RecommendGraphicPro", "Graphics: profiles and simulation.");
    b.recommendation(root, recommendations, "recommendColorMatchingImage",
                     "recommendColorMatchingText", "RecommendColorMatching",
                     "No colour matching: colours as sent.");
    layout->addLayout(recommendations);

    // Page indices of sourceTabView follow these calls: 0 greyscale, 1 automatic, 2 office, 3
    // graphics, 4 no matching.
    auto* source = b.make<CurrentPageStack>(root, "sourceTabView");
    source->addWidget(textPage(b, source, "grayscaleTabViewItem", "grayscaleDescription",
                               "Everything is printed in shades of grey."));
    source->addWidget(textPage(b, source, "recommendTabViewItem", "automaticDescription",
                               "The printer matches each object's colours for you."));
    source->addWidget(officePage(b, source));
    source->addWidget(graphicsPage(b, source));
    source->addWidget(textPage(b, source, "NoPrCmTabViewItem", "noMatchingDescription",
                               "Colours are printed as the document sends them."));
    // Only the source stack stretches, so extra height goes to its current page rather than to the
    // mode row or recommendations.
    layout->addWidget(source, 1);

    // The version field is created empty here and right-aligned under the pages.
    auto* version = b.make<QLabel>(root, "pdeVersionText");
    layout->addWidget(version, 0, Qt::AlignRight);
    return root;
}
