#include "client/pipeline/intake/R450PrinterReadFile.h"

#include "client/pipeline/intake/JobText.h"
#include "client/pipeline/intake/SpoolFile.h"
#include "client/state/AuthReply.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobSettings.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kClass = "R450PrinterReadFile";
constexpr std::size_t kChunkSize = 1 << 20;

void logParsed(const QString& message) {
    Logger::log(QStringLiteral("R450PrinterReadFile:: parseR450DriverElements: ") + message);
}

// End of the first window from the top (window k covers 5000*k up to 5000*(2k+1)) that holds a
// line ending at `lineEnd` whole.
std::int64_t endOfWindowHolding(std::int64_t lineEnd) {
    const std::int64_t w = R450PrinterReadFile::windowSize;
    std::int64_t k = 0;
    if (lineEnd > w) {
        k = (lineEnd - w + 2 * w - 1) / (2 * w);
    }
    return w * (2 * k + 1);
}

bool isBreak(char c) {
    return c == '\n' || c == '\r';
}

// The next occurrence of `needle` in [from, end), or null.
const char* findIn(const char* from, const char* end, std::string_view needle) {
    const std::string_view hay(from, static_cast<std::size_t>(end - from));
    const std::size_t at = hay.find(needle);
    return at == std::string_view::npos ? nullptr : from + at;
}

// Hands onLine(text, end offset) every line of data[0, size) that may hold a setting: one with a
// comment mark, "Page" or "JOB NAME" in it. Most lines of a document hold none, and the block is
// searched for these marks rather than looked at line by line. `skipping`: the block starts in
// the middle of a line that is passed over. Answers false once onLine asked to stop.
template <typename OnLine>
bool forEachCandidateLine(const char* data, std::size_t size, std::int64_t base, bool skipping,
                          OnLine&& onLine) {
    const char* p = data;
    const char* const end = data + size;
    if (skipping) {
        while (p < end && !isBreak(*p)) {
            ++p;
        }
    }
    const char* percent = nullptr;
    const char* page = nullptr;
    const char* jobName = nullptr;
    bool fresh = true;
    while (p < end) {
        if (fresh || (percent != nullptr && percent < p)) {
            percent = static_cast<const char*>(std::memchr(p, '%', end - p));
        }
        if (fresh || (page != nullptr && page < p)) {
            page = findIn(p, end, "Page");
        }
        if (fresh || (jobName != nullptr && jobName < p)) {
            jobName = findIn(p, end, "JOB NAME");
        }
        fresh = false;
        const char* mark = nullptr;
        for (const char* candidate : {percent, page, jobName}) {
            if (candidate != nullptr && (mark == nullptr || candidate < mark)) {
                mark = candidate;
            }
        }
        if (mark == nullptr) {
            return true;
        }
        const char* lineStart = mark;
        while (lineStart > p && !isBreak(lineStart[-1])) {
            --lineStart;
        }
        const char* lineEnd = mark;
        while (lineEnd < end && !isBreak(*lineEnd)) {
            ++lineEnd;
        }
        if (!onLine(std::string_view(lineStart, static_cast<std::size_t>(lineEnd - lineStart)),
                    base + (lineEnd - data))) {
            return false;
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    return true;
}

} // namespace

QString R450PrinterReadFile::scanKeyValue(const QString& key, const QString& separator,
                                          const QString& line) {
    return JobText::scanKeyValue(key, separator, line);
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
        if (!file.isOpen()) {
            trace.log(QStringLiteral("Unable to read file %1: %2").arg(path, file.errorText()));
        }
        length = file.size();
    }
    trace.log(QStringLiteral("lengthOfFile - %1").arg(length));

    const std::int64_t tailOffset = std::max<std::int64_t>(0, length - windowSize);
    parseFirstValue(path, tailOffset, length - tailOffset);

    if (scanState_ == QLatin1String("Top")) {
        trace.log(QStringLiteral("Read from top value"));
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
    const SpoolFile r450file(path);
    if (!r450file.isOpen() || length <= 0) {
        return;
    }
    r450file.adviseSequential();
    const auto onLine = [this](std::string_view line, std::int64_t lineEnd) {
        return parseLine(line, lineEnd);
    };

    // The window is read in large blocks; each block is handled up to its last line break and
    // the rest moves to the front of the buffer, so a line cut by a read is seen whole.
    std::vector<char> r450databuffer(static_cast<std::size_t>(
        std::min<std::int64_t>(length, static_cast<std::int64_t>(kChunkSize))));
    std::size_t have = 0;
    std::int64_t bufferOffset = offset;
    std::int64_t position = offset;
    const std::int64_t stop = offset + length;
    bool skipping = false;
    while (true) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(stop - position, r450databuffer.size() - have));
        std::int64_t got = 0;
        if (want > 0) {
            got = std::max<std::int64_t>(
                0, r450file.readAt(position, r450databuffer.data() + have, want));
            position += got;
            have += static_cast<std::size_t>(got);
        }
        const bool atEnd = position >= stop || (want > 0 && got == 0);
        std::size_t upTo = have;
        if (!atEnd) {
            std::size_t lastBreak = have;
            while (lastBreak > 0 && r450databuffer[lastBreak - 1] != '\n' &&
                   r450databuffer[lastBreak - 1] != '\r') {
                --lastBreak;
            }
            if (lastBreak == 0) {
                if (have == r450databuffer.size()) {
                    // A line longer than the buffer holds no setting; pass over it.
                    skipping = true;
                    bufferOffset += static_cast<std::int64_t>(have);
                    have = 0;
                }
                continue;
            }
            upTo = lastBreak;
        }
        if (!forEachCandidateLine(r450databuffer.data(), upTo, bufferOffset, skipping, onLine)) {
            return;
        }
        skipping = false;
        std::memmove(r450databuffer.data(), r450databuffer.data() + upTo, have - upTo);
        have -= upTo;
        bufferOffset += static_cast<std::int64_t>(upTo);
        if (atEnd) {
            return;
        }
        if (fromTop_ && windowEnd_ >= 0 && bufferOffset > windowEnd_) {
            return;
        }
    }
}

