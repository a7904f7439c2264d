// Whole jobs through a private cupsd: the scheduler starts ZEPPS as it would for a real queue,
// records its "PPD:" lines in the queue's PPD and hands that PPD to the next job.
#include "filter/FilterSandbox.h"
#include "filter/SettingsProlog.h"
#include "filter/UserAuthScrambler.h"
#include "peers/cupsd/CupsdFixture.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kDocument = "%!PS-Adobe-3.0\n%%Title: plan\n%%Pages: 1\n%%EndComments\n"
                              "/Helvetica findfont 12 scalefont setfont\n"
                              "72 720 moveto (Quor end to end) show\nshowpage\n%%EOF\n";

class FilterCupsdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sandbox_ = std::make_unique<FilterSandbox>();
        const fs::path root = sandbox_->root();
        ::chmod(root.c_str(), 0755);
        CupsdFixture::Options options;
        options.filters = {ZEPPS_PROGRAM};
        options.filterEnvironment = sandbox_->environment();
        cupsd_ = std::make_unique<CupsdFixture>(options);

        // The folders the filter writes belong to the user cupsd runs it as.
        fs::create_directories(root / "var/cache/ZEPWORK");
        fs::create_directories(root / "var/lib/ZEPWORK");
        for (const char* folder : {"var", "var/cache", "var/lib"}) {
            ::chmod((root / folder).c_str(), 0755);
        }
        ::chmod((root / "var/cache/ZEPWORK").c_str(), 0755);
        ::chmod((root / "var/lib/ZEPWORK").c_str(), 0700);
        for (const char* folder : {"var/cache/ZEPWORK", "var/lib/ZEPWORK"}) {
            ASSERT_EQ(::chown((root / folder).c_str(), cupsd_->filterUid(), cupsd_->filterGid()),
                      0);
        }
        sandbox_->writeAccountingTable("alice,42,Alice Smith\nerin,77,Erin Park\n");
        ::chmod((root / "etc").c_str(), 0755);
        ::chmod((root / "etc/ZEPWORK").c_str(), 0755);

        std::string error;
        ASSERT_TRUE(cupsd_->start(error)) << error;
        ASSERT_TRUE(cupsd_->addQueue("orvq", FilterSandbox::fixturePpd("orvale-ps.ppd"), error))
            << error;
        ASSERT_TRUE(
            cupsd_->addQueue("orvu", FilterSandbox::fixturePpd("orvale-ps-userauth.ppd"), error))
            << error;
    }

    static void TearDownTestSuite() {
        cupsd_.reset();
        sandbox_.reset();
    }

    void SetUp() override {
        if (!cupsd_ || !cupsd_->running()) {
            GTEST_SKIP() << "cupsd did not start";
        }
        document_ = sandbox_->writeFile("e2e.ps", kDocument);
        ::chmod(document_.c_str(), 0644);
    }

    CupsdFixture::JobResult
    printJob(const std::string& queue, const std::string& user,
             const std::vector<std::pair<std::string, std::string>>& options) {
        std::string error;
        const auto job = cupsd_->print(queue, document_, options, user, "Quarterly report", error);
        EXPECT_TRUE(job.has_value()) << error;
        if (!job) {
            return {};
        }
        EXPECT_EQ(job->stateText, "completed") << job->stateMessage << "\n" << cupsd_->errorLog();
        return *job;
    }

    static std::unique_ptr<FilterSandbox> sandbox_;
    static std::unique_ptr<CupsdFixture> cupsd_;
    fs::path document_;
};

std::unique_ptr<FilterSandbox> FilterCupsdTest::sandbox_;
std::unique_ptr<CupsdFixture> FilterCupsdTest::cupsd_;

