// The PCL-queue and PDF-queue readers.
#include "ReaderTestJobs.h"

#include "client/pipeline/intake/PDFPrinterReadFile.h"
#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/pipeline/intake/QuorReadFile.h"
#include "client/state/ClientState.h"
#include "support/LogCapture.h"

#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace readertest;

namespace {

// read spools a job built by pclJob, classifies it and requires R330, so every test using it
// begins with the PCL reader having run on that job.
class PclReaderTest : public ReaderTest {
protected:
    void read(const QList<QByteArray>& lines) {
        spool(QStringLiteral("job.prn"), pclJob(lines));
        ASSERT_TRUE(PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
            CurrentJob::shared().currentFilePath.get()));
        ASSERT_EQ(JobSettings::shared().printerType.get(), "R330");
    }
    // A job of `count` lines: the language switch, then raster rows holding binary bytes.
    static QList<QByteArray> rasterLines(int count) {
        // The first line switches to PCL so classification succeeds. Each of the other count − 1
        // lines holds NUL, 0xff and 0x80 bytes plus its own index, which keeps the lines distinct.
        // For example, rasterLines(300) gives indices 0 to 299.
        QList<QByteArray> lines{"@PJL ENTER LANGUAGE=PCL"};
        for (int i = 1; i < count; ++i) {
            lines << "\x1b*b4W" + QByteArray("\x00\xff\x80", 3) + QByteArray::number(i);
        }
        return lines;
    }
    const JobSettings& settings() { return JobSettings::shared(); }
};

TEST_F(PclReaderTest, OnlyTheFirst101AndTheLast99LinesAreVisited) {
    QList<QByteArray> lines;
    for (int i = 0; i < 300; ++i) {
        lines << "L" + QByteArray::number(i);
    }
    const QString path = spool(QStringLiteral("lines.prn"), pclJob(lines));
    std::vector<std::string> expected;
    // Of 300 lines, the head is L0 to L100 (101 lines) and the tail is L201 to L299 (99 lines);
    // L101 to L200 are never visited.
    for (int i = 0; i <= 100; ++i) {
        expected.push_back("L" + std::to_string(i));
    }
    for (int i = 201; i < 300; ++i) {
        expected.push_back("L" + std::to_string(i));
    }
    EXPECT_EQ(QuorReadFile::visitedLines(path), expected);

    // 200 lines: all of them.
    lines.resize(200);
    spool(QStringLiteral("lines.prn"), pclJob(lines));
    EXPECT_EQ(QuorReadFile::visitedLines(path).size(), 200u);
    EXPECT_EQ(QuorReadFile::visitedLines(path).back(), "L199");
}

TEST_F(PclReaderTest, SettingsInTheSkippedMiddleAreNotTaken) {
    QList<QByteArray> lines = rasterLines(300);
    // These positions probe the edges of the visited range: indices 100 and 201 are read, while
    // 101 and 200 are not. So duplex stays None and total pages stay 0.
    lines[100] = "@PJL SET RENDERMODE=COLOR";                // last line of the head
    lines[101] = "@PJL SET DUPLEX=ON";                       // skipped
    lines[200] = "@PJL COMMENT PREPRINTINFO : PRINTPAGES=9"; // skipped
    lines[201] = "@PJL SET COPIES=4";                        // first line of the tail
    lines[299] = "@PJL JOB NAME=\"Tail Name\"";
    read(lines);
    EXPECT_EQ(settings().cMode.get(), "Color");
    EXPECT_EQ(settings().duplexMode.get(), "None");
    EXPECT_EQ(settings().totalPages.get(), "0");
    EXPECT_EQ(settings().numCopies.get(), "4");
    EXPECT_EQ(settings().docName.get(), "Tail Name");
}

