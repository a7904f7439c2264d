#pragma once

#include "dialog_extensions/common/PPDOwnedOption.h"

#include <vector>

// The options the special-colour panel owns, in the order of its supported keys.
class SpColorModeOptions {
public:
    enum Row {
        SpecialTonerInstalled,
        SpecialColorControl,
        SpecialColorOrder,
        ClearOutputMode,
        Mirror,
        TwoPassX,
        TwoPassY,
        SpecialColorOnSolidBlack,
        RowCount
    };

    static const std::vector<PPDOwnedOption>& table();
};
