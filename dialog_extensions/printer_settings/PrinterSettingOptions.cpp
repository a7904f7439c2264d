/*
 * Builds, once, the table of PPD options that the printer-settings panel owns, with one row per
 * enumerator of PrinterSettingOptions::Row and in the same order, so a Row value indexes the
 * vector directly. Each row pairs a PPD keyword with the kind of control and the object names of
 * its control and label in the panel's view. Two helpers fill the common pop-up and check-box
 * shapes, and rows that need other flags spell out the aggregate in full.
 */
#include "dialog_extensions/printer_settings/PrinterSettingOptions.h"

namespace {

using Kind = PPDOwnedOption::Kind;

// A pop-up row names both its control and the label field shown beside it.
PPDOwnedOption popUp(const char* keyword, const char* control, const char* label) {
    return PPDOwnedOption{keyword, Kind::PopUp, control, label};
}

// A check box carries its own title, so no label name is given.
PPDOwnedOption checkBox(const char* keyword, const char* control) {
    return PPDOwnedOption{keyword, Kind::CheckBox, control, nullptr};
}

} // namespace

const std::vector<PPDOwnedOption>& PrinterSettingOptions::table() {
    // The function-local static is built on the first call only (C++11 guarantees this is done
    // once, even with threads), and every later call returns the same vector, so callers may keep
    // the reference. Row order must follow enum Row: for example, Row::Trapping is 5 and the sixth
    // entry is ZETrapping. Inserting a row here without the matching enumerator shifts every
    // lookup after it.
    static const std::vector<PPDOwnedOption> options = [] {
        std::vector<PPDOwnedOption> rows{
            popUp("ZEResolution", "qualityPopUpButton", "qualityText"),
            // No current choice: the pop-up shows the PPD's marked choice, and the option is
            // looked up by name whenever it is needed.
            PPDOwnedOption{"ZEScreenSelection", Kind::PopUp, "_screenSelectionPopupButton",
                           "_screenSelectionLabel", false, true},
            checkBox("ZEErrorDiffusion", "errorDiffusionButton"),
            checkBox("ZEImageSmoothing", "imageSmoothingButton"),
            checkBox("ZEMirror_WT", "mirrorButton"),
            popUp("ZETrapping", "tappingPopUpButton", "tappingText"),
            checkBox("ZEHairLine", "adjustUltraFineLinesButton"),
            checkBox("ZEOverPrint", "overPrintButton"),
            checkBox("ZEAlwaysPrnHT", "usePrinterHalfButton"),
            PPDOwnedOption{"ZEHighGlossMode", Kind::PopUp, "_highGlossModePopUpButton",
                           "_highGlossModeLabel", false, false},
            popUp("ZEOutputMode", "tonerSavingPopUpButton", "tonerSavingText"),
            checkBox("ZEOutputModeBlack", "dontSaveBlackTonerButton"),
            checkBox("ZEScreenObo", "optomizedGrayScaleHalftonesButton"),
            popUp("ZETone", "customGammaPopUpButton", "customGammaText"),
            checkBox("ZEPSColorMatch", "psColorMatchingButton"),
            checkBox("ZESpecialColorSpace", "checkButton"),
            popUp("ZESeparationorder", "separationsPopUpButton", "separationsText"),
            checkBox("ZEDrumClean", "runMaintenanceCycleBeforPrintingButton"),
            popUp("MediaType", "mediaTypePopUpButton", "mediaTypeText"),
            popUp("ZEMediaType", "zeMediaTypePopUpButton", "zeMediaTypeText"),
            checkBox("ZETraySwitch", "trySwitchButton"),
            checkBox("ZEManualFeed", "manualFeedButton"),
            checkBox("ZEMPTPageSizeCheck", "multiPurposeTrayButton"),
            checkBox("ZEPageSizeCheck", "otherTrayButton"),
            checkBox("ZECollate", "collateButton"),
            checkBox("ZERotateSort", "rotateSortButton"),
            checkBox("ZEEnvRotate", "pageRotateButton"),
            popUp("OutputBin", "outputBinPopUpButton", "outputBinText"),
            popUp("ZEFileOutput", "fileOutputPopUpButton", "fileOutputText"),
            // The hard disk is a property of the printer: no control, it only enables others.
            PPDOwnedOption{"ZEHDD", Kind::None, nullptr, nullptr},
        };
        return rows;
    }();
    return options;
}
