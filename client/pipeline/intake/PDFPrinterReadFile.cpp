/*
 * Turns the metadata file of the PDF queue into JobSettings values, one line at a time. readFile
 * reads the file in 64 KiB blocks through ByteLineSplitter and hands each line not flagged
 * overlong to parseLine. parseLine picks one branch by the first marker the line holds and passes
 * the printer settings text on to parsePrinterSettings, which walks its blank-separated words.
 * sawPpdLine_ is the only state kept between lines: it is cleared at the start of readFile and
 * decides whether the job's row is updated once the whole file has been read.
 */
#include "client/pipeline/intake/PDFPrinterReadFile.h"

#include "client/pipeline/intake/ByteLineSplitter.h"
#include "client/pipeline/intake/JobText.h"
#include "client/pipeline/intake/SpoolFile.h"
#include "client/state/AuthReply.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobSettings.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kClass = "PDFPrinterReadFile";
constexpr std::size_t kChunkSize = 64 * 1024;

// Each parsed value is logged with the member it was stored in, e.g. "...: cMode - Color".
void logParsed(const char* member, const QString& value) {
    Logger::log(QStringLiteral("PDFPrinterReadFile:: parsePdfDriverElements: %1 - %2")
                    .arg(QLatin1String(member), value));
}

// The part of a "key=value" word after its first "=", double quotes removed.
QString afterEquals(const QString& word) {
    // Example: `PageSize="A4"` gives A4. A word without '=' gives an empty string, so
    // readPaperOrDuplex sets the setting to empty rather than leaving it as it was.
    const qsizetype at = word.indexOf(QLatin1Char('='));
    return at < 0 ? QString() : JobText::withoutQuotes(word.mid(at + 1));
}

} // namespace

QString PDFPrinterReadFile::scanKeyValue(const QString& key, const QString& separator,
                                         const QString& line) {
    // Forwards to JobText unchanged; parseLine itself works on the byte view through
    // scanKeyValueText.
    return JobText::scanKeyValue(key, separator, line);
}

void PDFPrinterReadFile::readFile(const QString& path) {
    ScopedTrace trace(kClass, "PDFPrinterReadFile");
    // Cleared before anything is read, so a PPD line seen by an earlier call cannot cause a row
    // update for a file that has none or cannot be opened.
    sawPpdLine_ = false;
    const SpoolFile pdfDriverFile(path);
    if (!pdfDriverFile.isOpen()) {
        // An unopened file leaves JobSettings as it was and skips the row update.
        trace.log(
            QStringLiteral("Unable to read file %1: %2").arg(path, pdfDriverFile.errorText()));
        return;
    }
    std::string pdfDriverdatabuffer(kChunkSize, '\0');
    ByteLineSplitter splitter;
    // Lines the splitter flags as overlong are dropped unparsed; returning true lets the splitter
    // go on to the next line.
    const auto onLine = [this](const ByteLineSplitter::Line& line) {
        if (!line.overlong) {
            parseLine(line.text);
        }
        return true;
    };
    std::int64_t position = 0;
    while (true) {
        const std::int64_t got =
            pdfDriverFile.readAt(position, pdfDriverdatabuffer.data(), pdfDriverdatabuffer.size());
        // A failed read ends the method at once: settings parsed from earlier blocks stay in
        // JobSettings, but the row is not updated.
        if (got < 0) {
            trace.log(QStringLiteral("Unable to read file %1").arg(path));
            return;
        }
        if (got == 0) {
            break;
        }
        // Reads go on from the running offset, so each block follows the last one whatever size
        // readAt returned.
        position += got;
        splitter.feed(pdfDriverdatabuffer.data(), static_cast<std::size_t>(got), onLine);
    }
    splitter.finish(onLine);

    // The row is written only for a file that named its PPD, with the document name, colour mode
    // and page count held at this point.
    if (sawPpdLine_) {
        const JobSettings& settings = JobSettings::shared();
        DatabaseController().fileNameUpdate(
            AuthReply::shared().fileId.load(), CurrentJob::shared().currentUuid.get(),
            settings.docName.get(), settings.cMode.get(), settings.totalPages.get());
    }
}

