/*
 * Builds the printer-settings widget tree in code: a root holding a four-tab QTabWidget and a
 * version label. A TabBuilder fills each tab, and leaving its block adds the trailing stretch.
 * Object names are the outlet names the panel looks up, matching the option table. The tab order
 * matches the panel's title keys Quality1, Quality2, Feed and Paper, and all texts are left empty
 * for the panel to set.
 */
#include "dialog_extensions/printer_settings/PrinterSettingPDEView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Lays out one tab: pop-ups with their label field on a row, check boxes across both columns.
class TabBuilder {
public:
    // The page is parented to the tab widget and added with an empty title, which initializeUI
    // fills in later.
    explicit TabBuilder(QTabWidget* tabs) : page_(new QWidget(tabs)) {
        grid_ = new QGridLayout(page_);
        tabs->addTab(page_, QString());
    }
    // Stretching the row after the last control packs the controls at the top. This is why each
    // tab has its own block: the builder must be destroyed once its tab is complete.
    ~TabBuilder() { grid_->setRowStretch(row_, 1); }

    void popUp(const char* control, const char* label) {
        auto* text = new QLabel(page_);
        text->setObjectName(QLatin1String(label));
        auto* button = new QComboBox(page_);
        button->setObjectName(QLatin1String(control));
        text->setBuddy(button);
        grid_->addWidget(text, row_, 0, Qt::AlignRight);
        // The label and its pop-up share one row, and only then does the row advance.
        grid_->addWidget(button, row_++, 1);
    }
    void checkBox(const char* control) {
        auto* box = new QCheckBox(page_);
        box->setObjectName(QLatin1String(control));
        // A check box spans both columns, since it has no separate label.
        grid_->addWidget(box, row_++, 0, 1, 2);
    }
    QGridLayout* grid() const { return grid_; }
    QWidget* page() const { return page_; }
    // Reserves the next row for a widget the caller places itself, such as the folder button.
    int nextRow() { return row_++; }

private:
    QWidget* page_;
    QGridLayout* grid_;
    int row_ = 0;
};

} // namespace

QWidget* PrinterSettingPDEView::build() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("pdeView"));
    auto* layout = new QVBoxLayout(root);
    auto* tabs = new QTabWidget(root);
    tabs->setObjectName(QStringLiteral("settingTabs"));
    layout->addWidget(tabs, 1);
    {
        TabBuilder quality(tabs);
        quality.popUp("qualityPopUpButton", "qualityText");
        quality.popUp("_screenSelectionPopupButton", "_screenSelectionLabel");
        quality.checkBox("errorDiffusionButton");
        quality.checkBox("imageSmoothingButton");
        quality.checkBox("mirrorButton");
        quality.popUp("tappingPopUpButton", "tappingText");
        quality.checkBox("adjustUltraFineLinesButton");
        quality.checkBox("overPrintButton");
        quality.checkBox("usePrinterHalfButton");
        quality.popUp("_highGlossModePopUpButton", "_highGlossModeLabel");
    }
    {
        TabBuilder colour(tabs);
        colour.popUp("tonerSavingPopUpButton", "tonerSavingText");
        colour.checkBox("dontSaveBlackTonerButton");
        colour.checkBox("optomizedGrayScaleHalftonesButton");
        colour.popUp("customGammaPopUpButton", "customGammaText");
        colour.checkBox("psColorMatchingButton");
        colour.checkBox("checkButton");
        colour.popUp("separationsPopUpButton", "separationsText");
        colour.checkBox("runMaintenanceCycleBeforPrintingButton");
        // The job-spool box sits on the second tab but is not in the option table; the panel
        // handles it as a print setting.
        colour.checkBox("_jobSpoolCheckBox");
    }
    {
        TabBuilder feed(tabs);
        feed.popUp("mediaTypePopUpButton", "mediaTypeText");
        feed.popUp("zeMediaTypePopUpButton", "zeMediaTypeText");
        feed.checkBox("trySwitchButton");
        feed.checkBox("manualFeedButton");
        feed.checkBox("multiPurposeTrayButton");
        feed.checkBox("otherTrayButton");
    }
    {
        TabBuilder paper(tabs);
        paper.checkBox("collateButton");
        paper.checkBox("rotateSortButton");
        paper.checkBox("pageRotateButton");
        paper.popUp("outputBinPopUpButton", "outputBinText");
        paper.popUp("fileOutputPopUpButton", "fileOutputText");
        auto* open = new QPushButton(paper.page());
        open->setObjectName(QStringLiteral("OpenDirectoryButton"));
        // The folder button goes in the control column, below the file-output pop-up.
        paper.grid()->addWidget(open, paper.nextRow(), 1, Qt::AlignLeft);
    }
    auto* version = new QLabel(root);
    version->setObjectName(QStringLiteral("pdeVersionText"));
    layout->addWidget(version, 0, Qt::AlignRight);
    return root;
}