void R450PrinterReadFile::parseR450DriverElements(const QList<QByteArray>& lines) {
    ScopedTrace trace(kClass, "parseR450DriverElements");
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
    if (contains(line, "JOB NAME")) {
        const QString name =
            JobText::withoutQuotes(JobText::scanKeyValueText("JOB NAME", "=", line));
        settings.docName = name;
        logParsed(QStringLiteral("docNameR450 - %1").arg(name));
    } else if (contains(line, "MultiPage")) {
        multiPage_ = JobText::withoutQuotes(JobText::scanKeyValueText("MultiPage", "=", line));
    } else if (contains(line, "%%BeginFeature: *PageSize")) {
        settings.defPageSize = JobText::scanKeyValueText("PageSize", " ", line);
    } else if (contains(line, "%%BeginFeature: *Duplex")) {
        const QString value = JobText::scanKeyValueText("Duplex", " ", line);
        if (value == QLatin1String("None")) {
            settings.duplexMode = QStringLiteral("None");
        } else {
            settings.duplexType = value;
            settings.duplexMode = QStringLiteral("Duplex");
        }
    } else if (contains(line, "%RBINumCopies")) {
        settings.numCopies = JobText::scanKeyValueText("%RBINumCopies", " ", line);
    } else if (contains(line, "%%BeginFeature: *ZEControl")) {
        scanState_ = QStringLiteral("Complete");
        settings.cMode = JobText::scanKeyValueText("ZEControl", " ", line) == QLatin1String("Auto")
                             ? QStringLiteral("Color")
                             : QStringLiteral("BlackAndWhite");
        if (fromTop_ && windowEnd_ < 0) {
            windowEnd_ = endOfWindowHolding(lineEnd);
        }
    } else if (contains(line, "%%Pages:")) {
        const QString value = JobText::scanKeyValueText("Pages", ": ", line);
        // "(atend)" only says the count follows in the trailer; it is no page count.
        if (pagesLineCount_ == 0 && value != QLatin1String("(atend)")) {
            scanState_ = QStringLiteral("Top");
            settings.totalPages = value;
            fromTop_ = false;
            pagesLineCount_ = 1;
        }
    } else if (contains(line, "%%Page: (filler)")) {
        lastEmptyPage_ = JobText::integerValue(JobText::scanKeyValueText("(filler)", " ", line));
    } else if (contains(line, "/Pages")) {
        const QString value = JobText::scanKeyValueText("Pages", " ", line);
        pageValue_ = value.isEmpty() ? 0 : JobText::integerValue(value.left(1));
    }
    return true;
}

void R450PrinterReadFile::finishJob() {
    ScopedTrace trace(kClass, "finishJob");
    JobSettings& settings = JobSettings::shared();
    if (lastEmptyPage_ != 0 && pageValue_ + 1 > 0) {
        const std::int32_t total = JobText::integerValue(settings.totalPages.get());
        quotient_ = total / (pageValue_ + 1);
        settings.totalPages = QString::number(total - quotient_);
    }
    const std::int64_t pages =
        static_cast<std::int64_t>(JobText::integerValue(settings.totalPages.get())) *
        JobText::integerValue(settings.numCopies.get());
    settings.totalPages = QString::number(pages);

    DatabaseController().fileNameUpdate(
        AuthReply::shared().fileId.load(), CurrentJob::shared().currentUuid.get(),
        settings.docName.get(), settings.cMode.get(), settings.totalPages.get());
    trace.log(QStringLiteral("Read value completed"));
}
