/*
 * A QStackedWidget whose size hints follow only the current page rather than the largest one, with
 * the height of a wrapping page derived from the stack's own width.
 */
#include "dialog_extensions/common/CurrentPageStack.h"

#include <QResizeEvent>

CurrentPageStack::CurrentPageStack(QWidget* parent) : QStackedWidget(parent) {
    // Asking for new geometry on each page switch lets the enclosing layout grow or shrink to the
    // new page.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize CurrentPageStack::fitted(QSize pageSize) const {
    const QWidget* page = currentWidget();
    // frame covers both sides; a frame width of 1 adds 2 to each dimension.
    const int frame = 2 * frameWidth();
    // Wrapped texts need the height their width gives them.
    if (page->hasHeightForWidth() && isVisible() && width() > frame) {
        pageSize.setHeight(page->heightForWidth(width() - frame));
    }
    return pageSize + QSize(frame, frame);
}

QSize CurrentPageStack::sizeHint() const {
    const QWidget* page = currentWidget();
    if (page == nullptr) {
        return QStackedWidget::sizeHint();
    }
    return fitted(page->sizeHint().expandedTo(page->minimumSize()));
}

QSize CurrentPageStack::minimumSizeHint() const {
    const QWidget* page = currentWidget();
    if (page == nullptr) {
        // With no page there is nothing to keep visible, so the stack can shrink to nothing.
        return {0, 0};
    }
    return fitted(page->minimumSizeHint().expandedTo(page->minimumSize()));
}

void CurrentPageStack::resizeEvent(QResizeEvent* event) {
    QStackedWidget::resizeEvent(event);
    const QWidget* page = currentWidget();
    // Only a width change alters the height a wrapping page needs, so resizes that keep the width
    // request no new geometry.
    if (page != nullptr && page->hasHeightForWidth() &&
        event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
}
