#include "PanelFixture.h"

#include "client/shell/StatusItemView.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

using StatusItemViewTest = PanelFixture;

TEST_F(StatusItemViewTest, ClicksOfEitherButtonAndThePressActionSendTheAction) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    int sent = 0;
    bool duringClick = false;
    view.setAction([&] {
        ++sent;
        duringClick = view.isHandlingClick();
    });
    view.mouseDown();
    EXPECT_TRUE(duringClick);
    view.rightMouseDown();
    emit view.statusItem()->activated(QSystemTrayIcon::Context);
    emit view.statusItem()->activated(QSystemTrayIcon::Trigger);
    view.accessibilityPerformAction(QStringLiteral("press"));
    EXPECT_FALSE(duringClick);
    EXPECT_EQ(sent, 5);
    EXPECT_FALSE(view.isHandlingClick());
    EXPECT_EQ(StatusItemView::accessibilityActionNames(), QStringList{"press"});
    EXPECT_EQ(StatusItemView::accessibilityActionDescription(QStringLiteral("press")), "press");
}

TEST_F(StatusItemViewTest, RedrawsOnlyOnChangesAndShowsTheAlternatePictureHighlighted) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    view.setImage(QStringLiteral("DuzidUdi_Black"));
    view.setAlternateImage(QStringLiteral("DuzidUdi_White"));
    const int draws = view.drawCount();
    view.setImage(QStringLiteral("DuzidUdi_Black"));
    view.setHighlighted(false);
    // The alternate picture is not on show while not highlighted.
    view.setAlternateImage(QStringLiteral("DuzidUdi_White-active"));
    EXPECT_EQ(view.drawCount(), draws);
    view.setAlternateImage(QStringLiteral("DuzidUdi_White"));

    view.setHighlighted(true);
    EXPECT_EQ(view.drawCount(), draws + 1);
    EXPECT_TRUE(view.statusItem()->property("isHighlighted").toBool());
    EXPECT_EQ(NamedImage::nameOf(view.statusItem()), "DuzidUdi_Black");

    // The face: the bar's size, the highlight behind, the picture centred.
    const QImage face = view.drawRect().toImage();
    EXPECT_EQ(face.size(), QSize(24, 22));
    EXPECT_EQ(qAlpha(face.pixel(0, 11)), 255);
    view.setHighlighted(false);
    EXPECT_EQ(qAlpha(view.drawRect().toImage().pixel(0, 11)), 0);
}

TEST_F(StatusItemViewTest, WithoutTrayGeometryTheItemSitsAtTheTopRightCorner) {
    StatusItemView view(std::make_unique<QSystemTrayIcon>());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRectF global = BottomLeftFrames::screenToGlobal(view.globalRect());
    EXPECT_EQ(global, QRectF(screen.right() + 1 - 24, screen.top(), 24, 22));
}

} // namespace
