// Classification of spooled jobs and the fixture jobs of each queue read end to end.
#include "ReaderTestJobs.h"

#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/state/ClientState.h"

#include <QFile>

using namespace readertest;

namespace {

// Every test goes through this one background instance, and its results land in the shared
// JobSettings and CurrentJob. A later determinePrinter call therefore starts from whatever the
// earlier one left there, which is why some tests first read a job that leaves its own values
// behind.
PrinterDeterminationController& controller() {
    return PrinterDeterminationController::sharedInstanceBackground();
}

// ReaderTest supplies registerJob, fixture, spool, row, trackingWords and env_. The empty subclass
// only gives these tests their own suite name.
class JobReadersTest : public ReaderTest {};

TEST_F(JobReadersTest, PostScriptQueueFixtureIsClassifiedAndRead) {
    // registerJob answers the path that determinePrinter is then given, so the classified file is
    // the registered one.
    const QString path = registerJob(fixture(QStringLiteral("postscript-queue.prn")));
    ASSERT_TRUE(controller().determinePrinter(path));

    const JobSettings& s = JobSettings::shared();
    // R450 is the printer type a PostScript lead-in gives. The mixed-bytes test below expects the
    // same for every PostScript case.
    EXPECT_EQ(s.printerType.get(), "R450");
    EXPECT_EQ(s.driverName.get(), "ZEPPS3");
    // The title is UTF-8 and a block of binary image data lies in the document.
    EXPECT_EQ(s.docName.get(), QString::fromUtf8("Quarterly Report \u00e9t\u00e9"));
    EXPECT_EQ(s.defPageSize.get(), "Letter");
    EXPECT_EQ(s.cMode.get(), "Color");
    EXPECT_EQ(s.duplexMode.get(), "Duplex");
    EXPECT_EQ(s.duplexType.get(), "DuplexNoTumble");
    EXPECT_EQ(s.numCopies.get(), "2");
    EXPECT_EQ(s.totalPages.get(), "6"); // 3 pages, 2 copies

    // The row read back carries the same name, colour and total as JobSettings, so the record is
    // written from the settings just read.
    const FileDetail job = row();
    EXPECT_EQ(job.file_name, QString::fromUtf8("Quarterly Report \u00e9t\u00e9"));
    EXPECT_EQ(job.file_color, "Color");
    EXPECT_EQ(job.file_tot_page, "6");
    // A PostScript job records only the path-valid word, while the PCL job below also records
    // PS_FILE_CAN_READ.
    EXPECT_EQ(trackingWords(), QStringList{"PS_FILE_PATH_VALID"});
}

TEST_F(JobReadersTest, PclQueueFixtureIsClassifiedAndRead) {
    const QString path = registerJob(fixture(QStringLiteral("pcl-queue.prn")));
    ASSERT_TRUE(controller().determinePrinter(path));

    const JobSettings& s = JobSettings::shared();
    EXPECT_EQ(s.printerType.get(), "R330");
    EXPECT_EQ(s.driverName.get(), "ZEPPCLV5");
    EXPECT_EQ(s.docName.get(), "Budget 2026");
    EXPECT_EQ(s.defPageSize.get(), "Legal");
    EXPECT_EQ(s.cMode.get(), "Color");
    EXPECT_EQ(s.duplexMode.get(), "Duplex");
    EXPECT_EQ(s.totalPages.get(), "4"); // not multiplied by the copies
    EXPECT_EQ(s.numCopies.get(), "2");
    EXPECT_EQ(s.quantity.get(), "3"); // "@PJL SET QTY = 3", blanks around "="

    const FileDetail job = row();
    EXPECT_EQ(job.file_name, "Budget 2026");
    EXPECT_EQ(job.file_color, "Color");
    EXPECT_EQ(job.file_tot_page, "4");
    EXPECT_EQ(trackingWords(), (QStringList{"PS_FILE_PATH_VALID", "PS_FILE_CAN_READ"}));
}

TEST_F(JobReadersTest, PdfQueueJobIsReadFromItsMetadataFile) {
    // A PDF-queue job is classified from its sidecar file ending in ".pdf.ps.metadata", which is
    // the path handed to determinePrinter.
    const QString path = registerJob(fixture(QStringLiteral("field-trip.pdf.ps.metadata")));
    ASSERT_TRUE(controller().determinePrinter(path));

    const JobSettings& s = JobSettings::shared();
    EXPECT_EQ(s.printerType.get(), "PDF");
    EXPECT_EQ(s.driverName.get(), "ZEDAZIRU1");
    EXPECT_EQ(s.numCopies.get(), "2");
    EXPECT_EQ(s.totalPages.get(), "3");
    EXPECT_EQ(s.docName.get(), "Field Trip Form");
    // The paper size follows the job name directly and is still read.
    EXPECT_EQ(s.defPageSize.get(), "Legal");
    EXPECT_EQ(s.duplexType.get(), "DuplexNoTumble");
    EXPECT_EQ(s.duplexMode.get(), "Duplex");
    EXPECT_EQ(s.cMode.get(), "Color");

    const FileDetail job = row();
    EXPECT_EQ(job.file_name, "Field Trip Form");
    EXPECT_EQ(job.file_color, "Color");
    EXPECT_EQ(job.file_tot_page, "3");
}

TEST_F(JobReadersTest, UnreadableJobIsRecordedAndStartsFromStartValues) {
    // An earlier job leaves its settings behind.
    registerJob(fixture(QStringLiteral("postscript-queue.prn")));
    ASSERT_TRUE(controller().determinePrinter(fixture(QStringLiteral("postscript-queue.prn"))));
    ASSERT_EQ(JobSettings::shared().cMode.get(), "Color");

    // The path is registered but no file is ever written there. So determinePrinter answers false,
    // records PS_FILE_PATH_INVALID and marks the row FAILED. The settings fall back to start
    // values instead of keeping the earlier job's Color.
    const QString missing = env_.root() + QStringLiteral("/spool/gone.prn");
    registerJob(missing);
    EXPECT_FALSE(controller().determinePrinter(missing));
    EXPECT_EQ(trackingWords(), QStringList{"PS_FILE_PATH_INVALID"});
    EXPECT_EQ(row().file_status, "FAILED");

    const JobSettings& s = JobSettings::shared();
    EXPECT_EQ(s.printerType.get(), "");
    EXPECT_EQ(s.docName.get(), "");
    EXPECT_EQ(s.cMode.get(), "BlackAndWhite");
    EXPECT_EQ(s.totalPages.get(), "0");
    EXPECT_EQ(s.numCopies.get(), "1");
}

// Neither a symbolic link nor a directory gets past the path check. This holds even though the
// link's target is a readable one-page PostScript job.
TEST_F(JobReadersTest, LinksAndNonRegularFilesAreNotOpened) {
    const QString target = spool(QStringLiteral("real.prn"), postscriptJob("Real", "%%Pages: 1\n"));
    const QString link = target + QStringLiteral(".link");
    // On Unix QFile::link makes a symbolic link, so the link path itself is not a regular file.
    ASSERT_TRUE(QFile::link(target, link));
    registerJob(link);
    EXPECT_FALSE(controller().determinePrinter(link));
    EXPECT_EQ(trackingWords(), QStringList{"PS_FILE_PATH_INVALID"});

    registerJob(env_.root());
    EXPECT_FALSE(controller().determinePrinter(env_.root()));
    EXPECT_EQ(trackingWords(), QStringList{"PS_FILE_PATH_INVALID"});
}

TEST_F(JobReadersTest, JobWithoutKnownLanguageLinesIsNotRead) {
    // An earlier job leaves its settings behind.
    registerJob(fixture(QStringLiteral("pcl-queue.prn")));
    ASSERT_TRUE(controller().determinePrinter(fixture(QStringLiteral("pcl-queue.prn"))));

    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"plain text", "hello\nworld\n"},
        {"language line not whole", kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT2\n%!PS-Adobe-3.0\n"},
        {"PostScript switch without the PostScript line",
         kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\n"},
        {"shorter than the lead-in", "\x1b%-12"},
        // The language lines must stand within 4000 bytes after the lead-in.
        {"language lines too late", kUel + QByteArray(4000, 'x') + "\n@PJL ENTER LANGUAGE=PCL\n"},
    };
    // spool makes each case the current job, and its path is then read back from CurrentJob. The
    // path is valid, so determinePrinter answers true, but no language is recognised: the settings
    // keep their start values and the row gets no file name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spool(QStringLiteral("unknown.prn"), c.content);
        EXPECT_TRUE(controller().determinePrinter(CurrentJob::shared().currentFilePath.get()));
        const JobSettings& s = JobSettings::shared();
        EXPECT_EQ(s.printerType.get(), "");
        EXPECT_EQ(s.docName.get(), "");
        EXPECT_EQ(s.cMode.get(), "BlackAndWhite");
        EXPECT_EQ(s.quantity.get(), "1");
        EXPECT_EQ(trackingWords(), QStringList{"PS_FILE_PATH_VALID"});
        EXPECT_TRUE(row().file_name.isEmpty());
    }
}

