#include "PanelFixture.h"

#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/shell/panel/StatusItemView.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/ClientState.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

using PanelScreenshotTest = PanelFixture;

class ItemDelegate : public PanelControllerDelegate {
public:
    StatusItemView* view = nullptr;
    StatusItemView* statusItemViewForPanelController(PanelController*) override { return view; }
};

// The open panel with jobs in each group, as the user sees it under the status item, drawn
// into screenshots/panel-open.png of the build folder (for looking at, and for the record);
// one job per group, so that every group shows without scrolling.
TEST_F(PanelScreenshotTest, OpenPanelWithJobsInEachGroup) {
    signIn(QStringLiteral("ada.lovelace@school.example"));
    AppVersionNumber::sharedInstanceWelcome().setVersionNumber(QStringLiteral("3.2.7"));
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
           QStringLiteral("History essay - final draft.doc"), QStringLiteral("64"));
    addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Lab results.xlsx"));
    SessionFlags::shared().clearReadyForPrint.setNo();

    ItemDelegate delegate;
    StatusItemView item(std::make_unique<QSystemTrayIcon>());
    item.setImage(QStringLiteral("DuzidUdi_Black"));
    item.setAlternateImage(QStringLiteral("DuzidUdi_White"));
    delegate.view = &item;
    PanelController panel(&delegate);
    panel.setReadyForPrintFiles(QVariantList{
        QVariantMap{{"filename", "Chemistry slides.pptx"},
                    {"status", "READY_FOR_PRINT"},
                    {"releaseCode", "482913"},
                    {"numPages", 12},
                    {"color", true},
                    {"duplexType", "DUPLEX_LONG"},
                    {"uploadTime", "Today, 11:42"},
                    {"Date", "2026-03-10 11:42"}},
    });
    item.setHighlighted(true);
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 6; }));
    auto* account = panel.window()->findChild<QLabel*>(QStringLiteral("accountLabel"));
    account->setText(QStringLiteral("$12.50"));
    account->show();
    panel.window()->findChild<QWidget*>(QStringLiteral("accLabelSeperateLine"))->show();
    waitFor([] { return false; }, 100);

    const QImage face = panel.window()->grab().toImage();
    ASSERT_EQ(face.size(), QSize(285, 316));
    // Opaque where the list is, transparent outside the outline's corners.
    EXPECT_EQ(qAlpha(face.pixel(142, 150)), 255);
    EXPECT_LT(qAlpha(face.pixel(0, 0)), 255);

    // On a desktop: a gradient, the top bar with the item, the panel hanging under it.
    QImage shot(420, 380, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shot);
    QLinearGradient backdrop(0, 0, 420, 380);
    backdrop.setColorAt(0.0, QColor(0x3b, 0x5b, 0x7d));
    backdrop.setColorAt(1.0, QColor(0x8a, 0x6f, 0x9e));
    painter.fillRect(shot.rect(), backdrop);
    painter.fillRect(QRect(0, 0, 420, 22), QColor(245, 245, 247, 235));
    const int itemX = 420 - 70;
    painter.drawPixmap(itemX, 0, item.drawRect());
    const QRectF status(itemX, 0, 24, 22);
    const int panelX = static_cast<int>(std::round(itemX + 12 - 142.5));
    const int left = std::min(panelX, 420 - 8 - 285);
    painter.drawImage(left, 22, face);
    painter.end();

    const QString folder = QStringLiteral(QUOR_TEST_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/panel-open.png");
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    ASSERT_TRUE(face.save(folder + QStringLiteral("/panel-open-window.png")));

    // On a real display (Xvfb), what the X server shows where the panel is.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QRect area = panel.window()->geometry().adjusted(-40, -30, 40, 30);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
            0, area.x(), area.y(), area.width(), area.height());
        ASSERT_TRUE(screen.save(folder + QStringLiteral("/panel-open-xvfb.png")));
    }
}

// The sign-in form and the web sign-on notice, for looking at.
TEST_F(PanelScreenshotTest, SignInFormAndWebSignOnNotice) {
    const QString folder = QStringLiteral(QUOR_TEST_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    AppVersionNumber::sharedInstanceWelcome().setVersionNumber(QStringLiteral("3.2.7"));
    {
        PanelController panel;
        panel.setHasActivePanel(true);
        panel.window()
            ->findChild<QLabel*>(QStringLiteral("errDisplayField"))
            ->setText(QStringLiteral("Password should not be empty"));
        ASSERT_TRUE(panel.window()->grab().save(folder + QStringLiteral("/panel-sign-in.png")));
    }
    setPlist({{QStringLiteral("schoolTypeSession"), QStringLiteral("SESSION")}});
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(panel.window()->grab().save(folder + QStringLiteral("/panel-web-sign-on.png")));
}

} // namespace
