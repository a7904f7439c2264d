#include "platform/appkit/ApplicationAccessible.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace {

QAccessibleInterface* factory(const QString&, QObject* object) {
    return object != nullptr && object == qApp ? new ApplicationAccessible : nullptr;
}

// The windows Qt lists (not popups, not the desktop), then the popups on screen.
QList<QAccessibleInterface*> topLevels() {
    QList<QAccessibleInterface*> windows;
    QList<QAccessibleInterface*> popups;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Desktop) {
            continue;
        }
        const bool popup = window->type() == Qt::Popup;
        if (popup && !window->isVisible()) {
            continue;
        }
        QAccessibleInterface* root = window->accessibleRoot();
        if (root == nullptr || root->object() == nullptr) {
            continue;
        }
        (popup ? popups : windows) << root;
    }
    return windows + popups;
}

} // namespace

void ApplicationAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        // Anything that asked before (a screen reader that was already listening) got Qt's
        // interface; it goes, and the next question gets this one.
        QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
        if (made != nullptr && dynamic_cast<ApplicationAccessible*>(made) == nullptr) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        }
        return true;
    }();
    Q_UNUSED(installed);
}

int ApplicationAccessible::childCount() const {
    return static_cast<int>(topLevels().size());
}

QAccessibleInterface* ApplicationAccessible::child(int index) const {
    const QList<QAccessibleInterface*> windows = topLevels();
    return index >= 0 && index < windows.size() ? windows.at(index) : nullptr;
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child != nullptr
               ? static_cast<int>(topLevels().indexOf(const_cast<QAccessibleInterface*>(child)))
               : -1;
}

QAccessibleInterface* ApplicationAccessible::focusChild() const {
    // A popup holds the keyboard while it is open, though the window system still calls the
    // window under it focused.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return QAccessible::queryAccessibleInterface(popup);
    }
    return QAccessibleApplication::focusChild();
}
