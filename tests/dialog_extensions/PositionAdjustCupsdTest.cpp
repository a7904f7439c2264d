/*
 * Runs pde-host as a child process against a private cupsd whose queue uses the
 * position-adjustment PPD and the ZEPPS filter. It then checks the printed output, the values the
 * filter writes back into the queue's PPD, and what the next dialog starts from. runPdeHost turns
 * control operations, extra flags and an optional document into a command line and reads job
 * numbers from the host's output, and waitFor blocks on the scheduler until a job ends. SetUp
 * makes a fresh scheduler, queue and document for each test.
 */
#include "peers/cupsd/ChildProcess.h"
#include "peers/cupsd/CupsdFixture.h"
#include "printdialog/PpdFixtures.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One page whose "(Adjusted) show" line is looked for in the filtered output, proving the document
// itself came through the filter.
const char* kDocument = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                        "/Helvetica findfont 12 scalefont setfont 72 720 moveto (Adjusted) show\n"
                        "showpage\n%%EOF\n";

// Outcome of one pde-host run; ok is true only for exit status 0, and said joins standard output
// and error so checks can search both at once.
struct PdeHostRun {
    bool ok = false;
    int documentJob = 0; // the job of the document, 0 when none was printed
    int panelJob = 0;    // the job the panel sent itself (test print or stored values)
    std::string said;
};

// Runs pde-host unattended on the queue with the panel controls operated in order; prints the
// document when one is given.
PdeHostRun runPdeHost(const CupsdFixture& cupsd, const std::string& queue,
                      const std::vector<std::string>& controls,
                      const std::vector<std::string>& extra = {},
                      const std::filesystem::path& document = {},
                      const std::string& quorRoot = {}) {
    ChildProcessSpec spec;
    spec.program = QUOR_TEST_BINARY_DIR "/bin/pde-host";
    // Through the socket, where the scheduler authenticates the job's user (the filter keeps the
    // values only for such a user).
    spec.arguments = {"pde-host", "--batch", "--server", cupsd.socketPath(), "--queue", queue};
    // One --control pair per entry, so the vector's order is the order of operation; the save test
    // relies on it to switch the adjustment on, type a value and switch it off again.
    for (const std::string& control : controls) {
        spec.arguments.push_back("--control");
        spec.arguments.push_back(control);
    }
    // Extra flags follow the controls and the document goes last; without a document nothing is
    // printed from the command line, so documentJob stays 0.
    spec.arguments.insert(spec.arguments.end(), extra.begin(), extra.end());
    if (!document.empty()) {
        spec.arguments.push_back(document.string());
    }
    std::map<std::string, std::string> environment{{"QT_QPA_PLATFORM", "offscreen"}};
    if (!quorRoot.empty()) {
        // A system root of the test's own, for the os-release it reads.
        environment["QUOR_ROOT"] = quorRoot;
    }
    spec.environment = ChildProcess::environment(environment);
    const ChildProcessResult result = ChildProcess::run(spec);
    PdeHostRun run;
    run.said = result.out + result.err;
    run.ok = result.exitStatus == 0;
    // documentJob comes from "job: N" on standard output and panelJob from the
    // PMPrinterPrintWithFile line on standard error; an absent line leaves 0, which the tests read
    // as no job.
    std::smatch match;
    if (std::regex_search(result.out, match, std::regex("job: (\\d+)"))) {
        run.documentJob = std::stoi(match[1].str());
    }
    if (std::regex_search(result.err, match, std::regex("PMPrinterPrintWithFile: job (\\d+) on"))) {
        run.panelJob = std::stoi(match[1].str());
    }
    return run;
}

// A file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search restarts one past each hit, so overlapping occurrences count: "aaa" holds "aa" twice.
int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

class PositionAdjustCupsd : public ::testing::Test {
protected:
    void SetUp() override {
        CupsdFixture::Options options;
        options.filters = {ZEPPS_PROGRAM};
        cupsd_ = std::make_unique<CupsdFixture>(options);
        std::string error;
        ASSERT_TRUE(cupsd_->start(error)) << error;
        ASSERT_TRUE(cupsd_->addQueue("orvale-posadj", pdeFixturePpd(kPosAdjPpd).toStdString(),
                                     error, {}, "zepps"))
            << error;
        document_ = cupsd_->base() / "document.ps";
        std::ofstream(document_) << kDocument;
    }
    // When waiting fails, the failure is recorded with the scheduler's error log and an empty
    // JobResult comes back, so later checks fail on its fields rather than on an empty optional.
    CupsdFixture::JobResult waitFor(int job) {
        std::string error;
        auto result = cupsd_->waitForJob(job, error);
        EXPECT_TRUE(result) << error << cupsd_->errorLog();
        return result.value_or(CupsdFixture::JobResult{});
    }