TEST_F(PclReaderTest, HeaderValues) {
    const struct {
        const char* line;
        const char* member;
        const char* value;
    } cases[] = {
        {"@PJL SET QTY = 3", "quantity", "3"},
        {"@PJL SET COPIES=2", "numCopies", "2"},
        {"@PJL COMMENT PREPRINTINFO : PAPERSIZE=1", "defPageSize", "Letter"},
        {"@PJL COMMENT PREPRINTINFO : PAPERSIZE=5", "defPageSize", "Legal"},
        {"@PJL COMMENT PREPRINTINFO : PAPERSIZE=2", "defPageSize", "LETTER"},
        {"@PJL SET RENDERMODE=GRAYSCALE", "cMode", "BlackAndWhite"},
        {"@PJL SET DUPLEX=OFF", "duplexMode", "None"},
        {"@PJL SET DUPLEX=ON", "duplexMode", "Duplex"},
        {"@PJL JOB NAME=\"\"", "docName", ""},
        {"@PJL JOB NAME=\"", "docName", ""},
        {"@PJL JOB NAME=Unquoted", "docName", ""}, // left as it was
        {"\t@PJL JOB NAME = \"Spaced\" ", "docName", "Spaced"},
        {"@PJL COMMENT PREPRINTINFO : PRINTPAGES=12", "totalPages", "12"},
        // Later steps divide by the quantity; a quantity of 0 or no number keeps 1.
        {"@PJL SET QTY=0", "quantity", "1"},
        {"@PJL SET QTY=none", "quantity", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each setting line comes before the language switch and one raster line with binary
        // bytes. That keeps the job classifiable and puts the setting in the head.
        read({c.line, "@PJL ENTER LANGUAGE=PCL", QByteArray("\x1b*b2W\x00\x01", 7)});
        const JobSettings& s = settings();
        const std::map<std::string, QString> members{
            {"quantity", s.quantity.get()},       {"numCopies", s.numCopies.get()},
            {"defPageSize", s.defPageSize.get()}, {"cMode", s.cMode.get()},
            {"duplexMode", s.duplexMode.get()},   {"docName", s.docName.get()},
            {"totalPages", s.totalPages.get()}};
        // at throws if a case names a member missing from the map, so a mistyped table entry fails
        // the test instead of comparing an empty value.
        EXPECT_EQ(members.at(c.member), c.value);
    }
}

TEST_F(PclReaderTest, JobWithNothingAfterItsLeadInIsRecordedAsUnreadable) {
    const QString path = spool(QStringLiteral("empty.prn"), kUel);
    // The reader is called directly, without classification. The file holds only the lead-in, so
    // nothing follows it, and the read is recorded as failed.
    QuorReadFile().readPrintJobDetailsPCL(path);
    EXPECT_EQ(trackingWords(), QStringList{"PS_FILE_READ_FAILED"});
    // The row still gets the (unchanged) members.
    EXPECT_EQ(row().file_color, "BlackAndWhite");
    EXPECT_EQ(row().file_tot_page, "0");
}

TEST_F(PclReaderTest, LongRasterWithoutLineBreaksIsCountedAsOneLine) {
    QList<QByteArray> lines{"@PJL SET COPIES=3", "@PJL ENTER LANGUAGE=PCL"};
    // There are four lines in all, so each one lies in the head. The settings on both sides of the
    // 3 MiB run without a break are still read.
    lines << QByteArray(3 * 1024 * 1024, '\x01'); // no break for 3 MiB
    lines << "@PJL SET RENDERMODE=COLOR";
    read(lines);
    EXPECT_EQ(settings().numCopies.get(), "3");
    EXPECT_EQ(settings().cMode.get(), "Color");
}

class PdfReaderTest : public ReaderTest {
protected:
    void read(const QByteArray& metadata) {
        // A document is written beside the metadata under the matching name before the metadata
        // path is classified; classification must give printer type PDF.
        spool(QStringLiteral("doc.pdf.ps"), "%PDF-1.4\n");
        const QString path = spool(QStringLiteral("doc.pdf.ps.metadata"), metadata);
        ASSERT_TRUE(
            PrinterDeterminationController::sharedInstanceBackground().determinePrinter(path));
        ASSERT_EQ(JobSettings::shared().printerType.get(), "PDF");
    }
    const JobSettings& settings() { return JobSettings::shared(); }
};

TEST_F(PdfReaderTest, PrinterSettingsWords) {
    const struct {
        const char* settings;
        const char* docName;
        const char* pageSize;
        const char* duplexType;
    } cases[] = {
        {R"(PageSize=Letter com.apple.print.JobInfo.PMJobName=My\ Report Duplex=DuplexTumble)",
         "My Report", "Letter", "DuplexTumble"},
        {R"(com.apple.print.JobInfo.PMJobName=My\ Report PageSize=A4)", "My Report", "A4", ""},
        {R"(com.apple.print.JobInfo.PMJobName=One\ Two\ Three)", "One Two Three", "", ""},
        {R"(com.apple.print.JobInfo.PMJobName=Plain collate=true PageSize=Tabloid)", "Plain",
         "Tabloid", ""},
        {R"(PageSize="Legal" Duplex="None")", "", "Legal", "None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The settings string is wrapped in quotes after "printer settings:". Escaped blanks join
        // the words of the job name, quotes around values are dropped, and keys such as collate
        // are passed over. The PPD line is added so the row is written.
        read(QByteArray("printer settings: \"") + c.settings + "\"\nPPD=/p/Quor_BW_DUP.ppd\n");
        EXPECT_EQ(settings().docName.get(), c.docName);
        EXPECT_EQ(settings().defPageSize.get(), c.pageSize);
        EXPECT_EQ(settings().duplexType.get(), c.duplexType);
    }
}

TEST_F(PdfReaderTest, PpdNameDecidesColourAndDuplex) {
    const struct {
        const char* line;
        const char* duplexMode;
        const char* cMode;
    } cases[] = {
        {"PPD=/etc/cups/ppd/Quor_COL_SIM.ppd", "None", "Color"},
        {"PPD = \"/etc/cups/ppd/Quor_BW_DUP.ppd\"", "Duplex", "BlackAndWhite"},
        {"PPD=/etc/COL_SIM/Quor_BW.ppd", "Duplex", "BlackAndWhite"}, // only the file name counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Colour and duplex follow the PPD file name. As the cases expect, COL_SIM gives Color and
        // None, and BW_DUP gives BlackAndWhite and Duplex. BW in the file name gives the same
        // result even when a directory named COL_SIM sits above it.
        read(QByteArray("number of pages: \"5\"\n") + c.line + "\n");
        EXPECT_EQ(settings().duplexMode.get(), c.duplexMode);
        EXPECT_EQ(settings().cMode.get(), c.cMode);
        EXPECT_EQ(row().file_color, c.cMode);
        EXPECT_EQ(row().file_tot_page, "5");
    }
}

TEST_F(PdfReaderTest, MetadataKeys) {
    // The keys take a blank before the colon, CR LF endings and unquoted values, and job-id sets
    // nothing checked here.
    read("job-id: 17\nnumber of copies: \"3\"\r\nnumber of pages : 11\n");
    EXPECT_EQ(settings().numCopies.get(), "3");
    EXPECT_EQ(settings().totalPages.get(), "11");
    // Without a PPD line the row is left alone.
    EXPECT_TRUE(row().file_tot_page.isEmpty());
}

TEST_F(PdfReaderTest, UnreadableMetadataChangesNothing) {
    const QString path = spool(QStringLiteral("gone.pdf.ps.metadata"), "number of pages: 4\n");
    // The file is removed before reading, so readFile has nothing to open and totalPages keeps its
    // start value 0.
    ASSERT_TRUE(QFile::remove(path));
    PDFPrinterReadFile().readFile(path);
    EXPECT_EQ(settings().totalPages.get(), "0");
    EXPECT_TRUE(row().file_tot_page.isEmpty());
}

// Runs `f` with standard error going to a file and answers what was written.
template <typename F> QByteArray captureLog(F&& f) {
    LogCapture log;
    f();
    return log.text().toUtf8();
}

TEST_F(PclReaderTest, SecurePrintPinAndAccountPasswordStayOutOfTheLog) {
    // The job holds an account password in an access-control block and a secure-print PIN. The log
    // must show the PSArray dump and the job name but neither credential, and docName is still
    // taken from the line after the PIN.
    const QByteArray job = kUel +
                           "@PJL JOB\n@PJL ZEPACCESSCONTROL ACCOUNT=\"a1\" "
                           "PASSWORD=\"hunter2\" TYPE=2\n" +
                           kUel +
                           "@PJL ZEPSECURE PASSWORD=4711 PERMANENT=ON\n"
                           "@PJL JOB NAME=\"Secret\"\n@PJL ENTER LANGUAGE=POSTSCRIPT\n"
                           "%!PS-Adobe-3.0\n%%Pages: 1\n";
    const QString path = spool(QStringLiteral("secure.prn"), job);
    const QByteArray log = captureLog(
        [&] { PrinterDeterminationController::sharedInstanceBackground().determinePrinter(path); });
    EXPECT_TRUE(log.contains("PSArray value"));
    EXPECT_TRUE(log.contains("@PJL JOB NAME=\\\"Secret\\\"") || log.contains("Secret"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_FALSE(log.contains("4711"));
    EXPECT_EQ(JobSettings::shared().docName.get(), "Secret");
}

TEST_F(PclReaderTest, PasswordCutAtTheEndOfTheHeaderBlockStaysOutOfTheLog) {
    // The classifier reads the 4000 bytes after the first UEL; the password line is cut there,
    // inside its quoted value.
    const QByteArray passwordLine =
        "@PJL ZEPACCESSCONTROL ACCOUNT=\"a1\" PASSWORD=\"correct horse battery staple\" TYPE=2\n";
    // cut is the offset in passwordLine just past "horse". Placing the line so that this offset
    // lands exactly on blockEnd splits the quoted password at the end of the classification block.
    const qsizetype cut = passwordLine.indexOf("horse") + 5;
    QByteArray job = kUel + "@PJL JOB\n";
    const qsizetype blockEnd = PrinterDeterminationController::uelLength +
                               PrinterDeterminationController::classificationBlock;
    // Each filler line is 13 + 86 + 1 = 100 bytes. Stopping while 114 bytes or more remain leaves
    // room for the closing line, whose overhead is 14 bytes, with at least one 'y'.
    while (job.size() + 114 < blockEnd - cut) {
        job += "@PJL COMMENT " + QByteArray(86, 'x') + "\n";
    }
    // The closing line is 14 + n bytes, where n is chosen so that job.size() + cut equals blockEnd
    // exactly, as the next line checks.
    job += "@PJL COMMENT " + QByteArray(blockEnd - cut - job.size() - 14, 'y') + "\n";
    ASSERT_EQ(job.size() + cut, blockEnd);
    job += passwordLine + kUel + "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n";
    const QString path = spool(QStringLiteral("cut.prn"), job);
    const QByteArray log = captureLog(
        [&] { PrinterDeterminationController::sharedInstanceBackground().determinePrinter(path); });
    // The password must appear masked even though the cut leaves its quoted value without a
    // closing quote.
    EXPECT_TRUE(log.contains("PASSWORD=****"));
    EXPECT_FALSE(log.contains("correct"));
    EXPECT_FALSE(log.contains("horse"));
}

} // namespace
