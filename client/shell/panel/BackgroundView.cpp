/*
 * Paints the panel's backdrop: white, then the pattern over the whole view, then the pattern again
 * inside the rounded body with its arrow. Each setter returns early when nothing changes and
 * otherwise schedules a repaint. setArrowOnTop also shifts every direct child by the arrow height.
 * patternName reads the session flag on each paint, so a change of preview shows at the next
 * repaint.
 */
#include "client/shell/panel/BackgroundView.h"

#include "client/state/SessionFlags.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"

#include <QPainter>

BackgroundView::BackgroundView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backgroundView"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void BackgroundView::setArrowX(int value) {
    // The early return matters most for setArrowOnTop, where a repeated call would shift the
    // children twice.
    if (value == arrowX_) {
        return;
    }
    arrowX_ = value;
    update();
}

void BackgroundView::setArrowOnTop(bool onTop) {
    if (onTop == arrowOnTop_) {
        return;
    }
    arrowOnTop_ = onTop;
    // Turning the arrow to the top moves each child 8 points down, clear of the arrow; turning it
    // back moves it 8 up, so toggling returns children to where they were.
    const int shift = onTop ? kArrowHeight : -kArrowHeight;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->move(child->x(), child->y() + shift);
    }
    update();
}

void BackgroundView::setArrowShown(bool shown) {
    if (shown == arrowShown_) {
        return;
    }
    arrowShown_ = shown;
    update();
}

QString BackgroundView::patternName() {
    return SessionFlags::shared().panelPreviewActive.isYes() ? QStringLiteral("quor_notification")
                                                             : QStringLiteral("tooltip_login");
}

QPainterPath BackgroundView::panelPath() const {
    // The outline is laid out with y growing upwards from the bottom edge, then flipped into
    // the view; left unflipped, the same outline has its arrow at the bottom.
    const qreal viewHeight = height();
    const QRectF inset = QRectF(rect()).adjusted(1.0, 1.0, -1.0, -1.0);
    const qreal x = inset.x();
    // For a view 100 high, the inset has y 1 and height 98, so y is 1, top is 99 and bodyTop is 91
    // in the bottom-up layout.
    const qreal y = viewHeight - inset.y() - inset.height();
    const qreal w = inset.width();
    const qreal h = inset.height();
    const qreal top = y + h;
    const qreal bodyTop = top - kArrowHeight;
    const qreal r = kCornerRadius;
    const qreal half = kArrowWidth / 2.0;

    const bool onTop = arrowOnTop_;
    const auto at = [viewHeight, onTop](qreal px, qreal py) {
        return onTop ? BottomLeftFrames::flip(QPointF(px, py), viewHeight) : QPointF(px, py);
    };
    const auto corner = [&](QPainterPath& path, QPointF control, QPointF end) {
        // Both handles sit on the corner point, so each corner is a cubic bending toward it over
        // the radius r.
        path.cubicTo(at(control.x(), control.y()), at(control.x(), control.y()),
                     at(end.x(), end.y()));
    };

    QPainterPath path;
    // Without the arrow the path starts at the arrow's right base, so closeSubpath joins the two
    // bases with a straight line; with it, closeSubpath runs from the left base back to the tip.
    if (arrowShown_) {
        path.moveTo(at(arrowX_, top));
        path.lineTo(at(arrowX_ + half, bodyTop));
    } else {
        path.moveTo(at(arrowX_ + half, bodyTop));
    }
    path.lineTo(at(x + w - r, bodyTop));
    corner(path, {x + w, bodyTop}, {x + w, bodyTop - r});
    path.lineTo(at(x + w, y + r));
    corner(path, {x + w, y}, {x + w - r, y});
    path.lineTo(at(x + r, y));
    corner(path, {x, y}, {x, y + r});
    path.lineTo(at(x, bodyTop - r));
    corner(path, {x, bodyTop}, {x + r, bodyTop});
    path.lineTo(at(arrowX_ - half, bodyTop));
    path.closeSubpath();
    return path;
}

void BackgroundView::paintEvent(QPaintEvent*) {
    const QString name = patternName();
    // The pattern's name is recorded on the widget at each paint, so it follows the flag.
    setProperty(NamedImage::kProperty, name);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QBrush pattern(NamedImage::pixmap(name));

    // Both fills replace the pixels, so the pattern's own transparency stays.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(rect(), pattern);

    // Inside the outline the pattern is laid over itself and becomes denser.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillPath(panelPath(), pattern);
}
