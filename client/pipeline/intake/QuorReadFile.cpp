/*
 * Pulls the print settings of a PCL-queue job out of its PJL lines. visitedLines splits the bytes
 * after the universal exit language sequence into lines with ByteLineSplitter until the head is
 * full. It then reads the file backwards in growing blocks to find where the tail starts and
 * splits that region too. readPrintJobDetailsPCL records in file tracking whether any line was
 * found and passes every line to parseLine, which sets JobSettings fields from key=value pairs. It
 * then writes the document name, colour mode and page count to the job's row.
 */
#include "client/pipeline/intake/QuorReadFile.h"

#include "client/pipeline/intake/ByteLineSplitter.h"
#include "client/pipeline/intake/JobText.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/pipeline/intake/SpoolFile.h"
#include "client/state/AuthReply.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobSettings.h"
#include "client/store/DatabaseController.h"
#include "client/store/TrackingRecorder.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr const char* kClass = "QuorReadFile";
constexpr std::size_t kChunkSize = 64 * 1024;
// The tail is read backwards until it holds its 99 lines; binary data without line breaks
// could make that region large, so it is bounded.
constexpr std::int64_t kTailLimit = 8 * 1024 * 1024;

void logParsed(const QString& message) {
    Logger::log(QStringLiteral("QuorReadFile:: readPrintJobDetailsPCL: ") + message);
}

// Number of line breaks ("\n", "\r" or "\r\n") in `bytes`, counted from the end, and the
// offset just past the `wanted`-th one from the end (0 when there are fewer).
std::pair<int, std::size_t> breaksFromEnd(std::string_view bytes, int wanted) {
    // Example: for `a\r\nb\nc` with wanted 1 the answer is {1, 5}, the offset of c; with wanted 2
    // it is {2, 3}, the offset of b, since \r\n counts as one break.
    int count = 0;
    std::size_t i = bytes.size();
    while (i > 0) {
        const char c = bytes[i - 1];
        if (c == '\n' || c == '\r') {
            const std::size_t after = i;
            // A \n right after \r is stepped over together with it, so the pair is counted once.
            if (c == '\n' && i >= 2 && bytes[i - 2] == '\r') {
                --i;
            }
            --i;
            if (++count == wanted) {
                return {count, after};
            }
        } else {
            --i;
        }
    }
    return {count, 0};
}

} // namespace

std::vector<std::string> QuorReadFile::visitedLines(const QString& path) {
    std::vector<std::string> visited;
    const SpoolFile file(path);
    const std::int64_t size = file.size();
    const std::int64_t first = PrinterDeterminationController::uelLength;
    // A file no longer than the 9-byte sequence has nothing to read.
    if (!file.isOpen() || size <= first) {
        return visited;
    }

    // The head: the first 101 lines after the universal exit language sequence.
    ByteLineSplitter head(first);
    const auto keepHead = [&visited](const ByteLineSplitter::Line& line) {
        // An overlong line is stored as an empty string so it still counts toward the 101.
        visited.emplace_back(line.overlong ? std::string_view() : line.text);
        // Returning false at the 101st line makes feed answer false, which ends the reads.
        return static_cast<int>(visited.size()) < headLines;
    };
    std::string chunk(kChunkSize, '\0');
    std::int64_t position = first;
    bool headFull = false;
    while (position < size) {
        const std::int64_t got = file.readAt(position, chunk.data(), chunk.size());
        // A failed or empty read before the end discards everything read so far, so the caller
        // sees the job as unreadable.
        if (got <= 0) {
            return {};
        }
        position += got;
        if (!head.feed(chunk.data(), static_cast<std::size_t>(got), keepHead)) {
            headFull = true;
            break;
        }
    }
    // Reaching the end before 101 lines means the whole file was read, and the tail search is not
    // needed.
    if (!headFull) {
        head.finish(keepHead);
        return visited;
    }
    std::int64_t restStart = head.nextLineStart();
    // If the 101st line ended on a \r at the edge of a block, a \n right after it is part of the
    // same break; without this step the rest would begin with an empty line.
    if (head.pendingCarriageReturn() && restStart < size) {
        char next = 0;
        if (file.readAt(restStart, &next, 1) == 1 && next == '\n') {
            ++restStart;
        }
    }

    // The tail: read backwards from the end until the rest holds 99 whole lines.
    std::string tail;
    std::int64_t tailStart = size;
    std::size_t cut = 0;
    // Each pass reads twice as far back as the last, from 64 KiB upward. After seven passes 127 ×
    // 64 KiB, just under 8 MiB, is held, so when the rest is that large the eighth pass, ending
    // near 16 MiB, trips the limit.
    std::int64_t step = static_cast<std::int64_t>(kChunkSize);
    while (tailStart > restStart) {
        // The read never goes before restStart, so no head line is read twice.
        const std::int64_t from = std::max(restStart, tailStart - step);
        std::string block(static_cast<std::size_t>(tailStart - from), '\0');
        if (file.readAt(from, block.data(), block.size()) !=
            static_cast<std::int64_t>(block.size())) {
            return {};
        }
        tail.insert(0, block);
        tailStart = from;
        const auto [found, after] = breaksFromEnd(tail, tailLines);
        // With 99 breaks found, cut points just past the oldest of them, and the bytes after it
        // are what the splitter gets.
        if (found == tailLines) {
            cut = after;
            break;
        }
        if (size - tailStart >= kTailLimit) {
            // The first line of the region may be cut; leave it out.
            cut = breaksFromEnd(tail, found).second;
            break;
        }
        step *= 2;
    }
    // The splitter starts at the file offset of the cut, in the same offsets the head splitter
    // used.
    ByteLineSplitter rest(tailStart + static_cast<std::int64_t>(cut));
    const auto keepTail = [&visited](const ByteLineSplitter::Line& line) {
        visited.emplace_back(line.overlong ? std::string_view() : line.text);
        return true;
    };
    rest.feed(tail.data() + cut, tail.size() - cut, keepTail);
    rest.finish(keepTail);
    return visited;
}

