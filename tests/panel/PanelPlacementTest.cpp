#include "PanelFixture.h"

#include "client/shell/panel/BackgroundView.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/StatusItemView.h"
#include "client/state/SessionFlags.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/Clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

using PanelPlacementTest = PanelFixture;

// Status rectangles (bottom-left coordinates) on a 1440 x 900 screen whose bar is 22 high:
// the rectangle just below an item.
TEST_F(PanelPlacementTest, PanelHangsUnderTheItemAndKeepsInsideTheScreen) {
    const QRectF screen(0, 0, 1440, 900);
    struct Case {
        const char* what;
        qreal itemX;
        bool preview;
        qreal x;
        qreal height;
        int arrow;
    } cases[] = {
        // Centred under the item: x = round(700 + 12 - 142.5) = 570 (569.5 rounds away).
        {"middle", 700, false, 570, 316, 142},
        {"middle preview", 700, true, 570, 159, 142},
        // x + 285 would pass 1440 - 8: moved left by the excess, arrow off-centre but under
        // the item's centre.
        {"near right edge", 1300, false, 1147, 316, 165},
        {"right edge", 1416, false, 1147, 316, 272},
        // A tray at the left edge: the panel keeps 8 inside.
        {"left edge", 0, false, 8, 316, 13},
        {"near left edge", 60, false, 8, 316, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF status(c.itemX, 900 - 22 - 22, 24, 22);
        const QRectF frame = PanelController::panelFrame(status, screen, c.preview);
        EXPECT_DOUBLE_EQ(frame.x(), c.x);
        EXPECT_DOUBLE_EQ(frame.width(), 285);
        EXPECT_DOUBLE_EQ(frame.height(), c.height);
        // The panel's top touches the bottom of the bar.
        EXPECT_DOUBLE_EQ(frame.y() + frame.height(), 900 - 22);
        EXPECT_EQ(PanelController::arrowX(status, frame), c.arrow);
        EXPECT_LE(frame.x() + frame.width(), 1440 - 8);
    }
}

TEST_F(PanelPlacementTest, PanelOpensAboveAnItemAtTheBottomOfTheScreen) {
    const QRectF screen(0, 0, 1440, 900);
    // An item in a bar along the bottom edge: the rectangle below it is off the screen.
    const QRectF status(1300, -22, 24, 22);
    const QRectF frame = PanelController::panelFrame(status, screen, false);
    EXPECT_EQ(frame, QRectF(1147, 22, 285, 316));
    EXPECT_FALSE(PanelController::hangsBelow(status, frame));
    const QRectF top(1300, 900 - 44, 24, 22);
    EXPECT_TRUE(PanelController::hangsBelow(top, PanelController::panelFrame(top, screen, false)));
}

TEST_F(PanelPlacementTest, OpenDurationIsLongOnlyForAShiftClick) {
    EXPECT_EQ(PanelController::openDurationMs(false, Qt::NoModifier), 150);
    EXPECT_EQ(PanelController::openDurationMs(true, Qt::NoModifier), 150);
    EXPECT_EQ(PanelController::openDurationMs(true, Qt::ShiftModifier), 1500);
    EXPECT_EQ(PanelController::openDurationMs(true, Qt::ShiftModifier | Qt::AltModifier), 1500);
    EXPECT_EQ(PanelController::openDurationMs(false, Qt::ShiftModifier), 150);
}

class ItemDelegate : public PanelControllerDelegate {
public:
    StatusItemView* view = nullptr;
    StatusItemView* statusItemViewForPanelController(PanelController*) override { return view; }
};

TEST_F(PanelPlacementTest, OpenPanelPlacesTheWindowAndTheArrowOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    signIn();

    // Without a status item the panel hangs under a guessed item centred on the first screen.
    {
        PanelController panel;
        panel.setHasActivePanel(true);
        const QRect geometry = panel.window()->geometry();
        const int expectedX =
            static_cast<int>(std::round(std::round((screen.width() - 24) * 0.5) + 12 - 142.5));
        EXPECT_EQ(geometry, QRect(expectedX, screen.top() + 22, 285, 316));
        EXPECT_TRUE(panel.window()->isVisible());
        EXPECT_EQ(panel.backgroundView()->geometry(), QRect(0, 0, 285, 316));
        EXPECT_EQ(panel.backgroundView()->arrowX(), 142);
        panel.setHasActivePanel(false);
        EXPECT_FALSE(panel.window()->isVisible());
    }

    // A tray that gives no geometry: the item is taken to sit at the screen's top-right corner.
    ItemDelegate delegate;
    StatusItemView item(std::make_unique<QSystemTrayIcon>());
    delegate.view = &item;
    PanelController panel(&delegate);
    panel.setHasActivePanel(true);
    const QRect geometry = panel.window()->geometry();
    EXPECT_EQ(geometry.right(), screen.right() - 8);
    EXPECT_EQ(geometry.top(), screen.top() + 22);
    EXPECT_EQ(geometry.size(), QSize(285, 316));
    // A guessed corner has no item under it to point at.
    EXPECT_FALSE(panel.backgroundView()->isArrowShown());
}

// A signed-in start opens the panel right after the item is made, before the tray has taken
// the icon in: the item still sits unplaced at the root window's origin.
TEST_F(PanelPlacementTest, PanelMovesUnderTheItemWhenTheTrayPlacesItLate) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    signIn();
    ItemDelegate delegate;
    StatusItemView item(std::make_unique<QSystemTrayIcon>());
    QRect tray(0, 0, 22, 22);
    item.setGeometrySource([&tray] { return tray; });
    delegate.view = &item;
    PanelController panel(&delegate);
    panel.setHasActivePanel(true);
    EXPECT_EQ(panel.window()->geometry().right(), screen.right() - 8);
    EXPECT_FALSE(panel.backgroundView()->isArrowShown());

    // The tray's bar runs along the top; the icon lands 300 points from the left.
    tray = QRect(screen.left() + 300, screen.top(), 24, 22);
    Clock::advanceForTesting(std::chrono::milliseconds(StatusItemView::kGeometryPollMs));
    ASSERT_TRUE(waitFor([&] { return panel.backgroundView()->isArrowShown(); }));
    const QRect placed = panel.window()->geometry();
    EXPECT_EQ(placed, QRect(screen.left() + 300 + 12 - 142, screen.top() + 22, 285, 316));
    EXPECT_EQ(placed.left() + panel.backgroundView()->arrowX(), tray.center().x() + 1);
    EXPECT_TRUE(panel.backgroundView()->isArrowOnTop());

    // Later opens go straight under the item.
    panel.setHasActivePanel(false);
    tray.moveLeft(screen.left() + 600);
    panel.setHasActivePanel(true);
    EXPECT_EQ(panel.window()->geometry().left(), screen.left() + 600 + 12 - 142);
    EXPECT_TRUE(panel.backgroundView()->isArrowShown());
}

// A panel closed before the tray places the item stays closed, and the item stops being asked.
TEST_F(PanelPlacementTest, PanelClosedWhileWaitingForTheItemStaysClosed) {
    signIn();
    ItemDelegate delegate;
    StatusItemView item(std::make_unique<QSystemTrayIcon>());
    QRect tray;
    int asked = 0;
    item.setGeometrySource([&] {
        ++asked;
        return tray;
    });
    delegate.view = &item;
    PanelController panel(&delegate);
    panel.setHasActivePanel(true);
    Clock::advanceForTesting(std::chrono::milliseconds(4 * StatusItemView::kGeometryPollMs));
    ASSERT_GT(asked, 3);
    panel.setHasActivePanel(false);
    tray = QRect(500, 0, 24, 22);
    const int askedAtClose = asked;
    Clock::advanceForTesting(std::chrono::seconds(30));
    EXPECT_EQ(asked, askedAtClose);
    EXPECT_FALSE(panel.window()->isVisible());
}

} // namespace
