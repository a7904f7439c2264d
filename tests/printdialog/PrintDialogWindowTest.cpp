#include "platform/printdialog/PrintDialogWindow.h"
#include "platform/printdialog/PluginFolder.h"
#include "platform/printdialog/PrintDialogHost.h"
#include "printdialog/PpdFixtures.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// A panel with an empty view that can refuse to be left and counts how often it was shown.
class PlainPanel : public PrintDialogPanel {
public:
    // A view of `contentHeight` > 0 holds a block of that height.
    explicit PlainPanel(QString name, int contentHeight = 0)
        : name_(std::move(name)), contentHeight_(contentHeight) {}
    // The pane's block, over which its pop-up (when asked for) stands.
    QWidget* block() const { return view_ ? view_->findChild<QWidget*>("block") : nullptr; }
    QComboBox* popUp() const { return view_ ? view_->findChild<QComboBox*>("popUp") : nullptr; }
    ~PlainPanel() override { delete view_.data(); }
    QString panelName() override { return name_; }
    QString panelKind() override { return name_; }
    QStringList supportedPPDOptionKeys() override { return {}; }
    bool restoreValuesAndReturnError() override { return true; }
    QWidget* panelView() override {
        if (!view_) {
            view_ = new QWidget();
            if (contentHeight_ > 0) {
                auto* layout = new QVBoxLayout(view_);
                if (withPopUp) {
                    auto* popUp = new QComboBox(view_);
                    popUp->setObjectName("popUp");
                    popUp->addItems({"Fast", "Fine", "Finest"});
                    layout->addWidget(popUp);
                }
                auto* block = new QWidget(view_);
                block->setObjectName("block");
                block->setFixedSize(200, contentHeight_);
                layout->addWidget(block);
            }
        }
        return view_;
    }
    void willShow() override { ++shown; }
    void PPDOptionKeyValueDidChange(const QString&, const QString&) override {}
    bool shouldHide() override { return mayHide; }
    bool saveValuesAndReturnError() override { return true; }
    PanelSummary summaryInfo() override { return {}; }

    bool mayHide = true;
    bool withPopUp = false;
    int shown = 0;

private:
    QString name_;
    int contentHeight_;
    QPointer<QWidget> view_;
};

class TwoPanels : public PrintDialogPlugin {
public:
    bool initWithBundle(const PluginBundle&) override { return true; }
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString&,
                                                         PDEPluginCallback*) override {
        PrintDialogPanelList list;
        for (const char* name : {"First", "Second"}) {
            auto panel = std::make_unique<PlainPanel>(name, heights[made.size() % 2]);
            panel->withPopUp = withPopUps;
            made.push_back(panel.get());
            list.push_back(std::move(panel));
        }
        return list;
    }
    std::vector<PlainPanel*> made;
    int heights[2] = {0, 0};
    bool withPopUps = false;
};

} // namespace

TEST(PrintDialogWindow, ShowsEveryPanelAndTheSummary) {
    QString error;
    auto host = PrintDialogHost::forPpdFile(pdeFixturePpd(kFullPpd), &error);
    ASSERT_TRUE(host) << error.toStdString();
    auto plugin = PluginFolder(PluginFolder::defaultFolder()).load("ZEPPSPrtOpt", &error);
    ASSERT_TRUE(plugin) << error.toStdString();
    ASSERT_TRUE(host->addPlugin(std::move(plugin), &error));
    host->openPanels();
    ASSERT_TRUE(host->markChoice("MediaType", "Labels"));

    PrintDialogWindow window(*host, QString(), "doc");
    auto* tabs = window.findChild<QTabWidget*>("panelTabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Printer Settings");
    // A PPD file alone has no queue to print to.
    EXPECT_FALSE(window.findChild<QPushButton*>("printButton")->isEnabled());
    window.findChild<QPushButton*>("summaryButton")->click();
    const QString summary = window.findChild<QTextEdit*>("summaryText")->toPlainText();
    EXPECT_TRUE(summary.contains("Media Type: Labels")) << summary.toStdString();
}

TEST(PrintDialogWindow, LeavingAPaneAsksItAndShowingOneBringsItUpToDate) {
    QString error;
    auto host = PrintDialogHost::forPpdFile(pdeFixturePpd(kFullPpd), &error);
    ASSERT_TRUE(host) << error.toStdString();
    TwoPanels plugin;
    ASSERT_TRUE(host->addPanelsFrom(plugin, "TwoPanels", &error));
    host->openPanels();
    PrintDialogWindow window(*host, QString(), "doc");
    auto* tabs = window.findChild<QTabWidget*>("panelTabs");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(plugin.made[1]->shown, 1);

    plugin.made[0]->mayHide = false;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 0) << "the first pane keeps the person";
    EXPECT_EQ(plugin.made[1]->shown, 1);

    plugin.made[0]->mayHide = true;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(plugin.made[1]->shown, 2);
}

