/*
 * Implements the printing calls over print settings objects: the setters write keys under
 * job-option names, PMGetDuplex reads them back, and PMPrinterPrintWithFile turns every entry into
 * a libcups job option and submits the file. The queue's PPD is opened for each print only to tell
 * which keys are PPD options, whose boolean values jobOptionValue folds to lower case. Status
 * codes come from PrintSettings, with kPMPrinterError for connection and submission failures.
 */
#include "platform/printdialog/PrintingManager.h"

#include "platform/printdialog/CupsConnection.h"
#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PpdFile.h"
#include "platform/printdialog/PrintSettingsStore.h"

#include <QFileInfo>
#include <cups/cups.h>

std::unique_ptr<PrintSettings> PrintingManager::PMCreatePrintSettings() {
    PDE_TRACE("PrintingManager", "PMCreatePrintSettings");
    return std::make_unique<PrintSettingsStore>();
}

int PrintingManager::PMCopyPrintSettings(const PrintSettings& source, PrintSettings& destination) {
    PDE_TRACE("PrintingManager", "PMCopyPrintSettings");
    // Stops at the first entry the destination refuses, keeping the entries copied before it;
    // entries the destination already holds under other keys stay.
    for (const auto& [key, value] : source.entries()) {
        if (const int status = destination.setValue(key, value); status != PrintSettings::kNoErr) {
            return status;
        }
    }
    return PrintSettings::kNoErr;
}

int PrintingManager::PMSetCopies(PrintSettings& settings, int copies, bool) {
    PDE_TRACE("PrintingManager", "PMSetCopies");
    if (copies < 1) {
        return PrintSettings::kParamErr;
    }
    // Stored as decimal text, so 3 copies becomes "3".
    return settings.setValue(QLatin1String(kCopiesKey), QString::number(copies));
}

int PrintingManager::PMSetPageRange(PrintSettings& settings, int first, int last) {
    PDE_TRACE("PrintingManager", "PMSetPageRange");
    if (first < 1 || last < first) {
        return PrintSettings::kParamErr;
    }
    // First 2 and last 5 give "2-5"; a single page such as 4 to 4 gives "4-4".
    return settings.setValue(QLatin1String(kPageRangesKey),
                             QStringLiteral("%1-%2").arg(first).arg(last));
}

int PrintingManager::PMPrintSettingsSetJobName(PrintSettings& settings, const QString& name) {
    PDE_TRACE("PrintingManager", "PMPrintSettingsSetJobName");
    return settings.setValue(QLatin1String(kJobNameKey), name);
}

int PrintingManager::PMGetDuplex(const PrintSettings& settings, int* mode) {
    PDE_TRACE("PrintingManager", "PMGetDuplex");
    if (!mode) {
        return PrintSettings::kParamErr;
    }
    *mode = kPMDuplexNone;
    // The mode was set to none just above, so settings with neither key still answer kNoErr and
    // none.
    QString value;
    // Duplex wins whenever it has a value: Duplex "None" with sides "two-sided-long-edge" answers
    // none, because sides is read only when Duplex has no value.
    if (settings.getValue(QLatin1String(kDuplexKey), &value) == PrintSettings::kNoErr) {
        if (value == QLatin1String("DuplexNoTumble")) {
            *mode = kPMDuplexNoTumble;
        } else if (value == QLatin1String("DuplexTumble")) {
            *mode = kPMDuplexTumble;
        }
    } else if (settings.getValue(QLatin1String(kSidesKey), &value) == PrintSettings::kNoErr) {
        if (value == QLatin1String("two-sided-long-edge")) {
            *mode = kPMDuplexNoTumble;
        } else if (value == QLatin1String("two-sided-short-edge")) {
            *mode = kPMDuplexTumble;
        }
    }
    return PrintSettings::kNoErr;
}

int PrintingManager::PMPrinterPrintWithFile(const QueuePrinter& printer,
                                            const PrintSettings& settings,
                                            const PageFormat* pageFormat, const QString& mimeType,
                                            const QString& file, int* jobId, QString* error) {
    PDE_TRACE("PrintingManager", "PMPrinterPrintWithFile");
    QString ignored;
    // Every failure path writes its reason through why, which goes nowhere when the caller passed
    // no error string.
    QString& why = error ? *error : ignored;
    // Cleared first so that every failing return leaves the job id at 0.
    if (jobId) {
        *jobId = 0;
    }
    if (printer.printerId.isEmpty() || !QFileInfo(file).isFile()) {
        why = printer.printerId.isEmpty() ? QStringLiteral("no printer")
                                          : QStringLiteral("no file %1").arg(file);
        return PrintSettings::kParamErr;
    }
    auto connection = CupsConnection::connect(printer.server, &why);
    if (!connection) {
        return kPMPrinterError;
    }
    // The queue's PPD tells its choices from the other settings; a queue without one has none.
    QString noPpd;
    // A missing PPD is not an error: its reason lands in noPpd and is dropped, and jobOptionValue
    // then folds only the job-spool key.
    const std::unique_ptr<PpdFile> ppd =
        PpdFile::openFromQueue(*connection, printer.printerId, &noPpd);
    QList<QPair<QString, QString>> options;
    QString title = QFileInfo(file).fileName();
    bool hasPaper = false;
    for (const auto& [key, value] : settings.entries()) {
        // The job name replaces the file-name title and is not sent as an option.
        if (key == QLatin1String(kJobNameKey)) {
            title = value;
            continue;
        }
        hasPaper = hasPaper || key == QLatin1String("PageSize");
        options.append({key, jobOptionValue(key, value, ppd ? ppd->get() : nullptr)});
    }
    // Settings without PageSize and a page format naming "A4" add PageSize=A4; a PageSize in the
    // settings always wins over the page format.
    if (!hasPaper && pageFormat && !pageFormat->paperName.isEmpty()) {
        options.append({QStringLiteral("PageSize"), pageFormat->paperName});
    }
    if (!mimeType.isEmpty()) {
        // libcups sends this one as the document's format, not as a job attribute.
        options.append({QStringLiteral("document-format"), mimeType});
    }
    const int job = connection->printFile(printer.printerId, file, title, options, &why);
    // Any answer of 0 or below counts as failure, and why carries whatever printFile wrote into
    // it.
    if (job <= 0) {
        qWarning().noquote() << "PrintingManager:: PMPrinterPrintWithFile:" << why;
        return kPMPrinterError;
    }
    qInfo().noquote() << "PrintingManager:: PMPrinterPrintWithFile: job" << job << "on"
                      << printer.printerId;
    if (jobId) {
        *jobId = job;
    }
    return PrintSettings::kNoErr;
}

QString PrintingManager::jobOptionValue(const QString& key, const QString& value, ppd_file_t* ppd) {
    // A key is folded when it is the job-spool switch or an option the PPD defines; with no PPD
    // only the job-spool key qualifies.
    const bool folded =
        key == QLatin1String(kJobSpoolKey) || (ppd && ppdFindOption(ppd, key.toUtf8().constData()));
    if (!folded) {
        return value;
    }
    // Only the exact spellings "True" and "False" change: "TRUE" or "Yes" under a PPD option pass
    // unchanged, as does "False" under a key the PPD lacks.
    if (value == QLatin1String("True")) {
        return QStringLiteral("true");
    }
    if (value == QLatin1String("False")) {
        return QStringLiteral("false");
    }
    return value;
}
