#pragma once

// One PPD option a panel owns, and the control that shows it.
struct PPDOwnedOption {
    enum class Kind { PopUp, CheckBox, None };

    const char* keyword;
    Kind kind;
    // Object name of the control, or null when the option has none.
    const char* controlName = nullptr;
    // Object name of the label field beside a pop-up, or null.
    const char* labelName = nullptr;
    // false: the panel keeps no current choice; its pop-up shows the PPD's marked choice.
    bool hasChoice = true;
    // true: no handle is kept; the option is looked up by name each time it is needed.
    bool lookedUpEachTime = false;
};
