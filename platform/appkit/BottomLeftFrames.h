#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

class QWidget;

// Frames written with the origin at the bottom-left corner (y grows upwards), as the client's
// layouts and placements are given, turned into Qt's top-left geometry and back. Every such
// frame goes through here, so the flip is written once.
//
// Inside a view the container is the view's height. On the screen the container is the
// primary screen: bottom-left screen coordinates start at its bottom-left corner, as Qt's
// global coordinates start at its top-left corner.
class BottomLeftFrames {
public:
    // A frame inside a container of the given height, flipped (the flip is its own inverse).
    static QRectF flip(const QRectF& frame, qreal containerHeight);
    static QPointF flip(const QPointF& point, qreal containerHeight);

    // A widget's frame in bottom-left coordinates of its parent (a widget without a parent
    // keeps its geometry as it is).
    static QRect frame(const QWidget* widget);
    // Places the widget at a frame given in bottom-left coordinates of its parent.
    static void setFrame(QWidget* widget, const QRect& frame);
    // Moves the widget's x origin only (y, width and height stay).
    static void setX(QWidget* widget, int x);

    // Screen frames: bottom-left screen coordinates to Qt global coordinates and back.
    static QRectF screenToGlobal(const QRectF& frame);
    static QRectF globalToScreen(const QRectF& rect);

    // The height of the primary screen that screen frames are measured from; 0 without a
    // screen.
    static qreal primaryScreenHeight();
};
