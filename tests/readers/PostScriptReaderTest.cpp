// The PostScript-queue reader: where in the job it looks, and the page arithmetic.
#include "ReaderTestJobs.h"

#include "client/pipeline/intake/PrinterDeterminationController.h"
#include "client/pipeline/intake/R450PrinterReadFile.h"
#include "client/state/ClientState.h"

using namespace readertest;

namespace {

// Each read() spools a fresh job and registers a new UUID through spool, so a test may read
// several jobs in turn and row() then shows the latest one.
class PostScriptReaderTest : public ReaderTest {
protected:
    // Spools the job and reads it through the printer determination.
    void read(const QByteArray& document, const QByteArray& title = "Report") {
        spool(QStringLiteral("job.prn"), postscriptJob(title, document));
        // The determination reads the file at the current job path; a false result, or any printer
        // type other than R450, records a fatal failure and returns from read() before the test's
        // own checks.
        ASSERT_TRUE(PrinterDeterminationController::sharedInstanceBackground().determinePrinter(
            CurrentJob::shared().currentFilePath.get()));
        ASSERT_EQ(JobSettings::shared().printerType.get(), "R450");
    }
    static QByteArray setup(const QByteArray& colour) {
        // The header gives the page count as "(atend)", so the count has to come from the trailer;
        // an empty colour leaves the ZEControl block out altogether, which the
        // job-without-colour-block test relies on.
        return "%%Pages: (atend)\n%%EndComments\n%%BeginSetup\n" + feature("PageSize", "Letter") +
               (colour.isEmpty() ? QByteArray() : feature("ZEControl", colour)) + "%%EndSetup\n";
    }
    static QByteArray trailer(int pages) {
        return "%%Trailer\n%%Pages: " + QByteArray::number(pages) + "\n%%EOF\n";
    }
    const JobSettings& settings() { return JobSettings::shared(); }
};

TEST_F(PostScriptReaderTest, ColourBlockNearTheTopIsFoundFromTheTop) {
    // The last 5000 bytes hold only the page count: the reader goes back to the top for the
    // job name and the colour block.
    read(setup("Auto") + drawingLines(3000) + trailer(3));
    EXPECT_EQ(settings().docName.get(), "Report");
    EXPECT_EQ(settings().cMode.get(), "Color");
    EXPECT_EQ(settings().defPageSize.get(), "Letter");
    EXPECT_EQ(settings().totalPages.get(), "3");
    // The reader writes the page count and colour into the job's stored row as well as into
    // JobSettings.
    EXPECT_EQ(row().file_tot_page, "3");
    EXPECT_EQ(row().file_color, "Color");
}

TEST_F(PostScriptReaderTest, ReadingFromTheTopEndsWithTheWindowThatHoldsTheColourBlock) {
    // A later page changes the paper size; the reading from the top has ended before it, as it
    // always has, so the job keeps the paper size of its set-up.
    read(setup("Gray") + drawingLines(3000) + feature("PageSize", "Legal") + drawingLines(200) +
         trailer(2));
    // A Gray choice reads as BlackAndWhite.
    EXPECT_EQ(settings().cMode.get(), "BlackAndWhite");
    EXPECT_EQ(settings().defPageSize.get(), "Letter");

    // Lines just after the colour block, within the same window, are still taken.
    read("%%BeginSetup\n" + feature("ZEControl", "Auto") + "%RBINumCopies 2\n%%EndSetup\n" +
         drawingLines(3000) + trailer(4));
    // Four trailer pages times two copies gives 8.
    EXPECT_EQ(settings().numCopies.get(), "2");
    EXPECT_EQ(settings().totalPages.get(), "8");
}

TEST_F(PostScriptReaderTest, JobWithoutColourBlockIsReadToItsEnd) {
    // With no ZEControl block the reading runs on to the end, so the later Tabloid size replaces
    // Letter and the later copies line is taken: 5 pages times 3 copies gives 15.
    read(setup("") + drawingLines(4000) + feature("PageSize", "Tabloid") + "%RBINumCopies 3\n" +
         drawingLines(4000) + trailer(5));
    EXPECT_EQ(settings().docName.get(), "Report");
    // Without a colour block the mode falls back to BlackAndWhite.
    EXPECT_EQ(settings().cMode.get(), "BlackAndWhite");
    EXPECT_EQ(settings().defPageSize.get(), "Tabloid");
    EXPECT_EQ(settings().totalPages.get(), "15");
}

// The cases expect pages times copies; a reduction only where a "%%Page: (filler)" line appears,
// dividing the count by one more than the /Pages value in integer division (7 / 3 is 2, 7 - 2 is
// 5, times 2 copies gives 10); 0 for copies that are not a number; and 0 when there is no trailer
// count.
TEST_F(PostScriptReaderTest, PageArithmetic) {
    const struct {
        const char* name;
        QByteArray document;
        const char* pages;
    } cases[] = {
        {"copies times pages", "%RBINumCopies 2\n" + trailer(3), "6"},
        {"empty pages: 7 - 7 / (1 + 1)",
         "%RBINumCopies 1\n%%Page: (filler) 1\n<< /Pages 1 >>\n" + trailer(7), "4"},
        {"empty pages then copies: (7 - 7 / 3) * 2",
         "%RBINumCopies 2\n%%Page: (filler) 5\n/Pages 2 def\n" + trailer(7), "10"},
        {"no empty page: no reduction", "/Pages 1\n" + trailer(7), "7"},
        {"copies that are no number count as 0", "%RBINumCopies many\n" + trailer(3), "0"},
        {"no page count", "%RBINumCopies 2\n", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read(c.document);
        EXPECT_EQ(settings().totalPages.get(), c.pages);
        EXPECT_EQ(row().file_tot_page, c.pages);
    }
}

TEST_F(PostScriptReaderTest, DuplexFeature) {
    // Duplex None sets the mode to None and leaves the duplex type null; a DuplexTumble choice
    // sets the mode to Duplex and keeps the choice as the type.
    read(feature("Duplex", "None") + trailer(1));
    EXPECT_EQ(settings().duplexMode.get(), "None");
    EXPECT_TRUE(settings().duplexType.get().isNull());

    read(feature("Duplex", "DuplexTumble") + trailer(1));
    EXPECT_EQ(settings().duplexMode.get(), "Duplex");
    EXPECT_EQ(settings().duplexType.get(), "DuplexTumble");
}

TEST_F(PostScriptReaderTest, ShortJobIsReadWhole) {
    const QByteArray document = setup("Auto") + "%RBINumCopies 2\n" + drawingLines(10) + trailer(2);
    // Guards the premise: the whole job stream must fit within one read window, or the test would
    // not be about a short job.
    ASSERT_LT(postscriptJob("Short", document).size(), R450PrinterReadFile::windowSize);
    read(document, "Short");
    EXPECT_EQ(settings().docName.get(), "Short");
    EXPECT_EQ(settings().cMode.get(), "Color");
    // The header's "(atend)" is no page count; the trailer's count is taken.
    EXPECT_EQ(settings().totalPages.get(), "4");
}

TEST_F(PostScriptReaderTest, SettingsLinesAreFoundWhateverBytesSurroundThem) {
    // Seven non-printable bytes including a NUL, so the array is built with an explicit length.
    const QByteArray binary("\x00\xff\x80\x81\xfe\x1b\x04", 7);
    QByteArray document = "%%BeginSetup\r\n" + feature("ZEControl", "Auto");
    // The lines end in CR LF and one in a lone CR, with the binary bytes set right beside the
    // copies line.
    document += binary + "\r\n%RBINumCopies 2\r\n" + binary + "\r";
    document += drawingLines(3000);
    // A binary data section just before the trailer must not hide its page count: 3 pages times 2
    // copies gives 6.
    document += "%%BeginData: 7 Binary Bytes\n" + binary + "\n%%EndData\n" + trailer(3);
    // The title goes in as UTF-8 bytes and must come back decoded as UTF-8.
    read(document, "Caf\xc3\xa9");
    EXPECT_EQ(settings().docName.get(), QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(settings().cMode.get(), "Color");
    EXPECT_EQ(settings().totalPages.get(), "6");
}

TEST_F(PostScriptReaderTest, HeaderValues) {
    // Parses header lines directly, with no job file; the name's inner quotes are dropped, and the
    // MultiPage value is kept on the reader rather than in JobSettings.
    R450PrinterReadFile reader;
    reader.parseR450DriverElements(
        {"@PJL JOB NAME=\"Term \"Final\" Plan\"", "@PJL ZEPAUXJOBINFO DATA=\"MultiPage=4\""});
    EXPECT_EQ(settings().docName.get(), "Term Final Plan");
    EXPECT_EQ(reader.multiPage(), "4");
}

// The cases show the rule: find the key, then the first separator anywhere after it, and return
// the rest with surrounding whitespace trimmed; quotes are kept, and a missing key, a missing
// separator or nothing after the key gives an empty value.
TEST(ScanKeyValueTest, TextAfterTheSeparatorThatFollowsTheKey) {
    const struct {
        const char* key;
        const char* separator;
        const char* line;
        const char* value;
    } cases[] = {
        {"JOB NAME", "=", "@PJL JOB NAME=\"a=b\"", "\"a=b\""},
        {"PageSize", " ", "%%BeginFeature: *PageSize \tLegal \t", "Legal"},
        {"Pages", ": ", "%%Pages: 12", "12"},
        {"Pages", ": ", "%%Pages:12", ""},                      // no separator after the key
        {"Duplex", " ", "=Duplex", ""},                         // nothing follows the key
        {"ZEControl", " ", "%%BeginFeature: *Duplex None", ""}, // key missing
        {"MultiPage", "=", "x = 1 MultiPage = \"2\"", "\"2\""}, // separator before the key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(R450PrinterReadFile::scanKeyValue(c.key, c.separator, c.line), c.value);
    }
}

} // namespace
