#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Cuts a byte stream into lines at "\n", "\r" and "\r\n" without decoding it, so the text
// lines of a job are found whatever bytes (binary raster, other encodings) lie around them.
// Bytes arrive in chunks; a line cut by a chunk boundary is joined before it is handed on.
// Like splitting a text at its line breaks, n breaks give n + 1 lines (the last may be empty).
//
// A line longer than the cap is still counted and handed on with `overlong` set and only its
// first `maxLineLength` bytes: no settings line is that long, and memory stays bounded on
// binary data without line breaks.
class ByteLineSplitter {
public:
    struct Line {
        std::string_view text;
        std::int64_t start = 0; // offset of the first byte of the line
        std::int64_t end = 0;   // offset just past its last byte (the break not included)
        bool overlong = false;
    };

    static constexpr std::size_t defaultMaxLineLength = 64 * 1024;

    explicit ByteLineSplitter(std::int64_t startOffset = 0,
                              std::size_t maxLineLength = defaultMaxLineLength)
        : offset_(startOffset), lineStart_(startOffset), maxLineLength_(maxLineLength) {}

    // Hands every line completed by `data` to onLine(const Line&), which answers whether to go
    // on. Returns false once onLine asked to stop; nothing more is handed on after that.
    template <typename OnLine> bool feed(const char* data, std::size_t size, OnLine&& onLine) {
        if (stopped_) {
            return false;
        }
        const char* p = data;
        const char* const end = data + size;
        if (pendingCr_ && p < end) {
            pendingCr_ = false;
            if (*p == '\n') {
                ++p;
                ++offset_;
                lineStart_ = offset_;
            }
        }
        const char* nextLf = nullptr;
        const char* nextCr = nullptr;
        bool lfSearched = false;
        bool crSearched = false;
        while (p < end) {
            if (!lfSearched || (nextLf != nullptr && nextLf < p)) {
                nextLf = static_cast<const char*>(std::memchr(p, '\n', end - p));
                lfSearched = true;
            }
            if (!crSearched || (nextCr != nullptr && nextCr < p)) {
                nextCr = static_cast<const char*>(std::memchr(p, '\r', end - p));
                crSearched = true;
            }
            const char* brk = nextLf;
            if (nextCr != nullptr && (brk == nullptr || nextCr < brk)) {
                brk = nextCr;
            }
            if (brk == nullptr) {
                append(p, end - p);
                offset_ += end - p;
                return true;
            }
            Line line;
            line.start = lineStart_;
            line.end = offset_ + (brk - p);
            if (carry_.empty() && !carryOverlong_) {
                const std::size_t length = static_cast<std::size_t>(brk - p);
                line.overlong = length > maxLineLength_;
                line.text = std::string_view(p, line.overlong ? maxLineLength_ : length);
            } else {
                append(p, brk - p);
                line.text = carry_;
                line.overlong = carryOverlong_;
            }
            std::size_t breakLength = 1;
            if (*brk == '\r') {
                if (brk + 1 < end) {
                    if (brk[1] == '\n') {
                        breakLength = 2;
                    }
                } else {
                    pendingCr_ = true;
                }
            }
            offset_ += (brk - p) + static_cast<std::int64_t>(breakLength);
            p = brk + breakLength;
            lineStart_ = offset_;
            const bool goOn = onLine(static_cast<const Line&>(line));
            carry_.clear();
            carryOverlong_ = false;
            if (!goOn) {
                stopped_ = true;
                return false;
            }
        }
        return true;
    }

    // Hands on the last line (the bytes after the last break, possibly none).
    template <typename OnLine> void finish(OnLine&& onLine) {
        if (stopped_) {
            return;
        }
        stopped_ = true;
        Line line;
        line.start = lineStart_;
        line.end = offset_;
        line.text = carry_;
        line.overlong = carryOverlong_;
        onLine(static_cast<const Line&>(line));
    }

    // Offset where the next line starts (just past the last break handed on).
    std::int64_t nextLineStart() const { return lineStart_; }
    // A "\r" ended the last chunk: a "\n" that opens the next chunk belongs to that break.
    bool pendingCarriageReturn() const { return pendingCr_; }

private:
    void append(const char* p, std::ptrdiff_t length) {
        if (carryOverlong_) {
            return;
        }
        const std::size_t room = maxLineLength_ - carry_.size();
        if (static_cast<std::size_t>(length) > room) {
            carry_.append(p, room);
            carryOverlong_ = true;
        } else {
            carry_.append(p, static_cast<std::size_t>(length));
        }
    }

    std::int64_t offset_;    // stream offset of the next byte fed
    std::int64_t lineStart_; // stream offset where the current line began
    std::size_t maxLineLength_;
    std::string carry_;
    bool carryOverlong_ = false;
    bool pendingCr_ = false;
    bool stopped_ = false;
};
