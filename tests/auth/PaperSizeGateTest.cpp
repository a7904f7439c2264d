/*
 * Checks the paper-size gate that runs before authorisation. Each case writes fresh preferences
 * and signs in. It registers a second job that stays in flight, registers the job under test, sets
 * its printer type and page size, and runs the PostScript or PDF check. An accepted job leads to
 * one generateID request and compresses the right file. A refused job gets exactly one alert and
 * no request, and its files and row are deleted while the other job stays PROCESSING. The second
 * test checks that choosing a school with no PDF size list removes a list an earlier school
 * stored.
 */
#include "AuthFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/PaperSizeRules.h"
#include "client/session/SchoolSelectionUtil.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"

#include <QFile>

namespace {
// Plist key read by the PDF check; the second test checks that storeSchoolKeys writes it and
// removes it.
const QString kAllowedKey = QStringLiteral("pdfAllowedPaperSizes");
}

class PaperSizeGate : public AuthFixture {};

TEST_F(PaperSizeGate, PostScriptAndPdfJobsPassOrAreRefusedByTheirPaperSize) {
    const struct {
        const char* printerType;
        const char* size;
        const char* allowed; // null: the plist has no list
        const char* refusal; // null: accepted
    } cases[] = {
        {"R450", "TabloidExtra", nullptr, nullptr},
        {"R450", "Letter", "A4", nullptr}, // the school's list is for PDF jobs only
        {"R450", "letter", nullptr,
         "Upload failed. Paper size other than Letter, Tabloid, Tabloid Oversize & Legal is not "
         "allowed at this time."},
        {"R450", "A3", nullptr,
         "Upload failed. Paper size other than Letter, Tabloid, Tabloid Oversize & Legal is not "
         "allowed at this time."},
        {"PDF", "Legal", nullptr, nullptr},
        {"PDF", "Letter", "A4 LETTER LEGAL", nullptr},
        // An empty list, as stored for a school that gave none, is no list.
        {"PDF", "Letter", "", nullptr},
        {"PDF", "Tabloid", " ", nullptr},
        {"PDF", "Legal", "LETTER",
         "Upload failed. Paper size other than Letter is not allowed at this time."},
        {"PDF", "Tabloid", "LETTER LEGAL",
         "Upload failed. Paper size other than Letter Legal is not allowed at this time."},
        {"PDF", "A4", "A4 LETTER",
         "Upload failed. Paper size other than Letter & Legal is not allowed at this time."},
    };
    // Numbers the cases, so that each case's job and other job get file names no earlier case
    // used.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.printerType, c.size).toStdString());
        ++n;
        QVariantMap extra;
        if (c.allowed) {
            extra.insert(kAllowedKey, QString::fromLatin1(c.allowed));
        }
        // Rewritten each case, so a list from an earlier case is never still in the plist.
        writePreferences(extra);
        storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("pw"));
        // Another job still in progress, which a refusal must leave alone.
        const QString other = registerJob(QStringLiteral("other%1.prn").arg(n), "other");

        const bool pdf = QLatin1String(c.printerType) == QLatin1String("PDF");
        const QString name = QStringLiteral("job%1").arg(n);
        QString document;
        QString uuid;
        if (pdf) {
            // A PDF job is two files: the document itself, and the metadata file that is
            // registered as the job.
            document = env.root() + "/spool/" + name + ".pdf.ps";
            ASSERT_TRUE(TestEnvironment::writeFile(document, "%PDF-1.4\n"));
            uuid = registerJob(name + ".pdf.ps.metadata", "PageSize=Letter\n");
        } else {
            uuid = registerJob(name + ".prn", "%!PS-Adobe-3.0\n");
        }
        // Taken before the check, because a refusal deletes this file.
        const QString spoolPath = CurrentJob::shared().currentFilePath.get();
        // An earlier try of this job failed: a refusal must not keep that failed row.
        DatabaseController().updateFilePercentage(0, QStringLiteral("FAILED"), uuid,
                                                  QStringLiteral("40"));
        JobSettings::shared().printerType.set(QString::fromLatin1(c.printerType));
        JobSettings::shared().defPageSize.set(QString::fromLatin1(c.size));
        // The fixture's records add up across cases, so each case measures only what it adds on
        // top of these counts.
        const int requestsBefore = standIn.requestsFor(QStringLiteral("generateID")).size();
        const int alertsBefore = alertTexts().size();
        const int compressedBefore = upload->compressed.size();

        // PDF printer types go through the PDF check, others through the R450 check, which also
        // covers "letter" in lower case being refused.
        if (pdf) {
            ViewNavigation().checkingPdfPapersize();
        } else {
            ViewNavigation().checkingR450Papersize();
        }

        const int requests =
            standIn.requestsFor(QStringLiteral("generateID")).size() - requestsBefore;
        // Accepted: authorisation ran once with no alert and started compression.
        if (c.refusal == nullptr) {
            EXPECT_EQ(requests, 1);
            EXPECT_EQ(alertTexts().size(), alertsBefore);
            ASSERT_EQ(upload->compressed.size(), compressedBefore + 1);
            // A PDF job is compressed as its document, not its metadata file.
            EXPECT_EQ(upload->compressed.last(), (pdf ? document : spoolPath) + "#1");
            EXPECT_TRUE(jobRow(uuid));
        } else {
            EXPECT_EQ(requests, 0);
            // The refusal text is compared exactly, and it is the only alert this case adds.
            EXPECT_EQ(alertTexts().mid(alertsBefore), QStringList{c.refusal});
            EXPECT_FALSE(QFile::exists(spoolPath));
            if (pdf) {
                EXPECT_FALSE(QFile::exists(document));
            }
            // The FAILED row written earlier is gone too, not kept beside the refusal.
            EXPECT_FALSE(jobRow(uuid)) << "the refused job's row is deleted";
            ASSERT_TRUE(jobRow(other)) << "other jobs' rows stay";
            EXPECT_EQ(jobRow(other)->file_status, "PROCESSING");
            EXPECT_EQ(upload->compressed.size(), compressedBefore);
        }
    }
    // A refusal is reported by its alert alone.
    EXPECT_FALSE(notifications().join("\n").contains("Upload failed"));
}