    static constexpr const char* kPosAdjPpd = "pde-orvale-posadj.ppd";
    std::unique_ptr<CupsdFixture> cupsd_;
    std::filesystem::path document_;
};

} // namespace

// Prints the document with four controls operated; the output must name every plug-in the PPD
// lists, hold no line prefixed by pde-host itself, and show the option values as the panel formats
// them.
TEST_F(PositionAdjustCupsd, PanelValuesReachThePrinterAndTheNextDialog) {
    // The queue's PPD names all five panels; a person sets the simplex adjustment in one.
    const PdeHostRun run = runPdeHost(
        *cupsd_, "orvale-posadj",
        {"adjustEnableCheckButton=on", "xScaleText=101.5", "yPositionText=-1.2", "skewText=0.29"},
        {}, document_);
    ASSERT_TRUE(run.ok && run.documentJob > 0) << run.said;
    for (const char* plugin :
         {"PrinterSettingPDEPlugin", "PrintPositionAdjustPDEPlugin", "ColorModePDEPlugin",
          "SpColorModePDEPlugin", "ZEPSecurePrintPDEPlugin"}) {
        EXPECT_THAT(run.said, HasSubstr(std::string(plugin) + ":: PDEPanelsForType: ends"));
    }
    EXPECT_THAT(run.said, Not(HasSubstr("pde-host: ")));
    EXPECT_THAT(run.said, HasSubstr("option: ZEScaleAdjSimX1=101.50\n"));
    EXPECT_THAT(run.said, HasSubstr("option: ZENoPrtAdj=false\n"));

    const auto printed = waitFor(run.documentJob);
    EXPECT_EQ(printed.stateText, "completed") << printed.stateMessage << cupsd_->errorLog();
    // Typed values reach the prolog in the filter's forms: 101.5 as 101.50 divided by 100, the
    // untouched Y scale as 100.00, the Y offset -1.2 multiplied by -72 and divided by 25.4, and
    // the skew negated.
    for (const char* line :
         {"globaldict /ZE@_AdjustMode true put\n",
          "globaldict /ZE@_ScaleSimXFront 101.50 100 div put\n",
          "globaldict /ZE@_ScaleSimYFront 100.00 100 div put\n",
          "globaldict /ZE@_OffsetSimYFront -1.2 -72 mul 25.4 div put\n",
          "globaldict /ZE@_SkewSimFront 0.29 neg put\n", "globaldict /ZE@_APResetAdj true put\n"}) {
        EXPECT_THAT(printed.output, HasSubstr(line));
    }
    EXPECT_THAT(printed.output, HasSubstr("(Adjusted) show"));

    // The filter stored the values for the job's user; the next dialog starts from them.
    EXPECT_TRUE(std::regex_search(
        readFile(cupsd_->queuePpd("orvale-posadj")),
        std::regex("\\*PosAdj[^:]+: \"?true,101\\.50,100\\.00,0\\.0,-1\\.2,0\\.29,100\\.00,")))
        << readFile(cupsd_->queuePpd("orvale-posadj"));
    // The stored record runs enable flag, X scale, Y scale, X position, Y position, skew, as the
    // 1.5 typed into X position and the 101.25 into Y scale in the other tests confirm; a run with
    // no controls must report these values back from the queue's PPD.
    const PdeHostRun next = runPdeHost(*cupsd_, "orvale-posadj", {}, {"--pde", "ZEPPSPrtPosAdj"});
    ASSERT_TRUE(next.ok) << next.said;
    EXPECT_THAT(next.said, HasSubstr("option: ZEAdjMode=true\n"));
    EXPECT_THAT(next.said, HasSubstr("option: ZEScaleAdjSimX1=101.50\n"));
    EXPECT_THAT(next.said, HasSubstr("option: ZESkewAdjSim1=0.29\n"));
}

