#pragma once

#include <QRect>

class QWidget;

// Frames as the client's layouts give them: origin at the bottom left of the parent, y
// growing upwards. Qt places widgets from the top left; this is the one place that converts.
class ViewFrame {
public:
    // The widget's frame in bottom-left coordinates of its parent.
    static QRect frame(const QWidget* widget);
    // Places the widget at a frame given in bottom-left coordinates of its parent.
    static void setFrame(QWidget* widget, const QRect& frame);
    // Moves the widget's x origin only (y, width and height stay).
    static void setX(QWidget* widget, int x);
    // Conversion for a parent of the given height (either direction: the mapping is its own
    // inverse).
    static QRect flipped(const QRect& rect, int parentHeight);
};
