/*
 * Holds the paper-size tests for the PostScript and PDF queues, their refusal texts and the
 * clean-up of a refused job. r450Accepts and pdfAccepts compare the page size exactly against
 * fixed lists. pdfAllowedAccepts compares it against the school's list, which schoolAllowedSizes
 * reads from the preferences. pdfAllowedRefusalText passes that list through capitalised to name
 * the sizes. The two removal helpers log whether each file went, and they report no result to the
 * caller.
 */
#include "client/pipeline/authorisation/PaperSizeRules.h"

#include "client/state/AuthReply.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Logger.h"

#include <QFile>
#include <QStringList>

bool PaperSizeRules::r450Accepts(const QString& defPageSize) {
    return defPageSize == QLatin1String("Letter") || defPageSize == QLatin1String("Tabloid") ||
           defPageSize == QLatin1String("Legal") || defPageSize == QLatin1String("TabloidExtra");
}

bool PaperSizeRules::pdfAccepts(const QString& defPageSize) {
    return defPageSize == QLatin1String("Letter") || defPageSize == QLatin1String("Legal") ||
           defPageSize == QLatin1String("Tabloid");
}

bool PaperSizeRules::pdfAllowedAccepts(const QString& defPageSize,
                                       const QString& allowedPaperSizes) {
    // This is a substring test on the upper-cased name, so with the list "LETTER LEGAL" both
    // "Letter" and "Legal" pass. The list itself is not upper-cased, so lower-case entries in it
    // never match.
    return allowedPaperSizes.contains(defPageSize.toUpper());
}

std::optional<QString> PaperSizeRules::schoolAllowedSizes() {
    const QVariant allowed = GeneralModel().plistValue(QStringLiteral("pdfAllowedPaperSizes"));
    // A missing key or a whitespace-only text gives none. Any other text is returned as stored,
    // untrimmed.
    if (!allowed.isValid() || allowed.toString().trimmed().isEmpty()) {
        // An empty list would refuse every paper size, Letter included.
        return std::nullopt;
    }
    return allowed.toString();
}

QString PaperSizeRules::r450RefusalText() {
    return QStringLiteral("Upload failed. Paper size other than Letter, Tabloid, Tabloid "
                          "Oversize & Legal is not allowed at this time.");
}

QString PaperSizeRules::pdfRefusalText() {
    return QStringLiteral(
        "Upload failed. Paper size other than Letter & Legal is not allowed at this time.");
}

QString PaperSizeRules::pdfAllowedRefusalText(const QString& allowedPaperSizes) {
    return QStringLiteral("Upload failed. Paper size other than %1 is not allowed at this time.")
        .arg(capitalised(allowedPaperSizes));
}

QString PaperSizeRules::capitalised(const QString& text) {
    // Splitting on single spaces keeps an empty word for each extra space, so the join restores
    // the original spacing: "LETTER  LEGAL" gives "Letter  Legal".
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

void PaperSizeRules::removeSpoolFile(const QString& currentFilePath) {
    QFile file(currentFilePath);
    if (file.remove()) {
        Logger::log(QStringLiteral("PS file is removed successfully"));
    } else {
        Logger::log(
            QStringLiteral("Failed to remove the PS file, Error - %1").arg(file.errorString()));
    }
}

void PaperSizeRules::removeMetadataDocument(const QString& currentFilePath) {
    QString documentPath = currentFilePath;
    // remove() drops every occurrence of ".metadata", not only the suffix:
    // "/spool/job.pdf.metadata" gives "/spool/job.pdf".
    documentPath.remove(QStringLiteral(".metadata"));
    QFile file(documentPath);
    if (file.remove()) {
        Logger::log(QStringLiteral("metadata file is removed successfully"));
    } else {
        Logger::log(QStringLiteral("Failed to remove the metadata file, Error - %1")
                        .arg(file.errorString()));
    }
}

// The file id is the one AuthReply holds from the last reply read, not one derived from the uuid.
void PaperSizeRules::deleteRefusedJobRows(const QString& uuid) {
    // Every row of the job goes, whatever state an earlier try left it in: its spool file is
    // removed next, and a row without its file would be retried with nothing to upload.
    DatabaseController().deleteRecord(AuthReply::shared().fileId.load(), uuid);
}
