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
    // is no comment, the end of the document or the first line that does not end within
    // kHeaderLimit bytes. The mark is the last line of the header comments that starts
    // "%RBINumCopies: "; it counts only in the print system's own form, a whole number.
    explicit DocumentHead(int fd);

    // The copies the stream asks for by the print system's mark, or nothing without one.
    std::optional<int> copiesMarked() const { return copiesMarked_; }

    // Makes a stream that holds one set and asks the printer for n copies ask for one: reads on
    // to the copies request in the document setup (at most kSetupLimit bytes in all) and turns
    // it and the head's mark to 1. Answers whether the stream now asks for one copy; otherwise
    // the bytes read stay as they came.
    bool askForOneCopy();

    const std::string& bytes() const { return bytes_; }
    bool readFailed() const { return readError_ != 0; }
    int readError() const { return readError_; }

    static constexpr std::size_t kHeaderLimit = 64 * 1024;
    static constexpr std::size_t kSetupLimit = 16 * 1024 * 1024;

private:
    // Appends what one read gives; false at the end of the document, on a fault or a cancel.
    bool readMore();
    // Whether bytes_ holds a whole line starting at offset; sets end to its line feed.
    bool wholeLine(std::size_t offset, std::size_t& end) const;

    int fd_;
    std::string bytes_;
    bool ended_ = false;
    int readError_ = 0;
    std::optional<int> copiesMarked_;
    // Where the header comments end; 0 while their end was not found.
    std::size_t headerEnd_ = 0;
    std::size_t markOffset_ = 0;
    std::size_t markLength_ = 0;
};
