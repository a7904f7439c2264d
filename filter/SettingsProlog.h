#pragma once

#include "filter/CopyFile.h"
#include "filter/JobOptions.h"

#include <array>
#include <string_view>

// One print-position adjustment value: its job option, its PostScript name and the operators
// that turn the panel's unit into the printer's.
struct AdjustmentEntry {
    std::string_view optionKey;
    std::string_view postScriptName;
    std::string_view ending;
};

// The 25 adjustment values, in the order of the prolog and of the stored "PosAdj" value.
extern const std::array<AdjustmentEntry, 25> kAdjustmentEntries;

// The PostScript settings prolog: orientation, N-up number, position and white adjustment,
// special-colour quantity and colour model inside a "stopped" context. Values are written only
// when they read as what the line needs (numbers, or "true"/"false" for the switches).
void printSettingsProlog(bool printerFlag, CopyFile* copyFile, const JobOptions& options,
                         bool landscape, const OptionalText& nupText);
