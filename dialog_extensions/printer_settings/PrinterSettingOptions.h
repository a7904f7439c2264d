#pragma once

#include "dialog_extensions/common/PPDOwnedOption.h"

#include <vector>

// The options the printer-settings panel owns, in the order of its supported keys (also the
// order of construction, defaults, restore, change reports and summary).
class PrinterSettingOptions {
public:
    enum Row {
        Resolution,
        ScreenSelection,
        ErrorDiffusion,
        ImageSmoothing,
        Mirror,
        Trapping,
        HairLine,
        OverPrint,
        AlwaysPrnHT,
        HighGlossMode,
        OutputMode,
        OutputModeBlack,
        ScreenObo,
        Tone,
        PSColorMatch,
        SpecialColorSpace,
        Separationorder,
        DrumClean,
        MediaType,
        ZEMediaType,
        TraySwitch,
        ManualFeed,
        MPTPageSizeCheck,
        PageSizeCheck,
        Collate,
        RotateSort,
        EnvRotate,
        OutputBin,
        FileOutput,
        HDD,
        RowCount
    };

    static const std::vector<PPDOwnedOption>& table();
};
