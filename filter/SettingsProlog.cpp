/*
 * Writes the settings prolog as PostScript globaldict assignments. Each option value is put in
 * only after it passes a numeric or boolean check, and everything is wrapped in a mark and a
 * stopped procedure. The adjustment table pairs each job option with its PostScript name and the
 * ending that is appended after the value to convert its unit; printEntry builds each line from
 * that triple. The adjustment block is written only when ZEAdjMode is given, and the two
 * white-adjustment values only when both are valid.
 */
#include "filter/SettingsProlog.h"

#include "filter/ValueChecks.h"
#include "filter/ZEUAfilterPSA.h"

namespace {

// Each ending follows the value and converts the panel unit. With kScale, 98 becomes 0.98. With
// kOffsetX, 2.5 (mm) becomes 2.5 × 72 / 25.4 ≈ 7.09 points; kOffsetY gives the same number
// negated. kSkew negates the value.
constexpr std::string_view kScale = " 100 div put\n";
constexpr std::string_view kOffsetX = " 72 mul 25.4 div put\n";
constexpr std::string_view kOffsetY = " -72 mul 25.4 div put\n";
constexpr std::string_view kSkew = " neg put\n";

enum class ValueKind { Number, Boolean };

// "globaldict /<name> <value><ending>". An absent option leaves its place empty; a present one
// that is not of the line's kind leaves the line out.
void printEntry(bool printerFlag, CopyFile* copyFile, std::string_view name,
                const OptionalText& value, std::string_view ending, ValueKind kind) {
    if (value) {
        // Values are only checked, not converted, so they reach the PostScript text exactly as the
        // job gave them; a value of the wrong kind drops only its own line.
        const bool fits = kind == ValueKind::Number ? ValueChecks::isNumber(*value)
                                                    : ValueChecks::isBoolean(*value);
        if (!fits) {
            return;
        }
    }
    std::string line = "globaldict /";
    line.append(name).append(" ").append(value.value_or("")).append(ending);
    print(line, printerFlag, copyFile);
}

} // namespace

// Each row gives the option key, the globaldict name and an ending from above. Only the Y offsets
// use kOffsetY, whose negative factor flips their direction.
const std::array<AdjustmentEntry, 25> kAdjustmentEntries = {{
    {"ZEScaleAdjSimX1", "ZE@_ScaleSimXFront", kScale},
    {"ZEScaleAdjSimY1", "ZE@_ScaleSimYFront", kScale},
    {"ZEPosAdjSimX1", "ZE@_OffsetSimXFront", kOffsetX},
    {"ZEPosAdjSimY1", "ZE@_OffsetSimYFront", kOffsetY},
    {"ZESkewAdjSim1", "ZE@_SkewSimFront", kSkew},
    {"ZEScaleAdjDupLX1", "ZE@_ScaleLXFront", kScale},
    {"ZEScaleAdjDupLY1", "ZE@_ScaleLYFront", kScale},
    {"ZEPosAdjDupLX1", "ZE@_OffsetLXFront", kOffsetX},
    {"ZEPosAdjDupLY1", "ZE@_OffsetLYFront", kOffsetY},
    {"ZESkewAdjDupL1", "ZE@_SkewLFront", kSkew},
    {"ZEScaleAdjDupLX2", "ZE@_ScaleLXBack", kScale},
    {"ZEScaleAdjDupLY2", "ZE@_ScaleLYBack", kScale},
    {"ZEPosAdjDupLX2", "ZE@_OffsetLXBack", kOffsetX},
    {"ZEPosAdjDupLY2", "ZE@_OffsetLYBack", kOffsetY},
    {"ZESkewAdjDupL2", "ZE@_SkewLBack", kSkew},
    {"ZEScaleAdjDupSX1", "ZE@_ScaleSXFront", kScale},
    {"ZEScaleAdjDupSY1", "ZE@_ScaleSYFront", kScale},
    {"ZEPosAdjDupSX1", "ZE@_OffsetSXFront", kOffsetX},
    {"ZEPosAdjDupSY1", "ZE@_OffsetSYFront", kOffsetY},
    {"ZESkewAdjDupS1", "ZE@_SkewSFront", kSkew},
    {"ZEScaleAdjDupSX2", "ZE@_ScaleSXBack", kScale},
    {"ZEScaleAdjDupSY2", "ZE@_ScaleSYBack", kScale},
    {"ZEPosAdjDupSX2", "ZE@_OffsetSXBack", kOffsetX},
    {"ZEPosAdjDupSY2", "ZE@_OffsetSYBack", kOffsetY},
    {"ZESkewAdjDupS2", "ZE@_SkewSBack", kSkew},
}};

void printSettingsProlog(bool printerFlag, CopyFile* copyFile, const JobOptions& options,
                         bool landscape, const OptionalText& nupText) {
    // The mark opened here is removed by cleartomark at the end. An error in any line between is
    // caught by stopped, and whatever it left on the stack above the mark is cleared.
    print("[{\n", printerFlag, copyFile);
    // Orientation is always written: 1 for landscape, 0 otherwise.
    print(landscape ? "globaldict /ZE@Orientation 1 put\n" : "globaldict /ZE@Orientation 0 put\n",
          printerFlag, copyFile);
    if (nupText && ValueChecks::isNumber(*nupText)) {
        print("globaldict /ZE@NupNumber " + *nupText + " put\n", printerFlag, copyFile);
    }

    // The whole adjustment block depends only on ZEAdjMode being given. A non-boolean mode drops
    // just the mode line; the 25 values and the reset flag are still written.
    if (const OptionalText mode = options.value("ZEAdjMode")) {
        printEntry(printerFlag, copyFile, "ZE@_AdjustMode", mode, " put\n", ValueKind::Boolean);
        for (const AdjustmentEntry& entry : kAdjustmentEntries) {
            printEntry(printerFlag, copyFile, entry.postScriptName, options.value(entry.optionKey),
                       entry.ending, ValueKind::Number);
        }
        printEntry(printerFlag, copyFile, "ZE@_APResetAdj", options.value("ZEAPResetAdj"), " put\n",
                   ValueKind::Boolean);
    }

    const OptionalText whiteX = options.value("ZEWhiteAdjX");
    const OptionalText whiteY = options.value("ZEWhiteAdjY");
    // Both white-adjustment values must be present and numeric; if only one is, neither line is
    // written.
    if (whiteX && whiteY && ValueChecks::isNumber(*whiteX) && ValueChecks::isNumber(*whiteY)) {
        print("globaldict /ZE@_2passX " + *whiteX + " put\n", printerFlag, copyFile);
        print("globaldict /ZE@_2passY " + *whiteY + " put\n", printerFlag, copyFile);
    }

    const OptionalText quantity = options.value("com.zepwork.print.SpecialColor.Quantitiy");
    if (quantity && ValueChecks::isNumber(*quantity)) {
        print("globaldict /ZE@_SpecialColorQuantity " + *quantity + " put\n", printerFlag,
              copyFile);
    }

    // The colour model is requested last, still inside the stopped procedure, so a device that
    // refuses it does not end the job.
    print("<</ProcessColorModel /DeviceCMYK>> setpagedevice \n", printerFlag, copyFile);
    print("} stopped cleartomark\n", printerFlag, copyFile);
}
