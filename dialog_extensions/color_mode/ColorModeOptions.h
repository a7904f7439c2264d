#pragma once

#include "dialog_extensions/common/PPDOwnedOption.h"

#include <vector>

// The options the colour-mode panel owns, in the order of its supported keys (also the order of
// construction, defaults, restore, change reports and summary).
class ColorModeOptions {
public:
    enum Row {
        Control,
        ColorRenderStyle,
        UserColor,
        TargetColor,
        ColorICMS,
        ColorMatch,
        BlackSubstitution,
        BlackSubGra,
        PureBlack,
        RGBProfile,
        CMYKProfile,
        CMYKInputProfile,
        CMYKLinkProfile,
        PreserveBlack,
        SimProfile,
        OutProfile,
        ColorRenderDict,
        RowCount
    };

    static const std::vector<PPDOwnedOption>& table();
};
