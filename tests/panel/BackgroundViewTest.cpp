#include "PanelFixture.h"

#include "client/shell/panel/BackgroundView.h"
#include "client/state/SessionFlags.h"
#include "platform/appkit/NamedImage.h"

#include <QImage>

namespace {

using BackgroundViewTest = PanelFixture;

TEST_F(BackgroundViewTest, OutlineHoldsTheArrowTipAndLeavesTheCornersOut) {
    BackgroundView view;
    view.resize(285, 316);
    view.setArrowX(200);
    const QPainterPath path = view.panelPath();

    // The tip sits on the inset top edge (y = 1) at arrowX; just below it is inside.
    EXPECT_TRUE(path.contains(QPointF(200.0, 2.5)));
    EXPECT_TRUE(path.contains(QPointF(200.0, 8.0)));
    // The arrow is 12 wide at its base, 8 high: beside the tip is outside.
    EXPECT_FALSE(path.contains(QPointF(197.0, 3.0)));
    EXPECT_FALSE(path.contains(QPointF(203.0, 3.0)));
    // The strip above the body away from the arrow is outside.
    EXPECT_FALSE(path.contains(QPointF(100.0, 5.0)));
    // Rounded corners (radius 6) leave their corner points out; the body is in.
    EXPECT_FALSE(path.contains(QPointF(1.5, 9.5)));
    EXPECT_FALSE(path.contains(QPointF(283.5, 9.5)));
    EXPECT_FALSE(path.contains(QPointF(1.5, 314.5)));
    EXPECT_FALSE(path.contains(QPointF(283.5, 314.5)));
    EXPECT_TRUE(path.contains(QPointF(142.0, 160.0)));
    EXPECT_TRUE(path.contains(QPointF(3.0, 20.0)));
    // The body's edges are the inset bounds.
    const QRectF bounds = path.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.left(), 1.0);
    EXPECT_DOUBLE_EQ(bounds.right(), 284.0);
    EXPECT_DOUBLE_EQ(bounds.top(), 1.0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 315.0);
}

TEST_F(BackgroundViewTest, WithoutTheArrowTheTopEdgeRunsStraightAndTheBodyStays) {
    BackgroundView view;
    view.resize(285, 316);
    view.setArrowX(200);
    view.setArrowShown(false);
    const QPainterPath path = view.panelPath();
    EXPECT_FALSE(path.contains(QPointF(200.0, 2.5)));
    EXPECT_FALSE(path.contains(QPointF(200.0, 8.0)));
    EXPECT_TRUE(path.contains(QPointF(200.0, 10.0)));
    EXPECT_TRUE(path.contains(QPointF(142.0, 160.0)));
    EXPECT_DOUBLE_EQ(path.boundingRect().top(), 9.0);
    EXPECT_DOUBLE_EQ(path.boundingRect().bottom(), 315.0);
    view.setArrowShown(true);
    EXPECT_TRUE(view.panelPath().contains(QPointF(200.0, 2.5)));
}

TEST_F(BackgroundViewTest, ArrowTurnsDownwardsWithTheBodyAndItsChildren) {
    BackgroundView view;
    view.resize(285, 316);
    view.setArrowX(100);
    QWidget child(&view);
    child.move(10, 20);
    view.setArrowOnTop(false);
    const QPainterPath path = view.panelPath();
    // Tip on the inset bottom edge (y = 315), the body above it.
    EXPECT_TRUE(path.contains(QPointF(100.0, 313.5)));
    EXPECT_FALSE(path.contains(QPointF(97.0, 313.0)));
    EXPECT_FALSE(path.contains(QPointF(50.0, 311.0)));
    EXPECT_FALSE(path.contains(QPointF(1.5, 1.5)));
    EXPECT_FALSE(path.contains(QPointF(1.5, 306.5)));
    EXPECT_TRUE(path.contains(QPointF(142.0, 4.0)));
    EXPECT_EQ(child.pos(), QPoint(10, 12));
    view.setArrowOnTop(true);
    EXPECT_EQ(child.pos(), QPoint(10, 20));
    EXPECT_TRUE(view.panelPath().contains(QPointF(100.0, 2.5)));
}

TEST_F(BackgroundViewTest, PatternIsDenserInsideTheOutlineAndFollowsThePreview) {
    EXPECT_EQ(BackgroundView::patternName(), QStringLiteral("tooltip_login"));
    SessionFlags::shared().panelPreviewActive.setYes();
    EXPECT_EQ(BackgroundView::patternName(), QStringLiteral("quor_notification"));
    SessionFlags::shared().panelPreviewActive.setNo();
    ASSERT_FALSE(NamedImage::pixmap(BackgroundView::patternName()).isNull());

    BackgroundView view;
    view.resize(285, 316);
    view.setArrowX(142);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The same place of the pattern's tile outside the outline and inside it.
    const int outside = qAlpha(image.pixel(1, 2));
    const int inside = qAlpha(image.pixel(8 * 17 + 1, 8 * 18 + 2));
    EXPECT_GT(outside, 0);
    EXPECT_LT(outside, 255);
    EXPECT_GT(inside, outside);
    EXPECT_EQ(NamedImage::nameOf(&view), "tooltip_login");
}

} // namespace
