/*
 * Builds, once, the table of PPD options the colour-mode panel owns. Each entry gives the option's
 * keyword, its control kind, the name of its principal control, and the label field that carries
 * its label, or null when no field does. There are 17 entries, one for each ColorModeOptions::Row
 * value before RowCount and in the same order.
 */
#include "dialog_extensions/color_mode/ColorModeOptions.h"

namespace {

using Kind = PPDOwnedOption::Kind;

// Shorthand for the common entry: an option shown by a pop-up.
PPDOwnedOption popUp(const char* keyword, const char* control, const char* label) {
    return PPDOwnedOption{keyword, Kind::PopUp, control, label};
}

} // namespace

// Several options are shown by more than one control (two pop-ups, two check boxes, a matrix);
// the control named here is the principal one, and the panel refreshes and connects the others
// itself.
const std::vector<PPDOwnedOption>& ColorModeOptions::table() {
    // Built on first call and returned by reference, so every panel shares one table.
    // ZECMYKProfile is the only Kind::None entry: its control is a matrix, which ColorModePDE
    // connects itself and maps to "Link" or "Input".
    static const std::vector<PPDOwnedOption> options{
        popUp("ZEControl", "colorModePopUpButton", nullptr),
        popUp("ZEColorRenderStyle", "colorMatchingPopUpButton", "colorMatchingText"),
        popUp("ZEUserColor", "userColorPopUpButton", "userColorText"),
        popUp("ZETargetColor", "cmykInkSimulationPopUpButton", "cmykInkSimulationText"),
        popUp("ZEColorICMS", "modeSelectPopUpButton", "modeSelectText"),
        popUp("ZEColorMatch", "matchingPopUpButton", "matchingText"),
        popUp("ZEBlackSubstitution", "blackFinishPopUpButton", "blackFinishText"),
        popUp("ZEBlackSubGra", "iccBlackFinishPopUpButton", "iccBlackFinishText"),
        PPDOwnedOption{"ZEPureBlack", Kind::CheckBox, "pureBlackButton", "pureBlackText"},
        popUp("ZERGBProfile", "iccRgbProfilePopUpButton", "iccRgbProfileText"),
        PPDOwnedOption{"ZECMYKProfile", Kind::None, "cmykProfileMatrix", nullptr},
        popUp("ZECMYKInputProfile", "iccCmykInputProfilePopUpButton", nullptr),
        popUp("ZECMYKLinkProfile", "iccCmykLinkProfilePopUpButton", nullptr),
        PPDOwnedOption{"ZEPreserveBlack", Kind::CheckBox, "preserveBlackButton", nullptr},
        popUp("ZESimProfile", "printCmykPopUpButton", "printCmykText"),
        popUp("ZEOutProfile", "printerProfilePopUpButton", "printerProfileText"),
        popUp("ZEColorRenderDict", "renderingPopUpButton", "colorRenderingText"),
    };
    return options;
}
