/*
 * Classifies a spooled job and hands it to the reader for its queue. determinePrinter clears
 * JobSettings, checks that the file opens and records that in file tracking. It sends a file by
 * the metadata suffix of its name to the PDF path and other files to readPrinterJobDetails. That
 * method reads one block after the universal exit language sequence, logs its printable lines with
 * the password hidden, and chooses the PCL or PostScript reader from whole language lines. Each
 * path sets the printer type, driver and default page size in the shared JobSettings before its
 * reader runs.
 */
#include "client/pipeline/intake/PrinterDeterminationController.h"

#include "client/pipeline/intake/ByteLineSplitter.h"
#include "client/pipeline/intake/JobText.h"
#include "client/pipeline/intake/PDFPrinterReadFile.h"
#include "client/pipeline/intake/QuorReadFile.h"
#include "client/pipeline/intake/R450PrinterReadFile.h"
#include "client/pipeline/intake/SpoolFile.h"
#include "client/state/AuthReply.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobSettings.h"
#include "client/store/TrackingRecorder.h"
#include "platform/foundation/ScopedTrace.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include <string_view>
#include <vector>

namespace {

constexpr const char* kClass = "PrinterDeterminationController";
constexpr const char* kPdfMetadataSuffix = ".pdf.ps.metadata";

// Reads the file id and job UUID at call time, so the entry belongs to whatever job those shared
// objects hold then.
void recordStep(const QString& state, const QString& status) {
    TrackingRecorder::create()->insertFileTrackingEntry(
        AuthReply::shared().fileId.load(), state, status, CurrentJob::shared().currentUuid.get(),
        QStringLiteral("40"));
}

// The header lines for the log, with the secure-print PIN and the account password left out.
// A quoted value runs to its closing quote or, in a line cut at the end of the block read, to
// the end of the line: a password holding blanks is masked whole either way.
QString loggableLines(const std::vector<std::string>& lines) {
    static const QRegularExpression password(QStringLiteral("(PASSWORD=)(\"[^\"]*(?:\"|$)|\\S*)"));
    QStringList shown;
    for (const std::string& bytes : lines) {
        // A line with any byte outside printable ASCII, a tab included, is left out whole rather
        // than escaped.
        const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 0x20 && u < 0x7f;
        });
        if (!printable) {
            continue;
        }
        QString line = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        // Example: `@PJL SET PASSWORD="a b" X=1` becomes `@PJL SET PASSWORD=**** X=1`; an unquoted
        // value is masked up to the next blank.
        line.replace(password, QStringLiteral("\\1****"));
        shown << line;
    }
    // With no lines kept, the result holds a single empty quoted entry.
    return QStringLiteral("(\n    \"") + shown.join(QStringLiteral("\",\n    \"")) +
           QStringLiteral("\"\n)");
}

} // namespace

PrinterDeterminationController& PrinterDeterminationController::sharedInstanceBackground() {
    // C++ runs this initialisation once, even when the first calls come from several threads at
    // the same time.
    static PrinterDeterminationController instance;
    return instance;
}

bool PrinterDeterminationController::determinePrinter(const QString& path) {
    ScopedTrace trace(kClass, "determinePrinter");
    // Nothing of the previous job may stay behind when this one cannot be read or classified.
    JobSettings::shared().reset();

    // This open only checks that the path can be read; each reader opens the file again itself.
    const SpoolFile printerValidationfile(path);
    if (!printerValidationfile.isOpen()) {
        recordStep(QStringLiteral("FAILED"), QStringLiteral("PS_FILE_PATH_INVALID"));
        trace.log(QStringLiteral("Unable to read file ."));
        return false;
    }
    recordStep(QStringLiteral("PROCESSING"), QStringLiteral("PS_FILE_PATH_VALID"));
    // The file name alone decides the PDF path; the content is not looked at.
    if (path.endsWith(QLatin1String(kPdfMetadataSuffix))) {
        pdfPrinterMethod(path);
    } else {
        readPrinterJobDetails(path);
    }
    return true;
}

void PrinterDeterminationController::readPrinterJobDetails(const QString& path) {
    ScopedTrace trace(kClass, "readPrinterJobDetails");
    std::vector<std::string> lines;
    {
        const SpoolFile file(path);
        // Only the first 4000 bytes after the 9-byte sequence are read, starting at offset 9, and
        // the splitter is given that offset as its start. A language line beyond the block is not
        // seen, and a short or failed read leaves fewer or no lines.
        std::string printerValidationdatabuffer(classificationBlock, '\0');
        const std::int64_t got =
            file.readAt(uelLength, printerValidationdatabuffer.data(), classificationBlock);
        if (got > 0) {
            ByteLineSplitter splitter(uelLength);
            const auto keep = [&lines](const ByteLineSplitter::Line& line) {
                lines.emplace_back(line.text);
                return true;
            };
            splitter.feed(printerValidationdatabuffer.data(), static_cast<std::size_t>(got), keep);
            splitter.finish(keep);
        }
    }
    trace.log(QStringLiteral("PSArray value - %1").arg(loggableLines(lines)));

    // A line must equal the wanted text byte for byte: a trailing blank or a change of case keeps
    // it from matching.
    const auto has = [&lines](std::string_view wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    JobSettings& settings = JobSettings::shared();
    // PCL is tried first, so a header holding both language lines is read as R330.
    if (has("@PJL ENTER LANGUAGE=PCL")) {
        settings.printerType = QStringLiteral("R330");
        settings.driverName = QStringLiteral("ZEPPCLV5");
        settings.defPageSize = QStringLiteral("LETTER");
        trace.log(QStringLiteral("R330 driver is selected"));
        QuorReadFile().readPrintJobDetailsPCL(path);
    } else if (has("@PJL ENTER LANGUAGE=POSTSCRIPT") && has("%!PS-Adobe-3.0")) {
        settings.printerType = QStringLiteral("R450");
        settings.driverName = QStringLiteral("ZEPPS3");
        settings.defPageSize = QStringLiteral("");
        trace.log(QStringLiteral("R450 driver is selected"));
        R450PrinterReadFile().readFile(path);
    } else {
        trace.log(QStringLiteral("No known printer language in the job header"));
    }
}

void PrinterDeterminationController::pdfPrinterMethod(const QString& path) {
    ScopedTrace trace(kClass, "pdfPrinterMethod");
    trace.log(QStringLiteral("pdf printer filepath - %1").arg(path));
    JobSettings& settings = JobSettings::shared();
    // These are set before the reader runs, so the metadata's PageSize and Duplex words, when
    // present, replace the empty values set here.
    settings.printerType = QStringLiteral("PDF");
    settings.driverName = QStringLiteral("ZEDAZIRU1");
    settings.defPageSize = QStringLiteral("");
    settings.duplexType = QStringLiteral("");
    PDFPrinterReadFile().readFile(path);
}
