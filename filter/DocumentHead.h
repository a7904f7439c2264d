#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The start of the document as it reaches the filter, read before the job header is written.
// The print system's PostScript filter, which every document of a real queue passes through
// (PostScript itself, and PDF after its conversion), marks at the head how many copies the
// stream still asks the printer for: "%RBINumCopies: 1" when it repeated the pages for every
// copy itself (or one was asked for), "%RBINumCopies: <n>" when the stream holds one set and its
// setup asks the printer for n copies. A document without the mark did not pass through it, and
// its copies are the printer's.
//
// The bytes read here are the document's first bytes: the caller writes bytes() before the rest
// of the document, which the descriptor still holds.
class DocumentHead {
public:
    // Reads the header comments from the descriptor: up to "%%EndComments", the first line that
    // is no comment, or the end of the document, however far on that is, but for the bound of
    // what the filter holds before it writes anything (kReadLimit). The mark is the last line of
    // the header comments that starts "%RBINumCopies: "; it counts only in the print system's
    // own form, a whole number. Whether the header was read to its end says headerRead().
    explicit DocumentHead(int fd);

    // Whether the whole header was read, so that copiesMarked() says what the print system
    // did. False when the header runs past kReadLimit, the document could not be read, or the
    // job was cancelled meanwhile: a mark may then stand further on.
    bool headerRead() const { return headerRead_; }
    // Whether the header is longer than the filter holds (kReadLimit).
    bool headerTooLong() const { return tooLong_; }

    // The copies the stream asks for by the print system's mark, or nothing without one.
    std::optional<int> copiesMarked() const { return copiesMarked_; }

    // Makes a stream that holds one set and asks the printer for n copies ask for one: reads on
    // to the copies request in the document setup (at most kReadLimit bytes in all) and turns
    // it and the head's mark to 1. Answers whether the stream now asks for one copy; otherwise
    // the bytes read stay as they came.
    bool askForOneCopy();

    const std::string& bytes() const { return bytes_; }
    bool readFailed() const { return readError_ != 0; }
    int readError() const { return readError_; }

    // What the filter holds of the document before it writes the job header: the header and the
    // setup that follows it.
    static constexpr std::size_t kReadLimit = 16 * 1024 * 1024;

private:
    // Appends what one read gives; false at the end of the document, on a fault or a cancel.
    bool readMore();
    // Whether bytes_ holds a whole line starting at offset; sets end to its line feed.
    bool wholeLine(std::size_t offset, std::size_t& end) const;

    int fd_;
    std::string bytes_;
    bool ended_ = false;
    int readError_ = 0;
    bool headerRead_ = false;
    bool tooLong_ = false;
    std::optional<int> copiesMarked_;
    // Where the header comments end; 0 while their end was not found.
    std::size_t headerEnd_ = 0;
    std::size_t markOffset_ = 0;
    std::size_t markLength_ = 0;
};
