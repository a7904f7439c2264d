#include "dialog_extensions/special_color/SpColorModeOptions.h"

namespace {

using Kind = PPDOwnedOption::Kind;

} // namespace

// The panel refreshes and connects every control itself; the table only names the options, the
// text choices the frame keeps, and the principal control of each.
const std::vector<PPDOwnedOption>& SpColorModeOptions::table() {
    static const std::vector<PPDOwnedOption> options{
        PPDOwnedOption{"ZESpecialTonerInstalled", Kind::None, nullptr, nullptr},
        PPDOwnedOption{"ZESpecialColorControl", Kind::None, "colorControlPopUpButton",
                       "colorControlText"},
        PPDOwnedOption{"ZESpecialColorOrder", Kind::None, "colorOrderMatrix", nullptr},
        PPDOwnedOption{"ZEClearOutputMode", Kind::None, "clearOutputModePopUpButton",
                       "clearOutputModeText"},
        PPDOwnedOption{"ZEMirror", Kind::None, "mirrorButton", nullptr},
        // The 2-pass sizes are numbers the panel keeps itself.
        PPDOwnedOption{"ZE2passX", Kind::None, nullptr, nullptr, false},
        PPDOwnedOption{"ZE2passY", Kind::None, nullptr, nullptr, false},
        // Not looked up at construction; its marked choice is read when needed.
        PPDOwnedOption{"ZESpecialColorOnSolidBlack", Kind::None, nullptr, nullptr, false, true},
    };
    return options;
}
