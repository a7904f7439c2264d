#pragma once

#include <QObject>

class QWidget;

// Return (or Enter) on a focused push button presses it, as Space does. Qt does that only for
// the buttons of a dialog; in the client's other windows a focused "Sign In" ignored Return,
// which is the key a keyboard or screen-reader user presses on it. Main thread.
class ReturnPressesButton : public QObject {
    Q_OBJECT
public:
    // Watches the key presses that reach `window` unanswered: those its focused control let
    // through. The watch goes with the window.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
