#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <string_view>

// Reads a job of the PostScript queue: the job stream the filter wrote (PJL header, settings
// prolog, the document, PJL trailer). Fills JobSettings with the document name, paper size,
// colour, duplex, copies and pages, and puts name, colour and pages on the job's row.
//
// The page count comment usually stands in the document's trailer, the colour feature block
// and the job name near the top. The reader looks at the last 5000 bytes first; when they hold
// the page count it reads the job once more from the top, as one stream, until just past the
// colour feature block (to the end of the 5000-byte window grid step that holds it) or to the
// end of the file. The cost therefore grows linearly with the job and stays small when the
// colour block is near the top.
//
// One object per job; the reader's state belongs to the object and starts afresh each job.
class R450PrinterReadFile {
public:
    static constexpr std::int64_t windowSize = 5000;

    // Reads the job at `path`.
    void readFile(const QString& path);

    // Reads `length` bytes of the job from `offset` (fewer at the end of the file) and hands its
    // lines to the parser. While reading from the top, stops once the colour block was seen
    // and the window that holds it has been read.
    void parseFirstValue(const QString& path, std::int64_t offset, std::int64_t length);

    // Takes the given lines, in order, as the lines of one window starting at offset 0.
    void parseR450DriverElements(const QList<QByteArray>& lines);

    // The text after the first `separator` that follows `key` in `line`, blanks and tabs
    // trimmed; empty when no separator follows the key.
    static QString scanKeyValue(const QString& key, const QString& separator, const QString& line);

    // The N-up text of the header's "MultiPage" line.
    QString multiPage() const { return multiPage_; }
    // "Top" while the job is read from the top, "Complete" once done.
    QString scanState() const { return scanState_; }

private:
    // One line; answers whether to go on reading.
    bool parseLine(std::string_view line, std::int64_t lineEnd);
    void finishJob();

    int pagesLineCount_ = 0;
    int lastEmptyPage_ = 0;
    int pageValue_ = 0;
    int quotient_ = 0;
    bool fromTop_ = false;
    // Where the reading from the top stops: the end of the window holding the colour block.
    std::int64_t windowEnd_ = -1;
    QString path_;
    QString scanState_;
    QString multiPage_;
};