TEST_F(FilterCupsdTest, PrinterReceivesHeaderPrologDocumentAndTrailer) {
    const CupsdFixture::JobResult job =
        printJob("orvq", "alice",
                 {{"com.zepwork.print.Quality2.JobSpool", "true"},
                  {"ZEDrumClean", "true"},
                  {"ZEFileOutput", "On"},
                  {"com.apple.print.JobInfo.PMApplicationName", "Text Editor"}});
    const std::string& out = job.output;
    const std::string uel = kUel;
    EXPECT_EQ(out.rfind(uel + "@PJL ZEPSPOOL MODE=ALL\n@PJL JOB NAME=\"Quarterly report\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"ComputerName=printhost\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"UserName=alice\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"PortName=orvq\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"ReceptionTime=08:20:00 2026/12/13\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"DocumentName=Quarterly report\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"MultiPage=1\"\n"
                              "@PJL ZEPAUXJOBINFO DATA=\"ApplicationName=Text Editor\"\n"
                              "@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=42 USERID=\"Alice Smith\" "
                              "JOBNAME=\"Quarterly report\"\n"
                              "@PJL SET ZEPDRUMCLEANINGMODE = ON\n"
                              "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n[{\n",
                        0),
              0u)
        << out.substr(0, 800);
    EXPECT_NE(out.find("} stopped cleartomark\n" + kDocument + "\x04" + uel + "@PJL EOJ\n" + uel),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - uel.size() - 9), "@PJL EOJ\n" + uel);

    // The copy the filter kept holds exactly the printer stream.
    std::vector<fs::path> copies = sandbox_->copyFiles();
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(sandbox_->readFile(copies.back()), out);
}

TEST_F(FilterCupsdTest, CheckBoxValuesReachTheFilterAsTrue) {
    // The printer-settings panel marks "True"; the scheduler hands booleans on as "true".
    const CupsdFixture::JobResult job = printJob("orvq", "alice", {{"ZERotateSort", "True"}});
    EXPECT_NE(job.output.find("@PJL SET ZEPROTATESORTABLE=ENABLE\n"), std::string::npos);
}

TEST_F(FilterCupsdTest, PpdLinesLandInTheQueuePpdAndAreReadBackByTheNextJob) {
    const std::string name = obfuscateStrType2("erin.p");
    std::vector<std::pair<std::string, std::string>> options = {
        {"ZEUseUserAuth", "1"},   {"ZEUAUserName", name},
        {"ZEUAPassword", "pa55"}, {"com.zepwork.print.pde.UserAuth.type", "Card"},
        {"ZEAdjMode", "true"},    {"ZENoPrtAdj", "false"},
        {"ZEAPResetAdj", "true"}, {"ZEWhiteAdjX", "99.50"},
        {"ZEWhiteAdjY", "101.00"}};
    for (const AdjustmentEntry& entry : kAdjustmentEntries) {
        options.emplace_back(std::string(entry.optionKey), "0.5");
    }
    const CupsdFixture::JobResult first = printJob("orvu", "erin", options);
    EXPECT_NE(first.output.find("PASSWORD=\"pa55\" TYPE=2\n"), std::string::npos);

    // The scheduler has stored the values; the PPD still opens and holds no password.
    const std::string stored = sandbox_->readFile(cupsd_->queuePpd("orvu"));
    EXPECT_NE(stored.find("*UADataerin: " + name + ",STORED," + obfuscateStrType2("77") + ",1\n"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("*ZEAuthType-erin: Card\n"), std::string::npos);
    EXPECT_NE(stored.find("*WhiteAdjerin: 99.50,101.00\n"), std::string::npos);
    EXPECT_EQ(stored.find("pa55"), std::string::npos);
    std::unique_ptr<ppd_file_t, void (*)(ppd_file_t*)> ppd(
        ppdOpenFile(cupsd_->queuePpd("orvu").c_str()), ppdClose);
    ASSERT_NE(ppd, nullptr);
    const ppd_attr_t* posAdj = ppdFindAttr(ppd.get(), "PosAdjerin", nullptr);
    ASSERT_NE(posAdj, nullptr);
    const std::string fields = posAdj->value;
    EXPECT_EQ(std::count(fields.begin(), fields.end(), ','), 26);

    // The next job carries no authentication options: the filter uses what it stored.
    const CupsdFixture::JobResult second = printJob("orvu", "erin", {});
    EXPECT_NE(second.output.find("@PJL ZEPACCESSCONTROL ACCOUNT=\"" + name +
                                 "\" PASSWORD=\"pa55\" TYPE=2\n"
                                 "@PJL COMMENT ACCOUNTNAME=\"erin.p\" ACCOUNTTYPE=\"Card\"\n"),
              std::string::npos)
        << second.output.substr(0, 600);
    EXPECT_NE(second.output.find("@PJL EOJ\n@PJL EOJ\n"), std::string::npos);
}

} // namespace