namespace {

// A short pane has no empty band for the tallest: the window fits the pane in view whenever
// the tab changes, and a height the person chose stays until the pane changes.
void settle() {
    // The layout requests a change posts, one widget up at a time from the pane's view to the
    // window, and the window's answer to them.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// The dialog of the two plain panels, their views `first` and `second` high, shown.
struct TwoPanelDialog {
    TwoPanelDialog(int first, int second, bool withPopUps = false) {
        QString error;
        host = PrintDialogHost::forPpdFile(pdeFixturePpd(kFullPpd), &error);
        EXPECT_TRUE(host) << error.toStdString();
        plugin.heights[0] = first;
        plugin.heights[1] = second;
        plugin.withPopUps = withPopUps;
        EXPECT_TRUE(host->addPanelsFrom(plugin, "TwoPanels", &error)) << error.toStdString();
        host->openPanels();
        window = std::make_unique<PrintDialogWindow>(*host, QString(), "doc");
        window->show();
        window->activateWindow();
        settle();
    }

    std::unique_ptr<PrintDialogHost> host;
    TwoPanels plugin;
    std::unique_ptr<PrintDialogWindow> window;
};

TEST(PrintDialogWindow, TheWindowFitsThePaneInView) {
    TwoPanelDialog dialog(60, 400);
    PrintDialogWindow& window = *dialog.window;
    auto* tabs = window.findChild<QTabWidget*>("panelTabs");
    const int shortHeight = window.height();
    EXPECT_LT(shortHeight, 250);
    EXPECT_GE(tabs->currentWidget()->height(), 60);

    tabs->setCurrentIndex(1);
    settle();
    EXPECT_GE(window.height(), shortHeight + 340);
    EXPECT_GE(tabs->currentWidget()->height(), 400);
    const int tallWidth = window.width();

    tabs->setCurrentIndex(0);
    settle();
    EXPECT_EQ(window.height(), shortHeight);
    EXPECT_EQ(window.width(), tallWidth);

    window.resize(window.width(), shortHeight + 100);
    settle();
    EXPECT_EQ(window.height(), shortHeight + 100);
}

// A pane whose content grows while it shows (a panel's own page comes up) makes the window
// grow, up to what the screen leaves, before the pane scrolls.
TEST(PrintDialogWindow, AGrowingPaneGrowsTheWindowBeforeItScrolls) {
    TwoPanelDialog dialog(60, 60);
    PrintDialogWindow& window = *dialog.window;
    const int shortHeight = window.height();
    auto* scroll =
        window.findChild<QTabWidget*>("panelTabs")->currentWidget()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);

    dialog.plugin.made[0]->block()->setFixedHeight(400);
    settle();
    EXPECT_GE(window.height(), shortHeight + 340);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the pane scrolls in a short window";

    // Taller than the screen: the window stops at the screen and the pane scrolls.
    const int screenHeight = window.screen()->availableGeometry().height();
    dialog.plugin.made[0]->block()->setFixedHeight(screenHeight + 200);
    settle();
    EXPECT_LE(window.frameGeometry().height(), screenHeight);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

namespace {

// A turn of the mouse wheel over `widget`'s middle. (Sent, not from the desktop: it goes to the
// widget alone, where the desktop's would go on to the pane when the widget leaves it.)
void turnWheelOver(QWidget* widget, int steps) {
    const QPointF middle = QRectF(widget->rect()).center();
    QWheelEvent turn(middle, widget->mapToGlobal(middle), QPoint(0, 0), QPoint(0, -120 * steps),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &turn);
    settle();
}

} // namespace

// The wheel over a pop-up the person has not clicked leaves the choice alone (and the focus
// where it was), so turning it to scroll the pane changes nothing unseen; a pop-up with the
// focus still takes it.
TEST(PrintDialogWindow, TheWheelChangesOnlyAPopUpWithTheFocus) {
    TwoPanelDialog dialog(2000, 0, true);
    QComboBox* popUp = dialog.plugin.made[0]->popUp();
    ASSERT_NE(popUp, nullptr);
    ASSERT_FALSE(popUp->hasFocus());

    turnWheelOver(popUp, 1);
    EXPECT_EQ(popUp->currentText(), "Fast");
    EXPECT_FALSE(popUp->hasFocus());

    popUp->setFocus();
    turnWheelOver(popUp, 1);
    EXPECT_EQ(popUp->currentText(), "Fine");
}

} // namespace

// A printer whose driver file names no panel: the window says there is nothing to choose
// instead of an empty frame over Print.
TEST(PrintDialogWindow, APrinterWithoutPanelsSaysThereIsNothingToChoose) {
    QString error;
    auto host = PrintDialogHost::forPpdFile(pdeFixturePpd(kFullPpd), &error);
    ASSERT_TRUE(host) << error.toStdString();
    host->openPanels();
    ASSERT_TRUE(host->panels().empty());

    PrintDialogWindow window(*host, QString(), "doc");
    window.show();
    auto* none = window.findChild<QLabel*>("noPanelsText");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_TRUE(none->text().contains("no settings")) << none->text().toStdString();
    EXPECT_FALSE(window.findChild<QTabWidget*>("panelTabs")->isVisible());
    EXPECT_GE(none->width(), none->fontMetrics().horizontalAdvance(QStringLiteral("This printer")));
}
