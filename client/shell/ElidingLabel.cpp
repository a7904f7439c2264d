/*
 * Draws the label's text cut short with a trailing ellipsis to fit the contents width, and gives
 * the label the whole text as its tool tip only while the text is cut.
 */
#include "client/shell/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // What the label cuts short its tool tip shows whole.
    const QString tip = shown == text() ? QString() : text();
    // Set only when it changes, since this runs on every paint.
    if (toolTip() != tip) {
        setToolTip(tip);
    }
    style()->drawItemText(&painter, area, alignment() | Qt::AlignVCenter, palette(), isEnabled(),
                          shown, foregroundRole());
}
