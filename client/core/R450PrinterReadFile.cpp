/*
 * Reads a PostScript spool file for its job settings and records them for the current job.
 * readFile clears the member state and parses the last windowSize bytes first. It then reads from
 * the top only when that tail pass leaves scanState_ at "Top", which is set when a "%%Pages:"
 * count is found. parseLine fills JobSettings::shared() and the members. finishJob then derives
 * the page total and writes the row to the store. parseR450DriverElements sends in-memory lines
 * through the same parseLine.
 */
#include "client/core/R450PrinterReadFile.h"

#include "client/core/ByteLineSplitter.h"
#include "client/core/DatabaseController.h"
#include "client/core/JobText.h"
#include "client/core/SpoolFile.h"
#include "client/core/state/AuthReply.h"
#include "client/core/state/CurrentJob.h"
#include "client/core/state/JobSettings.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kClass = "R450PrinterReadFile";
constexpr std::size_t kChunkSize = 1 << 20;

void logParsed(const QString& message) {
    Logger::log(QStringLiteral("R450PrinterReadFile:: parseR450DriverElements: ") + message);
}

QString valueText(std::string_view key, std::string_view separator, std::string_view line) {
    return JobText::decode(JobText::scanKeyValueBytes(key, separator, line));
}

// End of the first window from the top (window k covers 5000*k up to 5000*(2k+1)) that holds a
// line ending at `lineEnd` whole.
std::int64_t endOfWindowHolding(std::int64_t lineEnd) {
    // Gives the smallest odd multiple of w not below lineEnd. With w = 5000 and lineEnd 16000, k =
    // (11000 + 9999) / 10000 = 2, so the end is 25000; any lineEnd up to w gives w.
    const std::int64_t w = R450PrinterReadFile::windowSize;
    std::int64_t k = 0;
    if (lineEnd > w) {
        k = (lineEnd - w + 2 * w - 1) / (2 * w);
    }
    return w * (2 * k + 1);
}

} // namespace

// Converts the QString arguments to UTF-8 byte arrays that outlive the views passed to valueText.
QString R450PrinterReadFile::scanKeyValue(const QString& key, const QString& separator,
                                          const QString& line) {
    const QByteArray k = key.toUtf8();
    const QByteArray s = separator.toUtf8();
    const QByteArray l = line.toUtf8();
    return valueText(std::string_view(k.constData(), k.size()),
                     std::string_view(s.constData(), s.size()),
                     std::string_view(l.constData(), l.size()));
}

void R450PrinterReadFile::readFile(const QString& path) {
    ScopedTrace trace(kClass, "R450PrinterReadFile");
    pagesLineCount_ = 0;
    lastEmptyPage_ = 0;
    pageValue_ = 0;
    quotient_ = 0;
    fromTop_ = false;
    windowEnd_ = -1;
    scanState_.clear();
    multiPage_.clear();
    path_ = path;

    std::int64_t length = 0;
    {
        const SpoolFile file(path);
        // A file that cannot be opened is only logged here, and its size is still taken.
        if (!file.isOpen()) {
            trace.log(QStringLiteral("Unable to read file %1: %2").arg(path, file.errorText()));
        }
        length = file.size();
    }
    trace.log(QStringLiteral("lengthOfFile - %1").arg(length));

    // A file no longer than windowSize is read whole in this one pass; for example, a length of
    // 3000 gives offset 0 and length 3000.
    const std::int64_t tailOffset = std::max<std::int64_t>(0, length - windowSize);
    parseFirstValue(path, tailOffset, length - tailOffset);

    if (scanState_ == QLatin1String("Top")) {
        trace.log(QStringLiteral("Read from top value"));
        // fromTop_ is set before the second pass, so parseLine can stop it at the window end once
        // ZEControl has been seen.
        fromTop_ = true;
        parseFirstValue(path, 0, length);
        // Reaching the end of the file without a colour block ends the reading too.
        scanState_ = QStringLiteral("Complete");
    }
    finishJob();
}

void R450PrinterReadFile::parseFirstValue(const QString& path, std::int64_t offset,
                                          std::int64_t length) {
    ScopedTrace trace(kClass, "parseFirstValue");
    const SpoolFile file(path);
    // A file that cannot be opened, or a range of zero length, parses nothing and leaves the state
    // unchanged.
    if (!file.isOpen() || length <= 0) {
        return;
    }
    file.adviseSequential();
    // The buffer is the range's length, capped at kChunkSize (1 MiB).
    std::vector<char> buffer(static_cast<std::size_t>(
        std::min<std::int64_t>(length, static_cast<std::int64_t>(kChunkSize))));
    // The splitter starts at the range offset, so line ends are file positions that can be
    // compared with windowEnd_.
    ByteLineSplitter splitter(offset);
    const auto onLine = [this](const ByteLineSplitter::Line& line) {
        return parseLine(line.text, line.end);
    };
    std::int64_t position = offset;
    const std::int64_t stop = offset + length;
    while (position < stop) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(stop - position, buffer.size()));
        const std::int64_t got = file.readAt(position, buffer.data(), want);
        // A failed or empty read ends the loop, and finish still parses the bytes held so far.
        if (got <= 0) {
            break;
        }
        position += got;
        if (!splitter.feed(buffer.data(), static_cast<std::size_t>(got), onLine)) {
            // parseLine returned false, so reading stops without finish, and no trailing partial
            // line is parsed.
            return;
        }
    }
    splitter.finish(onLine);
}

