/*
 * Converts widget frames between bottom-left, y-up coordinates and Qt's top-left geometry using
 * the parent's height; a widget without a parent is used unchanged.
 */
#include "platform/appkit/ViewFrame.h"

#include <QWidget>

// Example: a rect 20 high at y=10 in a parent 100 high becomes y=70 (100-10-20), and flipping
// again gives 10.
QRect ViewFrame::flipped(const QRect& rect, int parentHeight) {
    return QRect(rect.x(), parentHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRect ViewFrame::frame(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return parent != nullptr ? flipped(widget->geometry(), parent->height()) : widget->geometry();
}

void ViewFrame::setFrame(QWidget* widget, const QRect& frame) {
    const QWidget* parent = widget->parentWidget();
    widget->setGeometry(parent != nullptr ? flipped(frame, parent->height()) : frame);
}

void ViewFrame::setX(QWidget* widget, int x) {
    widget->move(x, widget->y());
}
