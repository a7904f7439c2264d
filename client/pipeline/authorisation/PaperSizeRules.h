#pragma once

#include <QString>

#include <optional>

// Which paper sizes the service accepts for a job, and the clean-up of a refused job's spool
// files. Shared by the print start, the authorisation outcome and guest printing, whose gates
// differ only in what they do around these rules.
class PaperSizeRules {
public:
    // PostScript-queue jobs: "Letter", "Tabloid", "Legal" or "TabloidExtra", exactly.
    static bool r450Accepts(const QString& defPageSize);
    // PDF-queue jobs, first test: "Letter", "Legal" or "Tabloid", exactly.
    static bool pdfAccepts(const QString& defPageSize);
    // PDF-queue jobs, second test: the upper-case paper name occurs in the school's list.
    static bool pdfAllowedAccepts(const QString& defPageSize, const QString& allowedPaperSizes);

    // The school's list of PDF paper sizes from the preferences. None when the school gave no
    // list: the key is missing, or holds an empty text as the bundle's default once did.
    static std::optional<QString> schoolAllowedSizes();

    static QString r450RefusalText();
    static QString pdfRefusalText();
    // The refusal naming the school's sizes, capitalised ("LETTER LEGAL" gives "Letter Legal").
    static QString pdfAllowedRefusalText(const QString& allowedPaperSizes);
    // First letter of each space-separated word upper case, the rest lower case.
    static QString capitalised(const QString& text);

    // Deletes the refused job's own rows, whatever their state; other jobs' rows stay,
    // whatever their state or user.
    static void deleteRefusedJobRows(const QString& uuid);
    // Removes the job's spool file, logging the outcome.
    static void removeSpoolFile(const QString& currentFilePath);
    // Removes the document of a PDF-queue job: the spool path with every ".metadata" taken out.
    static void removeMetadataDocument(const QString& currentFilePath);
};
