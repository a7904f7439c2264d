#include "platform/appkit/BottomLeftFrames.h"

#include <QGuiApplication>
#include <QScreen>

QRectF BottomLeftFrames::flip(const QRectF& frame, qreal containerHeight) {
    return {frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height()};
}

QPointF BottomLeftFrames::flip(const QPointF& point, qreal containerHeight) {
    return {point.x(), containerHeight - point.y()};
}

qreal BottomLeftFrames::primaryScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0.0;
    }
    // Screen frames start at the primary screen's bottom edge, wherever Qt puts that screen.
    const QRect geometry = screen->geometry();
    return geometry.y() + geometry.height();
}

QRectF BottomLeftFrames::screenToGlobal(const QRectF& frame) {
    return flip(frame, primaryScreenHeight());
}

QRectF BottomLeftFrames::globalToScreen(const QRectF& rect) {
    return flip(rect, primaryScreenHeight());
}