// A test print from the panel alone is a panel job with no document job, named for the test print
// and holding one page of the one-sided test page with the X scale 99 formatted to two decimals.
TEST_F(PositionAdjustCupsd, TestPrintIsOneJobNamedForItWithTheSidesTestPage) {
    const PdeHostRun run =
        runPdeHost(*cupsd_, "orvale-posadj",
                   {"adjustEnableCheckButton=on", "xScaleText=99", "testPrintButton=click"},
                   {"--pde", "ZEPPSPrtPosAdj"});
    ASSERT_TRUE(run.ok && run.panelJob > 0) << run.said;
    EXPECT_EQ(run.documentJob, 0);
    const auto test = waitFor(run.panelJob);
    EXPECT_EQ(test.stateText, "completed") << test.stateMessage << cupsd_->errorLog();
    EXPECT_EQ(test.name, "ZEP Test Print");
    EXPECT_EQ(count(test.output, "%%Page:"), 1) << test.output;
    EXPECT_THAT(test.output, HasSubstr("(One-sided test page) TestMarks"));
    EXPECT_THAT(test.output, HasSubstr("globaldict /ZE@_ScaleSimXFront 99.00 100 div put\n"));

    // On the long edge the two-page test page goes out whole, with the dialog's paper.
    const PdeHostRun duplex = runPdeHost(
        *cupsd_, "orvale-posadj",
        {"adjustEnableCheckButton=on", "longOrShortButtonCell2=on", "testPrintButton=click"},
        {"--pde", "ZEPPSPrtPosAdj", "--choice", "PageSize=Letter"});
    // The long-edge job holds both pages, back included, and its page size comes from the --choice
    // flag.
    ASSERT_TRUE(duplex.ok && duplex.panelJob > 0) << duplex.said;
    const auto longEdge = waitFor(duplex.panelJob);
    EXPECT_EQ(longEdge.stateText, "completed") << longEdge.stateMessage;
    EXPECT_EQ(count(longEdge.output, "%%Page:"), 2) << longEdge.output;
    EXPECT_THAT(longEdge.output, HasSubstr("Two-sided, long edge: back"));
    EXPECT_THAT(longEdge.output, HasSubstr("%%BeginFeature: *PageSize Letter"));
}

// The adjustment is switched on, X position set to 1.5, then switched off before saving; the
// stored record keeps 1.5 with the flag false, so a value typed while enabled survives disabling.
// The save still runs as a job under the test-print name.
TEST_F(PositionAdjustCupsd, SaveStoresTheValuesWithoutPrinting) {
    const PdeHostRun run =
        runPdeHost(*cupsd_, "orvale-posadj",
                   {"adjustEnableCheckButton=on", "xPositionText=1.5",
                    "adjustEnableCheckButton=off", "savePrtSettingsButton=click"},
                   {"--pde", "ZEPPSPrtPosAdj"});
    ASSERT_TRUE(run.ok && run.panelJob > 0) << run.said;
    const auto stored = waitFor(run.panelJob);
    EXPECT_EQ(stored.stateText, "completed") << stored.stateMessage << cupsd_->errorLog();
    EXPECT_EQ(stored.name, "ZEP Test Print");
    // Store-only: nothing reaches the printer, the values reach the PPD (adjustment still off).
    EXPECT_THAT(stored.output, Not(HasSubstr("%!PS")));
    // The scheduler hands a true boolean on as the bare name.
    EXPECT_THAT(cupsd_->errorLog(), HasSubstr(" ZENoPrtAdj "));
    EXPECT_TRUE(std::regex_search(readFile(cupsd_->queuePpd("orvale-posadj")),
                                  std::regex("\\*PosAdj[^:]+: \"?false,100\\.00,100\\.00,1\\.5,")))
        << readFile(cupsd_->queuePpd("orvale-posadj"));
}

// A Linux release numbered 9.5 is no older system: Save still sends the values to the filter,
// which stores them, and the next dialog reads them back.
TEST_F(PositionAdjustCupsd, OnAReleaseNumberedNinePointFiveSaveStoresAndTheNextDialogReads) {
    // Only the release file is created, and both runs pass the same root, so the reading dialog
    // sees the release the saving one saw.
    const std::filesystem::path root = cupsd_->base() / "system-root";
    std::filesystem::create_directories(root / "etc");
    std::ofstream(root / "etc" / "os-release") << "NAME=\"Test\"\nVERSION_ID=\"9.5\"\n";
    const PdeHostRun run = runPdeHost(
        *cupsd_, "orvale-posadj",
        {"adjustEnableCheckButton=on", "yScaleText=101.25", "savePrtSettingsButton=click"},
        {"--pde", "ZEPPSPrtPosAdj"}, {}, root.string());
    ASSERT_TRUE(run.ok && run.panelJob > 0) << run.said;
    const auto stored = waitFor(run.panelJob);
    EXPECT_EQ(stored.stateText, "completed") << stored.stateMessage << cupsd_->errorLog();
    EXPECT_TRUE(std::regex_search(readFile(cupsd_->queuePpd("orvale-posadj")),
                                  std::regex("\\*PosAdj[^:]+: \"?true,100\\.00,101\\.25,")))
        << readFile(cupsd_->queuePpd("orvale-posadj"));

    const PdeHostRun next =
        runPdeHost(*cupsd_, "orvale-posadj", {}, {"--pde", "ZEPPSPrtPosAdj"}, {}, root.string());
    ASSERT_TRUE(next.ok) << next.said;
    EXPECT_THAT(next.said, HasSubstr("option: ZEAdjMode=true\n"));
    EXPECT_THAT(next.said, HasSubstr("option: ZEScaleAdjSimY1=101.25\n"));
}
