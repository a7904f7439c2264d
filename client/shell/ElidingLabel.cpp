#include "client/shell/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, alignment() | Qt::AlignVCenter, palette(), isEnabled(),
                          shown, foregroundRole());
}
