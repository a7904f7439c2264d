/*
 * Shows a heading and a text in a popup under a given widget. setContent only stores the two
 * texts; the popup is built on the first showPopup and then reused, so its labels hold the texts
 * that were stored when it was built. Each showing sizes the popup, centres it under the widget
 * and keeps it inside the screen's available area horizontally.
 */
#include "client/shell/TooltipView.h"

#include "platform/foundation/ScopedTrace.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TooltipView::TooltipView(QObject* parent) : QObject(parent) {}

TooltipView::~TooltipView() {
    // The popup has no parent, so nothing else deletes it; the guarded pointer is null if it is
    // already gone.
    delete popover_.data();
}

void TooltipView::setContent(const QString& heading, const QString& text) {
    heading_ = heading;
    text_ = text;
}

void TooltipView::makePopoverIfNeeded() {
    if (popover_ != nullptr) {
        return;
    }
    ScopedTrace trace("TooltipView", "makePopoverIfNeeded");
    auto* popover = new QWidget(nullptr, Qt::Popup);
    popover->setObjectName(QStringLiteral("TooltipView"));
    // Closing the popup, for example by a click outside it, only hides it, so the same widget is
    // shown again next time.
    popover->setAttribute(Qt::WA_DeleteOnClose, false);
    popover->setAttribute(Qt::WA_StyledBackground);
    popover->setStyleSheet(QStringLiteral("QWidget#TooltipView { background: palette(base); "
                                          "border: 1px solid palette(mid); }"));
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(6);
    // The heading is escaped so that any markup in it shows as plain text inside the bold tags.
    auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(heading_.toHtmlEscaped()), popover);
    heading->setObjectName(QStringLiteral("tooltipHeading"));
    auto* text = new QLabel(
        text_.isEmpty()
            ? QStringLiteral("Sign in with the user name and password of your school account.")
            : text_,
        popover);
    text->setObjectName(QStringLiteral("tooltipText"));
    text->setWordWrap(true);
    text->setFixedWidth(260);
    layout->addWidget(heading);
    layout->addWidget(text);
    popover_ = popover;
}

void TooltipView::showPopup(QWidget* view) {
    ScopedTrace trace("TooltipView", "showPopup");
    makePopoverIfNeeded();
    popover_->adjustSize();
    QPoint below =
        view != nullptr ? view->mapToGlobal(QPoint(view->width() / 2, view->height())) : QPoint();
    // Centred on the widget's bottom edge and 4 pixels below it: a widget 100 wide at global x 500
    // gives a centre at 550, and a popup 292 wide then starts at x 404.
    QRect frame(QPoint(below.x() - popover_->width() / 2, below.y() + 4), popover_->size());
    // Kept on the screen of the button.
    if (QScreen* screen = view != nullptr ? view->screen() : nullptr) {
        const QRect area = screen->availableGeometry();
        // Only the x position is clamped; a popup that runs past the screen's bottom edge keeps
        // its place.
        frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width()));
    }
    popover_->move(frame.topLeft());
    popover_->show();
}
