/*
 * Converts frames between bottom-left coordinates and Qt's top-left ones by mirroring y inside a
 * container height, used for widget geometry within a parent and for global screen positions
 * alike.
 */
#include "platform/appkit/BottomLeftFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRectF BottomLeftFrames::flip(const QRectF& frame, qreal containerHeight) {
    // Example: y 10, height 20 in a container of 100 gives 100 - 10 - 20 = 70; flipping 70 again
    // gives 10.
    return {frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height()};
}

QPointF BottomLeftFrames::flip(const QPointF& point, qreal containerHeight) {
    return {point.x(), containerHeight - point.y()};
}

QRect BottomLeftFrames::frame(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) {
        return widget->geometry();
    }
    // A top-level widget has no parent height to mirror in, so its geometry is returned unflipped.
    return flip(QRectF(widget->geometry()), parent->height()).toRect();
}

void BottomLeftFrames::setFrame(QWidget* widget, const QRect& frame) {
    const QWidget* parent = widget->parentWidget();
    widget->setGeometry(parent != nullptr ? flip(QRectF(frame), parent->height()).toRect() : frame);
}

void BottomLeftFrames::setX(QWidget* widget, int x) {
    widget->move(x, widget->y());
}

qreal BottomLeftFrames::primaryScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0.0;
    }
    // Screen frames start at the primary screen's bottom edge, wherever Qt puts that screen.
    const QRect geometry = screen->geometry();
    // Example: a primary screen at y 0 with height 1080 gives 1080; one placed at y 200 gives
    // 1280.
    return geometry.y() + geometry.height();
}

QRectF BottomLeftFrames::screenToGlobal(const QRectF& frame) {
    return flip(frame, primaryScreenHeight());
}

QRectF BottomLeftFrames::globalToScreen(const QRectF& rect) {
    return flip(rect, primaryScreenHeight());
}
