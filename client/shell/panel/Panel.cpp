/*
 * Builds the panel's window as a frameless, always-on-top tool window with a see-through
 * background and mouse tracking, then turns three Qt window events into the controller's signals:
 * a close is announced before the base handler runs, a resize after it, and an activation change
 * only once the window is no longer active.
 */
#include "client/shell/panel/Panel.h"

#include "platform/appkit/ReturnPressesButton.h"

#include <QCloseEvent>
#include <QEvent>

Panel::Panel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("Panel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    ReturnPressesButton::install(this);
}

void Panel::closeEvent(QCloseEvent* event) {
    emit windowWillClose();
    QWidget::closeEvent(event);
}

void Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit windowDidResize();
}

void Panel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        emit windowDidResignKey();
    }
}
