#pragma once

#include <QString>

class QWidget;

// Operates a panel's control the way a person would: a check box is clicked when its state has
// to change, a pop-up button gets the item chosen. Used by pde-host's unattended mode.
class PanelControls {
public:
    // The control is found by its object name below the root. A check box takes "on"/"off"
    // ("true"/"false", "1"/"0"); a pop-up takes the item whose choice keyword or title equals
    // the value, a radio button takes "on", a text field takes the text as if typed (and then
    // left), a push button takes "click" and a stepper "up" or "down". false and the reason when
    // there is no such control or item, or the control is hidden or disabled.
    static bool operate(QWidget* root, const QString& controlName, const QString& value,
                        QString* error);
};
