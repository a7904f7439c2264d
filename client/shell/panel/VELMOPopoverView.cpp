/*
 * Paints the popover's content view as a rounded panel whose fill fades from the background colour
 * at the top to fully clear at the bottom, then lets the base widget paint.
 */
#include "client/shell/panel/VELMOPopoverView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// An invalid colour is replaced by transparent, so the gradient's top stop is always a usable
// colour.
VELMOPopoverView::VELMOPopoverView(const QColor& backgroundColour, QWidget* parent)
    : QWidget(parent),
      backgroundColour_(backgroundColour.isValid() ? backgroundColour : QColor(Qt::transparent)) {}

void VELMOPopoverView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 270 degrees the gradient runs from the top edge down to the bottom.
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    gradient.setColorAt(0.0, backgroundColour_);
    gradient.setColorAt(1.0, QColor(Qt::transparent));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5.0, 5.0);
    painter.fillPath(path, gradient);
    QWidget::paintEvent(event);
}
