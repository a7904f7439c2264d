#include "platform/appkit/BottomLeftFrames.h"

#include <QGuiApplication>
#include <QScreen>

#include <atomic>

namespace {
std::atomic<double> testHeight{-1.0};
} // namespace

QRectF BottomLeftFrames::flip(const QRectF& frame, qreal containerHeight) {
    return {frame.x(), containerHeight - frame.y() - frame.height(), frame.width(), frame.height()};
}

QPointF BottomLeftFrames::flip(const QPointF& point, qreal containerHeight) {
    return {point.x(), containerHeight - point.y()};
}

qreal BottomLeftFrames::primaryScreenHeight() {
    const double forced = testHeight.load();
    if (forced >= 0.0) {
        return forced;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0.0;
    }
    // Qt's global y = 0 is the top of the primary screen, which need not sit at y = 0 itself.
    const QRect geometry = screen->geometry();
    return geometry.y() + geometry.height();
}

void BottomLeftFrames::setPrimaryScreenHeightForTesting(qreal height) {
    testHeight.store(height);
}

QRectF BottomLeftFrames::screenToGlobal(const QRectF& frame) {
    return flip(frame, primaryScreenHeight());
}

QRectF BottomLeftFrames::globalToScreen(const QRectF& rect) {
    return flip(rect, primaryScreenHeight());
}
