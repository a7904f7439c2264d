#pragma once

#include <QString>

// Decides which virtual queue produced a spooled job (PostScript, PCL or PDF) and runs the
// matching reader, which fills JobSettings and the job's row. Every job starts from the start
// values of JobSettings, so nothing of an earlier job is carried into one that cannot be read.
class PrinterDeterminationController {
public:
    // The one controller of the process, made on first use.
    static PrinterDeterminationController& sharedInstanceBackground();

    // Opens the job, records whether it could be opened, classifies it and reads it. Answers
    // whether the job could be opened (callers branch on JobSettings::printerType).
    bool determinePrinter(const QString& path);

    // A PostScript or PCL job: classified by the language lines of its PJL header.
    void readPrinterJobDetails(const QString& path);

    // A PDF-queue job, given the path of its metadata file.
    void pdfPrinterMethod(const QString& path);

    // Bytes of the universal exit language sequence that opens every job stream, and the size
    // of the block after it in which the language lines must stand.
    static constexpr int uelLength = 9;
    static constexpr int classificationBlock = 4000;
};
