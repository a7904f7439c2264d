#pragma once

#include <cups/ppd.h>

class QComboBox;

// Filling a pop-up button from a PPD option: one item per choice, in PPD order, titled with the
// choice's text and carrying the choice keyword as its data.
class PopUpButtonCommon {
public:
    // Removes every item first; a null option (or one without choices) leaves the button empty.
    static void setMenuFromPPDOption(QComboBox* popUp, const ppd_option_t* option);
};
