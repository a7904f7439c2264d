#include "platform/printdialog/PrintDialogWindow.h"
#include "platform/printdialog/PluginFolder.h"
#include "platform/printdialog/PrintDialogHost.h"
#include "printdialog/PpdFixtures.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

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
