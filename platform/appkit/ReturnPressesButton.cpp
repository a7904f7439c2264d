/*
 * Makes Return and Enter click a focused push button in a window. install attaches at most one
 * filter per window, as a direct child, so it is destroyed with the window. eventFilter acts only
 * on unmodified Return or Enter aimed at an enabled, visible, non-auto-default button, and passes
 * everything else on.
 */
#include "platform/appkit/ReturnPressesButton.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

void ReturnPressesButton::install(QWidget* window) {
    // A filter already among the window's direct children means install ran before, so a repeated
    // call adds nothing.
    if (window == nullptr ||
        window->findChild<ReturnPressesButton*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    window->installEventFilter(new ReturnPressesButton(window));
}

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so that keypad Enter counts as unmodified. Shift+Return still
    // passes on.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        modifiers != Qt::NoModifier) {
        return QObject::eventFilter(watched, event);
    }
    auto* window = qobject_cast<QWidget*>(watched);
    // An auto-default button (in a dialog) presses itself and never lets Return through.
    auto* button = window != nullptr ? qobject_cast<QPushButton*>(window->focusWidget()) : nullptr;
    if (button == nullptr || !button->isEnabled() || !button->isVisible() ||
        button->autoDefault()) {
        return QObject::eventFilter(watched, event);
    }
    button->click();
    // Consumes the press, so no later handler acts on it after the click.
    return true;
}
