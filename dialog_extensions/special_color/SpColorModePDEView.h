#pragma once

class PluginBundle;
class QWidget;

// The special-colour panel's interface: the installed-toner label over a tabless tab view
// (installed / not installed); the installed page holds the colour-control and clear-output
// pop-ups with their pattern pictures, the colour-order tab view (a matrix, or a fixed value),
// the mirror box, the white-size fields and steppers, and the quantity box, slider and field.
// Outlets are children named after the outlet; matrices and tab views take the forms of the
// other panels. A picture field carries the name of the picture it shows in the property
// "pictureName".
class SpColorModePDEView {
public:
    static constexpr int kStepperMinimum = 9500;
    static constexpr int kStepperMaximum = 10500;
    static constexpr int kQuantityMaximum = 100;

    // The root view ("pdeView"), without a parent.
    static QWidget* build(const PluginBundle& bundle);
};