// Parses already split lines the same way readFile does, but neither clears sawPpdLine_ nor
// updates the job's row.
void PDFPrinterReadFile::parsePdfDriverElements(const QList<QByteArray>& lines) {
    ScopedTrace trace(kClass, "parsePdfDriverElements");
    for (const QByteArray& line : lines) {
        parseLine(std::string_view(line.constData(), line.size()));
    }
}

// The branches are tried in order and a line feeds at most one of them, so a line holding both
// "number of pages" and "PPD" sets only the page count.
void PDFPrinterReadFile::parseLine(std::string_view line) {
    JobSettings& settings = JobSettings::shared();
    if (JobText::contains(line, "number of copies")) {
        const QString copies =
            JobText::withoutQuotes(JobText::scanKeyValueText("number of copies", ":", line));
        settings.numCopies = copies;
        logParsed("numCopies", copies);
    } else if (JobText::contains(line, "number of pages")) {
        const QString pages =
            JobText::withoutQuotes(JobText::scanKeyValueText("number of pages", ":", line));
        settings.totalPages = pages;
        logParsed("totalPages", pages);
    } else if (JobText::contains(line, "printer settings")) {
        parsePrinterSettings(
            JobText::withoutQuotes(JobText::scanKeyValueText("printer settings", ":", line)));
    } else if (JobText::contains(line, "PPD")) {
        const QString ppdPath = JobText::scanKeyValueText("PPD", "=", line);
        // Only the last path segment is looked at: `/x/y/ABC_COL_SIM.ppd` gives ABC_COL_SIM.ppd,
        // so duplexMode None and cMode Color. A value without '/' is used whole.
        const QString ppdName = ppdPath.split(QLatin1Char('/')).constLast();
        const QString duplex = ppdName.contains(QLatin1String("SIM")) ? QStringLiteral("None")
                                                                      : QStringLiteral("Duplex");
        const QString colour = ppdName.contains(QLatin1String("COL"))
                                   ? QStringLiteral("Color")
                                   : QStringLiteral("BlackAndWhite");
        settings.duplexMode = duplex;
        settings.cMode = colour;
        logParsed("duplexMode", duplex);
        logParsed("cMode", colour);
        sawPpdLine_ = true;
    }
}

// The text is split at single blanks. Until the job name key appears, each word is checked for
// PageSize or Duplex. The key's word starts the name, and the words after it are added to the name
// until one holding '=' ends it.
void PDFPrinterReadFile::parsePrinterSettings(const QString& text) {
    JobSettings& settings = JobSettings::shared();
    const QString jobNameKey = QStringLiteral("com.apple.print.JobInfo.PMJobName");
    enum class NameScan { Initial, Progress, Completed };
    NameScan state = NameScan::Initial;

    const auto readPaperOrDuplex = [&settings](const QString& word) {
        if (word.contains(QLatin1String("PageSize"))) {
            const QString size = afterEquals(word);
            settings.defPageSize = size;
            logParsed("defPageSize", size);
        } else if (word.contains(QLatin1String("Duplex"))) {
            const QString type = afterEquals(word);
            settings.duplexType = type;
            logParsed("duplexType", type);
        }
    };

    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (!word.contains(jobNameKey) && state != NameScan::Progress) {
            readPaperOrDuplex(word);
            continue;
        }
        if (state == NameScan::Initial) {
            settings.docName = afterEquals(word);
            state = NameScan::Progress;
            continue;
        }
        // The name went on over backslash-escaped blanks; rebuild it with plain ones.
        QString name = settings.docName.get();
        const qsizetype backslash = name.indexOf(QLatin1Char('\\'));
        if (backslash >= 0) {
            name.truncate(backslash);
        }
        if (JobText::withoutQuotes(word).contains(QLatin1Char('='))) {
            settings.docName = name;
            state = NameScan::Completed;
            // The word that ends the name is a setting of its own.
            if (!word.contains(jobNameKey)) {
                readPaperOrDuplex(word);
            }
        } else {
            settings.docName = name + QLatin1Char(' ') + word;
        }
    }
    // Logged once after all words, with the name as it stands even if no word ended it.
    logParsed("docName", settings.docName.get());
}
