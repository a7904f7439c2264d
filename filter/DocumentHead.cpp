#include "filter/DocumentHead.h"

#include "filter/JobCancel.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::string_view kCopiesMark = "%RBINumCopies: ";
constexpr std::string_view kRequestBegin = "%RBIBeginNonPPDFeature: *NumCopies ";
constexpr std::string_view kRequestEnd = "%RBIEndNonPPDFeature";
// The print system's own way of asking for the copies, asking for one.
constexpr std::string_view kOneCopyRequest =
    "1/languagelevel where{pop languagelevel 2 ge}{false}ifelse\n"
    "{1 dict begin/NumCopies exch def currentdict end setpagedevice}\n"
    "{userdict/#copies 3 -1 roll put}ifelse\n";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

std::optional<int> wholeNumber(std::string_view text) {
    if (text.empty() || text.front() < '1' || text.front() > '9') {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

} // namespace

DocumentHead::DocumentHead(int fd) : fd_(fd) {
    std::size_t offset = 0;
    while (true) {
        std::size_t end = 0;
        if (!wholeLine(offset, end)) {
            if (bytes_.size() >= kReadLimit) {
                tooLong_ = true;
                return;
            }
            if (!readMore()) {
                // A document that ends within its header comments is read whole.
                headerRead_ = ended_;
                return;
            }
            continue;
        }
        if (end >= kReadLimit) {
            tooLong_ = true;
            return;
        }
        const std::string_view raw = std::string_view(bytes_).substr(offset, end - offset);
        const std::string_view line = withoutLineEnd(raw);
        // The header comments end at "%%EndComments" or at the first line that is no comment.
        if (line.empty() || line.front() != '%' || line == "%%EndComments") {
            headerEnd_ = end + 1;
            headerRead_ = true;
            return;
        }
        // The print system's PostScript filter writes its mark after the header comments it
        // keeps of the document, however many they are, and they may hold a mark of an earlier
        // print: the last one is its own.
        if (startsWith(raw, kCopiesMark)) {
            copiesMarked_ = wholeNumber(raw.substr(kCopiesMark.size()));
            markOffset_ = offset + kCopiesMark.size();
            markLength_ = raw.size() - kCopiesMark.size();
        }
        offset = end + 1;
    }
}

bool DocumentHead::readMore() {
    if (ended_ || readError_ != 0) {
        return false;
    }
    char buffer[kReadSize];
    while (true) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            bytes_.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0) {
            ended_ = true;
            return false;
        }
        if (errno == EINTR && !JobCancel::requested()) {
            continue;
        }
        if (errno != EINTR) {
            readError_ = errno;
        }
        return false;
    }
}

bool DocumentHead::wholeLine(std::size_t offset, std::size_t& end) const {
    if (offset >= bytes_.size()) {
        return false;
    }
    end = bytes_.find('\n', offset);
    return end != std::string::npos;
}

bool DocumentHead::askForOneCopy() {
    if (!copiesMarked_ || *copiesMarked_ < 2 || headerEnd_ == 0) {
        return false;
    }
    const std::string count = std::to_string(*copiesMarked_);
    const std::string begin = std::string(kRequestBegin) + count;
    // The request stands in the setup, after the header and ahead of every page; nothing
    // changes until its whole block is found.
    std::size_t offset = headerEnd_;
    std::optional<std::size_t> beginLine;
    std::size_t bodyStart = 0;
    while (true) {
        std::size_t end = 0;
        if (!wholeLine(offset, end)) {
            if (bytes_.size() >= kReadLimit || !readMore()) {
                return false;
            }
            continue;
        }
        const std::string_view raw = std::string_view(bytes_).substr(offset, end - offset);
        if (startsWith(raw, "%%EndSetup") || startsWith(raw, "%%Page:")) {
            return false;
        }
        if (!beginLine) {
            if (raw == begin) {
                beginLine = offset;
                bodyStart = end + 1;
            }
        } else if (raw == kRequestEnd) {
            // From the back, so the earlier places stay where they were found.
            bytes_.replace(bodyStart, offset - bodyStart, kOneCopyRequest);
            bytes_.replace(*beginLine + kRequestBegin.size(), count.size(), "1");
            bytes_.replace(markOffset_, markLength_, "1");
            return true;
        }
        offset = end + 1;
    }
}