TEST_F(JobReadersTest, LanguageLinesAreFoundAmongBinaryBytesAndAnyLineBreaks) {
    // The length 6 is given so the leading NUL byte is kept in the array. The bytes also include
    // an escape byte among the line content.
    const QByteArray binary("\x00\xff\xfe\x80\x9b\x1b", 6);
    const struct {
        const char* name;
        QByteArray content;
        const char* printerType;
    } cases[] = {
        {"PCL, CR LF, raster after the switch",
         kUel + "@PJL SET COPIES=2\r\n@PJL ENTER LANGUAGE=PCL\r\n" + binary + "\x1b*b3W" + binary,
         "R330"},
        {"PostScript, CR only, binary before",
         kUel + binary +
             "\r@PJL ENTER LANGUAGE=POSTSCRIPT\r"
             "%!PS-Adobe-3.0\r" +
             binary + "\r",
         "R450"},
        {"PostScript after a user-authentication block",
         kUel + "@PJL JOB\n@PJL ZEPACCESSCONTROL ACCOUNT=\"a1\" PASSWORD=\"secret\" TYPE=2\n" +
             kUel + "@PJL\n@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n",
         "R450"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spool(QStringLiteral("job.prn"), c.content);
        // The answer is not checked; only the printer type counts. It is R330 after a PCL switch
        // and R450 after a PostScript switch, even when a second lead-in follows an access-control
        // block.
        controller().determinePrinter(CurrentJob::shared().currentFilePath.get());
        EXPECT_EQ(JobSettings::shared().printerType.get(), c.printerType);
    }
}

} // namespace
