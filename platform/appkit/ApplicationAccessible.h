#pragma once

#include <QAccessibleObject>

// What a screen reader finds at the top of the application: every window on screen, popups
// included. Qt's own application interface leaves popup windows out (it expects a menu to be
// reached from its menu bar), so a popup of ours, such as the panel's preferences menu, could
// neither be found nor pressed, though it had the keyboard. Main thread.
class ApplicationAccessible : public QAccessibleApplication {
public:
    // Makes this the application's interface. Idempotent; an interface already made for the
    // application is replaced, as the first answer for an object is otherwise kept.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
};