void QuorReadFile::readPrintJobDetailsPCL(const QString& path) {
    ScopedTrace trace(kClass, "readPrintJobDetailsPCL");
    const std::vector<std::string> lines = visitedLines(path);
    // An empty list is recorded as a failed read, but parsing and the row update still run, so the
    // row gets whatever JobSettings already holds from before this call.
    if (lines.empty()) {
        TrackingRecorder::create()->insertFileTrackingEntry(
            AuthReply::shared().fileId.load(), QStringLiteral("FAILED"),
            QStringLiteral("PS_FILE_READ_FAILED"), CurrentJob::shared().currentUuid.get(),
            QStringLiteral("40"));
    } else {
        TrackingRecorder::create()->insertFileTrackingEntry(
            AuthReply::shared().fileId.load(), QStringLiteral("PROCESSING"),
            QStringLiteral("PS_FILE_CAN_READ"), CurrentJob::shared().currentUuid.get(),
            QStringLiteral("40"));
    }
    for (const std::string& line : lines) {
        parseLine(line);
    }
    const JobSettings& settings = JobSettings::shared();
    DatabaseController().fileNameUpdate(
        AuthReply::shared().fileId.load(), CurrentJob::shared().currentUuid.get(),
        settings.docName.get(), settings.cMode.get(), settings.totalPages.get());
}

void QuorReadFile::parseLine(const std::string& bytes) {
    const std::string_view line(bytes);
    // Key and value are split at the first '=' and trimmed; a line without '=' keeps all of it as
    // the key and gets an empty value.
    const std::size_t eq = line.find('=');
    const std::string_view key = JobText::trimBlanks(line.substr(0, eq));
    const std::string_view value = eq == std::string_view::npos
                                       ? std::string_view()
                                       : JobText::trimBlanks(line.substr(eq + 1));
    JobSettings& settings = JobSettings::shared();

    if (key == "@PJL COMMENT PREPRINTINFO : PAPERSIZE") {
        // Only codes 1 and 5 are mapped; any other value leaves defPageSize unchanged.
        if (value == "1") {
            settings.defPageSize = QStringLiteral("Letter");
        } else if (value == "5") {
            settings.defPageSize = QStringLiteral("Legal");
        }
    } else if (key == "@PJL SET RENDERMODE") {
        const QString mode =
            value == "COLOR" ? QStringLiteral("Color") : QStringLiteral("BlackAndWhite");
        settings.cMode = mode;
        logParsed(QStringLiteral("colorR330 - %1").arg(mode));
    } else if (key == "@PJL JOB NAME") {
        // Only a quoted name is taken. Example: `@PJL JOB NAME = "Q3 plan"` gives the key `@PJL
        // JOB NAME` and docName Q3 plan. An unquoted value leaves docName as it was, and a lone
        // quote sets it to an empty string.
        if (!value.empty() && value.front() == '"' && value.back() == '"') {
            const std::string_view inner =
                value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string_view();
            const QString name = JobText::decode(inner);
            settings.docName = name;
            logParsed(QStringLiteral("docNameR330 - %1").arg(name));
        }
    } else if (key == "@PJL SET DUPLEX") {
        // Only the exact value OFF means simplex; any other value, an empty one too, gives Duplex.
        const QString mode = value == "OFF" ? QStringLiteral("None") : QStringLiteral("Duplex");
        settings.duplexMode = mode;
        logParsed(QStringLiteral("duplexR330 - %1").arg(mode));
    } else if (JobText::contains(key, "@PJL COMMENT PREPRINTINFO : PRINTPAGES")) {
        const QString pages = JobText::decode(value);
        settings.totalPages = pages;
        logParsed(QStringLiteral("totalPagesR330 - %1").arg(pages));
    } else if (JobText::contains(key, "@PJL SET COPIES")) {
        const QString copies = JobText::decode(value);
        settings.numCopies = copies;
        logParsed(QStringLiteral("copiesR330 - %1").arg(copies));
    } else if (JobText::contains(key, "@PJL SET QTY")) {
        const QString quantity = JobText::decode(value);
        logParsed(QStringLiteral("quantitiesR330 - %1").arg(quantity));
        // Later steps divide by the quantity: only a positive count replaces it.
        if (JobText::integerValue(quantity) > 0) {
            settings.quantity = quantity;
        } else {
            logParsed(QStringLiteral("quantity %1 is not a positive count; keeping %2")
                          .arg(quantity, settings.quantity.get()));
        }
    }
}