// The school chosen last decides: a school without a list of PDF sizes leaves none behind, even
// after a school that had one, and its Letter job passes both gates and is uploaded.
TEST_F(PaperSizeGate, ASchoolWithoutAListAcceptsPdfJobsAfterOneThatHadAList) {
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("pw"));
    // The school and PC type that storeSchoolKeys stores as the selected school.
    BundleConfig::shared().PCType.set(QStringLiteral("STUDENT"));
    SelectedSchool& school = SelectedSchool::shared();
    school.schoolType.set(QStringLiteral("INTERNAL"));
    school.locationCode.set(QStringLiteral("SCH01"));
    school.quorpdfAllowedPaperSizes.set(QStringLiteral("LEGAL"));
    // A school with a list stores it in the plist.
    ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(false, false));
    EXPECT_EQ(GeneralModel().plistValue(kAllowedKey).toString(), "LEGAL");

    // A null string and an empty string both count as no list.
    for (const QString& none : {QString(), QString(QLatin1String(""))}) {
        school.quorpdfAllowedPaperSizes.set(none);
        ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(false, false));
        // The key is removed outright, not stored as an empty value.
        EXPECT_FALSE(GeneralModel().plistValue(kAllowedKey).isValid());
    }

    // The document and the metadata file registered as the job, as in the PDF cases above.
    const QString document = env.root() + "/spool/memo.pdf.ps";
    ASSERT_TRUE(TestEnvironment::writeFile(document, "%PDF-1.4\n"));
    const QString uuid = registerJob(QStringLiteral("memo.pdf.ps.metadata"), "PageSize=Letter\n");
    JobSettings::shared().printerType.set(QStringLiteral("PDF"));
    JobSettings::shared().defPageSize.set(QStringLiteral("Letter"));
    ViewNavigation().checkingPdfPapersize();

    EXPECT_TRUE(alertTexts().isEmpty());
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    // Compressed once, as the document and not the metadata file.
    EXPECT_EQ(upload->compressed, QStringList{document + "#1"});
    EXPECT_TRUE(jobRow(uuid));
}
