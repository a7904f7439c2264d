#pragma once

#include "platform/printdialog/PageFormat.h"
#include "platform/printdialog/PrintSettings.h"
#include "platform/printdialog/QueuePrinter.h"

#include <QString>
#include <cups/ppd.h>
#include <memory>

// The printing calls the panels make on print settings and printers, over our print settings
// and libcups. Copies, page range and job name are print settings under the names the print
// system takes as job options ("copies", "page-ranges") or as the job's title ("job-name").
class PrintingManager {
public:
    static constexpr const char* kCopiesKey = "copies";
    static constexpr const char* kPageRangesKey = "page-ranges";
    static constexpr const char* kJobNameKey = "job-name";
    // The PPD option that carries the two-sided mode, and the IPP attribute that may stand for it.
    static constexpr const char* kDuplexKey = "Duplex";
    static constexpr const char* kSidesKey = "sides";

    // Two-sided modes as PMGetDuplex answers them.
    static constexpr int kPMDuplexNone = 1;
    static constexpr int kPMDuplexNoTumble = 2;
    static constexpr int kPMDuplexTumble = 3;

    // A new, empty print settings object.
    static std::unique_ptr<PrintSettings> PMCreatePrintSettings();
    // Every entry of the source into the destination.
    static int PMCopyPrintSettings(const PrintSettings& source, PrintSettings& destination);
    // kParamErr for fewer than one copy. A lock has no meaning here: nothing else changes them.
    static int PMSetCopies(PrintSettings& settings, int copies, bool lock);
    // The pages to print, first to last; kParamErr for a range that is empty or starts below 1.
    static int PMSetPageRange(PrintSettings& settings, int first, int last);
    static int PMPrintSettingsSetJobName(PrintSettings& settings, const QString& name);
    // The two-sided mode: long edge, short edge, or none for anything else or nothing set.
    static int PMGetDuplex(const PrintSettings& settings, int* mode);

    // Submits the file to the printer's queue with every print setting as a job option (the job
    // name as its title) and the given document type; the page format's paper goes with it when
    // the settings name none. kNoErr and the job id, or an error and the reason.
    static int PMPrinterPrintWithFile(const QueuePrinter& printer, const PrintSettings& settings,
                                      const PageFormat* pageFormat, const QString& mimeType,
                                      const QString& file, int* jobId = nullptr,
                                      QString* error = nullptr);

    // The job-spool switch of the printer-settings panel, a print setting the filter reads.
    static constexpr const char* kJobSpoolKey = "com.zepwork.print.Quality2.JobSpool";
    // A print setting or choice as a job option. A choice of the PPD (`ppd` may be null) and
    // the job-spool switch travel with "True" and "False" as "true" and "false", the spelling
    // in which the print system passes boolean values and the filter reads them; every other
    // value is what the user gave (a secure job's name "False" is the name to pick at the
    // printer).
    static QString jobOptionValue(const QString& key, const QString& value, ppd_file_t* ppd);

    static constexpr int kPMPrinterError = -9500;
};
