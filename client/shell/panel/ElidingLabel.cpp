#include "client/shell/panel/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // What the label cuts short its tool tip shows whole, unless the label has a tip of its
    // own; the tip goes again once the whole text fits.
    if (shown != text() && toolTip().isEmpty()) {
        setToolTip(text());
    } else if (shown == text() && !toolTip().isEmpty() && toolTip() == text()) {
        setToolTip(QString());
    }
    style()->drawItemText(&painter, area, alignment() | Qt::AlignVCenter, palette(), isEnabled(),
                          shown, foregroundRole());
}
