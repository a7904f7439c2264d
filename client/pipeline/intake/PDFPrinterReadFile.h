#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <string_view>

// Reads the metadata file that the PDF queue writes beside a job: copies, pages, the print
// settings (paper size, duplex, job name) and the PPD whose name tells colour and duplex.
class PDFPrinterReadFile {
public:
    // Reads the metadata file at `path` into JobSettings; with a PPD line, updates the job's row.
    void readFile(const QString& path);

    // Takes the metadata lines in order.
    void parsePdfDriverElements(const QList<QByteArray>& lines);

    // The text after the first `separator` that follows `key` in `line`, blanks and tabs
    // trimmed; empty when no separator follows the key.
    static QString scanKeyValue(const QString& key, const QString& separator, const QString& line);

private:
    void parseLine(std::string_view line);
    void parsePrinterSettings(const QString& settings);

    bool sawPpdLine_ = false;
};