void R450PrinterReadFile::parseR450DriverElements(const QList<QByteArray>& lines) {
    ScopedTrace trace(kClass, "parseR450DriverElements");
    // Line ends are counted from the start of the list: each line's size, plus one for its
    // separator after it. For example, "ab" and "c" end at 2 and 4.
    std::int64_t end = 0;
    for (const QByteArray& line : lines) {
        end += line.size();
        if (!parseLine(std::string_view(line.constData(), line.size()), end)) {
            return;
        }
        end += 1;
    }
}

bool R450PrinterReadFile::parseLine(std::string_view line, std::int64_t lineEnd) {
    // In the top pass, a line ending past the window fixed at ZEControl stops the read.
    if (fromTop_ && windowEnd_ >= 0 && lineEnd > windowEnd_) {
        return false;
    }
    // Every line the reader takes holds a comment mark, "Page" or "JOB NAME"; most lines of a
    // document hold none of them and are passed over after these quick looks.
    if (line.find('%') == std::string_view::npos && line.find("Page") == std::string_view::npos &&
        line.find("JOB NAME") == std::string_view::npos) {
        return true;
    }
    JobSettings& settings = JobSettings::shared();
    const auto contains = &JobText::contains;
    // The branches are tried in this order, so a line matching several keys is taken by the first
    // one.
    if (contains(line, "JOB NAME")) {
        const QString name = JobText::withoutQuotes(valueText("JOB NAME", "=", line));
        settings.docName = name;
        logParsed(QStringLiteral("docNameR450 - %1").arg(name));
    } else if (contains(line, "MultiPage")) {
        multiPage_ = JobText::withoutQuotes(valueText("MultiPage", "=", line));
    } else if (contains(line, "%%BeginFeature: *PageSize")) {
        settings.defPageSize = valueText("PageSize", " ", line);
    } else if (contains(line, "%%BeginFeature: *Duplex")) {
        const QString value = valueText("Duplex", " ", line);
        if (value == QLatin1String("None")) {
            settings.duplexMode = QStringLiteral("None");
        } else {
            settings.duplexType = value;
            settings.duplexMode = QStringLiteral("Duplex");
        }
    } else if (contains(line, "%RBINumCopies")) {
        settings.numCopies = valueText("%RBINumCopies", " ", line);
    } else if (contains(line, "%%BeginFeature: *ZEControl")) {
        scanState_ = QStringLiteral("Complete");
        settings.cMode = valueText("ZEControl", " ", line) == QLatin1String("Auto")
                             ? QStringLiteral("Color")
                             : QStringLiteral("BlackAndWhite");
        // The window end is fixed only once, at the first ZEControl line of the top pass.
        if (fromTop_ && windowEnd_ < 0) {
            windowEnd_ = endOfWindowHolding(lineEnd);
        }
    } else if (contains(line, "%%Pages:")) {
        const QString value = valueText("Pages", ": ", line);
        // "(atend)" only says the count follows in the trailer; it is no page count.
        if (pagesLineCount_ == 0 && value != QLatin1String("(atend)")) {
            scanState_ = QStringLiteral("Top");
            settings.totalPages = value;
            fromTop_ = false;
            pagesLineCount_ = 1;
        }
    } else if (contains(line, "%%Page: (filler)")) {
        lastEmptyPage_ = JobText::integerValue(valueText("(filler)", " ", line));
    } else if (contains(line, "/Pages")) {
        const QString value = valueText("Pages", " ", line);
        // Only the value's first character is passed to integerValue.
        pageValue_ = value.isEmpty() ? 0 : JobText::integerValue(value.left(1));
    }
    return true;
}

void R450PrinterReadFile::finishJob() {
    ScopedTrace trace(kClass, "finishJob");
    JobSettings& settings = JobSettings::shared();
    // The pageValue_ + 1 > 0 check keeps the divisor positive. Example: a total of 10 and a
    // pageValue_ of 1 give a quotient of 5, which leaves 5 pages.
    if (lastEmptyPage_ != 0 && pageValue_ + 1 > 0) {
        const std::int32_t total = JobText::integerValue(settings.totalPages.get());
        quotient_ = total / (pageValue_ + 1);
        settings.totalPages = QString::number(total - quotient_);
    }
    // The product is taken in 64 bits; 5 pages with 2 copies store "10".
    const std::int64_t pages =
        static_cast<std::int64_t>(JobText::integerValue(settings.totalPages.get())) *
        JobText::integerValue(settings.numCopies.get());
    settings.totalPages = QString::number(pages);

    // The row is keyed by the fileId of the last authorisation and the current job's uuid.
    DatabaseController().fileNameUpdate(
        AuthReply::shared().fileId.load(), CurrentJob::shared().currentUuid.get(),
        settings.docName.get(), settings.cMode.get(), settings.totalPages.get());
    trace.log(QStringLiteral("Read value completed"));
}
