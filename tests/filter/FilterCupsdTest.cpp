// Whole jobs through a private cupsd: the scheduler starts ZEPPS as it would for a real queue,
// records its "PPD:" lines in the queue's PPD and hands that PPD to the next job.
#include "filter/FilterSandbox.h"
#include "filter/QueueIdentity.h"
#include "filter/SettingsProlog.h"
#include "filter/UserAuthScrambler.h"
#include "peers/cupsd/CupsdFixture.h"
#include "peers/cupsd/SocketRelay.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <regex>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kDocument = "%!PS-Adobe-3.0\n%%Title: plan\n%%Pages: 1\n%%EndComments\n"
                              "/Helvetica findfont 12 scalefont setfont\n"
                              "72 720 moveto (Quor end to end) show\nshowpage\n%%EOF\n";

std::string currentUser() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_name : "";
}

// A private cupsd that runs ZEPPS in the sandbox; the folders the filter writes belong to the
// user cupsd runs it as. Nothing when it cannot start (the reason in error).
std::unique_ptr<CupsdFixture>
startFilterCupsd(FilterSandbox& sandbox, const std::string& defaultPolicy, std::string& error) {
    const fs::path root = sandbox.root();
    ::chmod(root.c_str(), 0755);
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    options.filterEnvironment = sandbox.environment();
    options.defaultPolicy = defaultPolicy;
    auto cupsd = std::make_unique<CupsdFixture>(options);
    fs::create_directories(root / "var/cache/ZEPWORK");
    fs::create_directories(root / "var/lib/ZEPWORK");
    for (const char* folder : {"var", "var/cache", "var/lib", "var/cache/ZEPWORK"}) {
        ::chmod((root / folder).c_str(), 0755);
    }
    ::chmod((root / "var/lib/ZEPWORK").c_str(), 0700);
    for (const char* folder : {"var/cache/ZEPWORK", "var/lib/ZEPWORK"}) {
        if (::chown((root / folder).c_str(), cupsd->filterUid(), cupsd->filterGid()) != 0) {
            error = "cannot hand " + std::string(folder) + " to the filter's user";
            return nullptr;
        }
    }
    sandbox.writeAccountingTable("alice,42,Alice Smith\n" + currentUser() + ",77,Erin Park\n");
    ::chmod((root / "etc").c_str(), 0755);
    ::chmod((root / "etc/ZEPWORK").c_str(), 0755);
    if (!cupsd->start(error)) {
        return nullptr;
    }
    return cupsd;
}

class FilterCupsdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sandbox_ = std::make_unique<FilterSandbox>();
        std::string error;
        cupsd_ = startFilterCupsd(*sandbox_, "default", error);
        ASSERT_TRUE(cupsd_) << error;
        ASSERT_TRUE(cupsd_->addQueue("orvq", FilterSandbox::fixturePpd("orvale-ps.ppd"), error))
            << error;
        // Under the shipped policy the scheduler authenticates each job's user.
        ASSERT_TRUE(cupsd_->addQueue("orvz", FilterSandbox::fixturePpd("orvale-ps-userauth.ppd"),
                                     error, {}, "zepps"))
            << error;
        // As a real queue's PPD: PostScript reaches the filter only through the print system's
        // own PostScript filter, which applies copies, page ranges and N-up.
        std::string driver = sandbox_->readFile(FilterSandbox::fixturePpd("orvale-ps.ppd"));
        const std::string direct = "*cupsFilter: \"application/postscript 0 ZEPPS\"\n";
        ASSERT_NE(driver.find(direct), std::string::npos);
        driver.erase(driver.find(direct), direct.size());
        ASSERT_TRUE(
            cupsd_->addQueue("orvd", sandbox_->writeFile("orvale-driver.ppd", driver), error))
            << error;
        // The newer form of naming the filter, with and without a Collate option, and the older
        // form with one.
        ASSERT_TRUE(
            cupsd_->addQueue("orv2", FilterSandbox::fixturePpd("orvale-ps-filter2.ppd"), error))
            << error;
        ASSERT_TRUE(
            cupsd_->addQueue("orvc", FilterSandbox::fixturePpd("orvale-ps-collate.ppd"), error))
            << error;
        std::string collate =
            sandbox_->readFile(FilterSandbox::fixturePpd("orvale-ps-collate.ppd"));
        const std::string filter2 =
            "*cupsFilter2: \"application/vnd.cups-postscript application/vnd.zepws-pjl 0 ZEPPS\"\n";
        ASSERT_NE(collate.find(filter2), std::string::npos);
        collate.replace(collate.find(filter2), filter2.size(),
                        "*cupsFilter: \"application/vnd.cups-postscript 0 ZEPPS\"\n");
        ASSERT_TRUE(
            cupsd_->addQueue("orvc1", sandbox_->writeFile("orvale-collate1.ppd", collate), error))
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

    static CupsdFixture::JobResult completed(const std::optional<CupsdFixture::JobResult>& job,
                                             const std::string& error) {
        EXPECT_TRUE(job.has_value()) << error;
        if (!job) {
            return {};
        }
        EXPECT_EQ(job->stateText, "completed") << job->stateMessage << "\n" << cupsd_->errorLog();
        return *job;
    }

    // As the current user, through the socket: the scheduler authenticates the job's user.
    CupsdFixture::JobResult
    printAuthenticated(const std::string& queue,
                       const std::vector<std::pair<std::string, std::string>>& options) {
        std::string error;
        return completed(cupsd_->printThroughSocket(queue, document_, options, currentUser(),
                                                    "Quarterly report", error),
                         error);
    }

    CupsdFixture::JobResult
    printJob(const std::string& queue, const std::string& user,
             const std::vector<std::pair<std::string, std::string>>& options) {
        std::string error;
        return completed(cupsd_->print(queue, document_, options, user, "Quarterly report", error),
                         error);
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
                              "@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=0 USERID=\"alice\" "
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
    const std::string user = currentUser();
    const CupsdFixture::JobResult first = printAuthenticated("orvz", options);
    EXPECT_NE(first.output.find("PASSWORD=\"pa55\" TYPE=2\n"), std::string::npos);

    // The scheduler has stored the adjustment values; the PPD, which every client can fetch,
    // still opens and holds nothing of the account: not its name, id, type or password.
    const std::string stored = sandbox_->readFile(cupsd_->queuePpd("orvz"));
    EXPECT_NE(stored.find("*WhiteAdj" + user + ": 99.50,101.00\n"), std::string::npos);
    for (const std::string& secret : {name, obfuscateStrType2("77"), std::string("pa55"),
                                      std::string("Card"), "UAData" + user, "ZEAuthType-" + user}) {
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret << " in\n" << stored;
    }
    std::unique_ptr<ppd_file_t, void (*)(ppd_file_t*)> ppd(
        ppdOpenFile(cupsd_->queuePpd("orvz").c_str()), ppdClose);
    ASSERT_NE(ppd, nullptr);
    const ppd_attr_t* posAdj = ppdFindAttr(ppd.get(), ("PosAdj" + user).c_str(), nullptr);
    ASSERT_NE(posAdj, nullptr);
    const std::string fields = posAdj->value;
    EXPECT_EQ(std::count(fields.begin(), fields.end(), ','), 26);

    // The next job carries no authentication options: the filter uses what it stored.
    const CupsdFixture::JobResult second = printAuthenticated("orvz", {});
    EXPECT_NE(second.output.find("@PJL ZEPACCESSCONTROL ACCOUNT=\"" + name +
                                 "\" PASSWORD=\"pa55\" TYPE=2\n"
                                 "@PJL COMMENT ACCOUNTNAME=\"erin.p\" ACCOUNTTYPE=\"Card\"\n"),
              std::string::npos)
        << second.output.substr(0, 600);
    EXPECT_NE(second.output.find("@PJL EOJ\n@PJL EOJ\n"), std::string::npos);
}

TEST_F(FilterCupsdTest, AccountingIdServesOnlyTheUserThePrintSystemAuthenticated) {
    // "lp -U alice" from any account on a queue that asks for no authentication: alice's
    // accounting id in the table is not the sender's, and the job log says it was left out.
    const CupsdFixture::JobResult claimed = printJob("orvq", "alice", {});
    EXPECT_NE(claimed.output.find("@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=0 USERID=\"alice\""),
              std::string::npos)
        << claimed.output.substr(0, 800);
    EXPECT_EQ(claimed.output.find("Alice Smith"), std::string::npos);
    EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(claimed.id) +
                                      "] job-accounting id not used"),
              std::string::npos);
    // The user the scheduler authenticated gets the table's entry.
    const CupsdFixture::JobResult own = printAuthenticated("orvz", {});
    EXPECT_NE(own.output.find("@PJL ZEPJOBACCOUNTJOB USERID=\"Erin Park\""), std::string::npos)
        << own.output.substr(0, 800);
}

// The PostScript part of a printer stream: from the language switch to the end-of-file byte.
std::string postScriptOf(const std::string& stream) {
    const std::string enter = "@PJL ENTER LANGUAGE=POSTSCRIPT\n";
    const std::size_t begin = stream.find(enter);
    const std::size_t end = stream.rfind('\x04');
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        return {};
    }
    return stream.substr(begin + enter.size(), end - begin - enter.size());
}

std::size_t pagesOf(const std::string& stream) {
    std::size_t count = 0;
    for (std::size_t at = stream.find("\n%%Page:"); at != std::string::npos;
         at = stream.find("\n%%Page:", at + 1)) {
        ++count;
    }
    return count;
}

// Ghostscript, as a PostScript printer would, runs the PostScript the printer gets; the answer
// is empty when it ran clean, else what it said.
std::string ghostscriptFault(const FilterSandbox& sandbox, const std::string& stream) {
    const fs::path file = sandbox.writeFile("to-printer.ps", postScriptOf(stream));
    ChildProcessSpec gs;
    gs.program = "/usr/bin/gs";
    gs.arguments = {"gs",         "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage",
                    file.string()};
    gs.environment = ChildProcess::environment({});
    const ChildProcessResult result = ChildProcess::run(gs);
    if (result.exitStatus == 0 && result.err.find("Error") == std::string::npos) {
        return {};
    }
    return "status " + std::to_string(result.exitStatus) + ": " + result.out + result.err;
}

TEST_F(FilterCupsdTest, CopiesReachThePrinterOnceWhateverFormThePpdNamesTheFilterIn) {
    std::string document = "%!PS-Adobe-3.0\n%%Pages: 5\n%%EndComments\n";
    for (int page = 1; page <= 5; ++page) {
        document += "%%Page: " + std::to_string(page) + " " + std::to_string(page) +
                    "\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (page " +
                    std::to_string(page) + ") show showpage\n";
    }
    document += "%%EOF\n";
    const fs::path five = sandbox_->writeFile("five.ps", document);
    ::chmod(five.c_str(), 0644);
    // The same five pages as PDF, which reaches the filter through the print system's PDF and
    // PostScript filters.
    const fs::path pdf = sandbox_->root() / "five.pdf";
    ChildProcessSpec convert;
    convert.program = "/usr/bin/gs";
    convert.arguments = {"gs",
                         "-q",
                         "-dSAFER",
                         "-dBATCH",
                         "-dNOPAUSE",
                         "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + pdf.string(),
                         five.string()};
    convert.environment = ChildProcess::environment({});
    ASSERT_EQ(ChildProcess::run(convert).exitStatus, 0);
    ::chmod(pdf.c_str(), 0644);

    const std::vector<std::pair<std::string, std::string>> rotated = {
        {"copies", "3"}, {"collate", "true"}, {"ZERotateSort", "true"}};
    const struct {
        const char* queue;
        const char* form;
        std::vector<std::pair<std::string, std::string>> options;
        std::size_t pages;         // in the PostScript the printer gets
        const char* quantity;      // the rotate-sort lines' QTY, or nothing
        const char* copiesRequest; // what the PostScript asks the printer for, or nothing
    } cases[] = {
        // No Collate option: the print system repeats the pages for every copy; the printer
        // makes one of what it gets, whichever way the PPD names the filter.
        {"orvd", "cupsFilter, no Collate", rotated, 15, "1", nullptr},
        {"orv2", "cupsFilter2, no Collate", rotated, 15, "1", nullptr},
        // A Collate option leaves collated copies to the printer: one set, and the printer is
        // asked for the copies once, by QTY, so it can rotate between them.
        {"orvc", "cupsFilter2, Collate", rotated, 5, "3", "*NumCopies 1"},
        {"orvc1", "cupsFilter, Collate", rotated, 5, "3", "*NumCopies 1"},
        // Without rotate sort the print system's request for the copies stands alone.
        {"orvc",
         "cupsFilter2, Collate, no rotate sort",
         {{"copies", "3"}, {"collate", "true"}},
         5,
         nullptr,
         "*NumCopies 3"},
        // Straight to the filter (test queues only): the printer makes the copies.
        {"orvq", "direct", rotated, 5, "3", nullptr},
    };
    for (const auto& c : cases) {
        for (const fs::path& input : {five, pdf}) {
            if (std::string(c.queue) == "orvq" && input == pdf) {
                continue; // PDF never reaches the filter unconverted
            }
            SCOPED_TRACE(std::string(c.queue) + " (" + c.form + "), " + input.filename().string());
            std::string error;
            const CupsdFixture::JobResult job =
                completed(cupsd_->print(c.queue, input, c.options, "alice", "Five", error), error);
            const std::string ps = postScriptOf(job.output);
            EXPECT_EQ(pagesOf(ps), c.pages) << job.output.substr(0, 1500);
            if (c.quantity != nullptr) {
                EXPECT_NE(job.output.find("@PJL SET ZEPROTATESORTABLE=ENABLE\n"
                                          "@PJL SET ZEPROTATESORTMODE=TRANCEMITONCE\n"
                                          "@PJL SET QTY=" +
                                          std::string(c.quantity) + "\n@PJL SET COPIES=1\n"),
                          std::string::npos)
                    << job.output.substr(0, 1500);
            } else {
                EXPECT_EQ(job.output.find("QTY="), std::string::npos);
            }
            // At most one of the two ways asks for more than one copy.
            if (c.copiesRequest != nullptr) {
                EXPECT_NE(ps.find(std::string("%RBIBeginNonPPDFeature: ") + c.copiesRequest + "\n"),
                          std::string::npos);
            }
            if (c.quantity != nullptr) {
                EXPECT_EQ(ps.find("NumCopies 3"), std::string::npos);
            }
            EXPECT_EQ(ghostscriptFault(*sandbox_, job.output), "");
        }
    }
}

// The sheets a printer gives for the stream: Ghostscript runs its PostScript as a printer would,
// a request for copies in it included, and the PJL header's number of sets and copies of each
// page multiply what it makes.
std::size_t sheetsOf(const FilterSandbox& sandbox, const std::string& stream) {
    const fs::path folder = sandbox.root() / "sheets";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = sandbox.writeFile("sheets.ps", postScriptOf(stream));
    ChildProcessSpec gs;
    gs.program = "/usr/bin/gs";
    gs.arguments = {"gs",         "-q",
                    "-dSAFER",    "-dBATCH",
                    "-dNOPAUSE",  "-sDEVICE=pgmraw",
                    "-r10",       "-sOutputFile=" + (folder / "%03d.pgm").string(),
                    file.string()};
    gs.environment = ChildProcess::environment({});
    if (ChildProcess::run(gs).exitStatus != 0) {
        return 0;
    }
    std::size_t sheets = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++sheets;
    }
    const std::string header = stream.substr(0, stream.find("@PJL ENTER LANGUAGE"));
    for (const std::string key : {"\n@PJL SET QTY=", "\n@PJL SET COPIES="}) {
        const std::size_t at = header.rfind(key);
        if (at != std::string::npos) {
            sheets *= std::stoul(header.substr(at + key.size()));
        }
    }
    return sheets;
}

std::string fivePages(const std::string& headerComments, const std::string& setup = {}) {
    std::string document =
        "%!PS-Adobe-3.0\n" + headerComments + "%%Pages: 5\n%%EndComments\n" + setup;
    for (int page = 1; page <= 5; ++page) {
        document += "%%Page: " + std::to_string(page) + " " + std::to_string(page) +
                    "\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (page " +
                    std::to_string(page) + ") show showpage\n";
    }
    return document + "%%EOF\n";
}

TEST_F(FilterCupsdTest, EveryCopyIsPrintedOnceWhicheverWayTheDocumentEntersTheQueue) {
    const fs::path five = sandbox_->writeFile("five-pages.ps", fivePages(""));
    // Saved from an earlier print: the print system's mark of that print stands in its head.
    const fs::path saved = sandbox_->writeFile("five-saved.ps", fivePages("%RBINumCopies: 1\n"));
    ::chmod(five.c_str(), 0644);
    ::chmod(saved.c_str(), 0644);
    using Options = std::vector<std::pair<std::string, std::string>>;
    // Sent as the print system's own PostScript, the document skips its PostScript filter and
    // reaches ZEPPS as it is.
    const std::pair<std::string, std::string> straight = {"document-format",
                                                          "application/vnd.cups-postscript"};
    const Options collated = {{"copies", "3"}, {"collate", "true"}};
    const Options rotated = {{"copies", "3"}, {"collate", "true"}, {"ZERotateSort", "true"}};
    const Options uncollated = {{"copies", "3"}};
    const struct {
        std::vector<const char*> queues;
        fs::path document;
        Options options;
        bool straight;
        const char* quantity; // the rotate-sort lines' QTY, or nothing
    } cases[] = {
        {{"orvd", "orv2", "orvc", "orvc1"}, five, collated, true, nullptr},
        {{"orvd", "orvc1"}, five, uncollated, true, nullptr},
        {{"orvd", "orvc"}, five, rotated, true, "3"},
        {{"orvd", "orvc"}, saved, rotated, true, "3"},
        // Through the print system's PostScript filter, whose mark follows the document's own:
        // on a printer that collates, the printer makes the sets and rotates them.
        {{"orvc", "orvc1"}, saved, rotated, false, "3"},
        {{"orvd"}, saved, rotated, false, "1"},
        {{"orvc"}, saved, collated, false, nullptr},
    };
    for (const auto& c : cases) {
        for (const char* queue : c.queues) {
            Options options = c.options;
            if (c.straight) {
                options.push_back(straight);
            }
            SCOPED_TRACE(std::string(queue) + ", " + c.document.filename().string() + ", " +
                         std::to_string(options.size()) + " options" +
                         (c.straight ? ", straight" : ""));
            std::string error;
            const CupsdFixture::JobResult job =
                completed(cupsd_->print(queue, c.document, options, "alice", "Five", error), error);
            EXPECT_EQ(sheetsOf(*sandbox_, job.output), 15u) << job.output.substr(0, 1500);
            if (c.quantity != nullptr) {
                EXPECT_NE(
                    job.output.find("@PJL SET ZEPROTATESORTMODE=TRANCEMITONCE\n@PJL SET QTY=" +
                                    std::string(c.quantity) + "\n@PJL SET COPIES=1\n"),
                    std::string::npos)
                    << job.output.substr(0, 1500);
            }
            // The job log says what was done, and nothing untrue.
            const std::string tag = "[Job " + std::to_string(job.id) + "] ";
            const std::string log = cupsd_->errorLog();
            if (std::string(queue).find("orvc") == 0) {
                EXPECT_EQ(log.find(tag + "rotate sort: the print system made every copy"),
                          std::string::npos);
            }
            if (c.straight) {
                EXPECT_NE(log.find(tag + (c.quantity != nullptr ? "rotate sort: nothing before"
                                                                : "nothing before the filter")),
                          std::string::npos);
            }
            EXPECT_EQ(ghostscriptFault(*sandbox_, job.output), "");
        }
    }
}

// Header comments as an application may write them: every font the document needs, one
// continuation line each, until the comments fill the given size.
std::string longHeaderComments(std::size_t size) {
    std::string comments = "%%DocumentNeededResources: font Helvetica\n";
    for (int font = 100000; comments.size() < size; ++font) {
        comments += "%%+ font Font" + std::to_string(font) + "\n";
    }
    return comments;
}

TEST_F(FilterCupsdTest, ThePrinterBehindTheSocketBackendIsAskedForTheCopies) {
    // A printer on the network, as the print system's own socket backend reaches it: each job
    // is one connection, whole once the backend closes it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::mutex mutex;
    std::vector<std::string> received;
    std::thread printer([&] {
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::string data;
            char buffer[65536];
            ssize_t got = 0;
            while ((got = ::read(connection, buffer, sizeof buffer)) > 0) {
                data.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(connection);
            const std::lock_guard<std::mutex> lock(mutex);
            received.push_back(std::move(data));
        }
    });
    struct Stop {
        int listener;
        std::thread& printer;
        ~Stop() {
            ::shutdown(listener, SHUT_RDWR);
            printer.join();
            ::close(listener);
        }
    } stop{listener, printer};
    std::string error;
    ASSERT_TRUE(cupsd_->addQueue("orvs", FilterSandbox::fixturePpd("orvale-ps-filter2.ppd"), error,
                                 "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port))))
        << error;
    const fs::path five = sandbox_->writeFile("five-socket.ps", fivePages(""));
    // Its print system's mark stands past the first 64 KiB of the stream.
    const fs::path longHead =
        sandbox_->writeFile("five-socket-long.ps", fivePages(longHeaderComments(70 * 1024)));
    ::chmod(five.c_str(), 0644);
    ::chmod(longHead.c_str(), 0644);
    const std::vector<std::pair<std::string, std::string>> collated = {{"copies", "3"},
                                                                       {"collate", "true"}};
    std::vector<std::pair<std::string, std::string>> straight = collated;
    straight.emplace_back("document-format", "application/vnd.cups-postscript");
    const struct {
        fs::path document;
        std::vector<std::pair<std::string, std::string>> options;
    } cases[] = {{five, straight}, {longHead, collated}};
    std::size_t jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.filename().string());
        const std::optional<CupsdFixture::JobResult> job =
            cupsd_->print("orvs", c.document, c.options, "alice", "Five", error);
        ASSERT_TRUE(job) << error;
        EXPECT_EQ(job->stateText, "completed") << cupsd_->errorLog();
        ++jobs;
        // The backend has closed its connection by now; the printer's side may still read it.
        std::string stream;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stream.empty() && std::chrono::steady_clock::now() < deadline) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (received.size() >= jobs) {
                    stream = received[jobs - 1];
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(sheetsOf(*sandbox_, stream), 15u) << stream.substr(0, 1500);
    }
}

TEST_F(FilterCupsdTest, AJobGivenAPinIsPrintedOnlyHeld) {
    const std::string type = "com.zepwork.print.SecurePrint.Type";
    const std::string pin = "com.zepwork.print.SecurePrint.Password";
    const std::pair<std::string, std::string> name = {"com.zepwork.print.SecurePrint.Name",
                                                      "Plans"};
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        const char* held; // the hold line the printer gets; nothing: printed openly
        bool refused;
    } cases[] = {
        // lp, scripts and other dialogs need not spell the type as the panel does.
        {{{type, "secure"}, name, {pin, "2468"}}, "@PJL ZEPSECURE PASSWORD=2468\n", false},
        {{{type, "SECURE"}, name, {pin, "2468"}}, "@PJL ZEPSECURE PASSWORD=2468\n", false},
        {{{type, "spool"}, name, {pin, "2468"}},
         "@PJL ZEPSECURE PASSWORD=2468 PERMANENT=ON\n",
         false},
        // A PIN with a type the printer cannot hold by, or none: stopped, never printed openly.
        {{{type, "Hold"}, name, {pin, "2468"}}, nullptr, true},
        {{{type, ""}, name, {pin, "2468"}}, nullptr, true},
        {{name, {pin, "2468"}}, nullptr, true},
        // The panel's normal print keeps its (disabled) PIN field's text beside it.
        {{{type, "Normal"}, name, {pin, "2468"}}, nullptr, false},
        {{{type, "Hold"}, name}, nullptr, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& [key, value] : c.options) {
            trace += key + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        // Each job's own title tells its output from an earlier job's.
        const std::string title = "Case " + std::to_string(++number);
        std::string error;
        const std::optional<CupsdFixture::JobResult> job =
            cupsd_->print("orvq", document_, c.options, "alice", title, error);
        ASSERT_TRUE(job) << error;
        const std::string tag = "[Job " + std::to_string(job->id) + "] ";
        if (c.refused) {
            // The print system keeps a job its filter stopped, for the user to see why.
            EXPECT_EQ(job->stateText, "stopped");
            EXPECT_EQ(job->output.find("DocumentName=" + title + "\""), std::string::npos);
            EXPECT_NE(cupsd_->errorLog().find(tag + "job refused: it carries a secure print PIN"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(job->stateText, "completed") << cupsd_->errorLog();
        EXPECT_NE(job->output.find("DocumentName=" + title + "\""), std::string::npos);
        if (c.held != nullptr) {
            EXPECT_NE(job->output.find(kUel + std::string(c.held) + "@PJL JOB NAME=\"Plans\"\n"),
                      std::string::npos)
                << job->output.substr(0, 400);
        } else {
            EXPECT_EQ(job->output.find("ZEPSECURE"), std::string::npos);
            EXPECT_EQ(job->output.find("2468"), std::string::npos);
        }
    }
}

TEST_F(FilterCupsdTest, CopiesAreMadeOnceHoweverLongTheDocumentsHeaderComments) {
    // The print system's PostScript filter writes its mark after the document's own header
    // comments: here past the first 64 KiB.
    const fs::path longHead =
        sandbox_->writeFile("five-long-head.ps", fivePages(longHeaderComments(70 * 1024)));
    ::chmod(longHead.c_str(), 0644);
    using Options = std::vector<std::pair<std::string, std::string>>;
    const struct {
        std::vector<const char*> queues;
        Options options;
        std::size_t sheets;
    } cases[] = {
        {{"orvd", "orv2", "orvc", "orvc1"}, {{"copies", "3"}, {"collate", "true"}}, 15},
        {{"orvd", "orvc"}, {{"copies", "10"}, {"collate", "true"}}, 50},
        {{"orvd", "orvc1"}, {{"copies", "3"}}, 15},
        {{"orvd", "orvc"}, {{"copies", "3"}, {"collate", "true"}, {"ZERotateSort", "true"}}, 15},
    };
    for (const auto& c : cases) {
        for (const char* queue : c.queues) {
            SCOPED_TRACE(std::string(queue) + ", " + c.options.front().second + " copies, " +
                         std::to_string(c.options.size()) + " options");
            std::string error;
            const CupsdFixture::JobResult job =
                completed(cupsd_->print(queue, longHead, c.options, "alice", "Five", error), error);
            EXPECT_EQ(sheetsOf(*sandbox_, job.output), c.sheets) << job.output.substr(0, 600);
            const std::string log = cupsd_->errorLog();
            EXPECT_EQ(log.find("[Job " + std::to_string(job.id) + "] nothing before the filter"),
                      std::string::npos);
            EXPECT_EQ(ghostscriptFault(*sandbox_, job.output), "");
        }
    }

    // Header comments the filter cannot hold ahead of the job header: the job stops before
    // anything reaches the printer, rather than risk a second round of copies.
    const fs::path endless =
        sandbox_->writeFile("five-endless-head.ps", fivePages(longHeaderComments(17 << 20)));
    ::chmod(endless.c_str(), 0644);
    std::string error;
    const std::optional<CupsdFixture::JobResult> job = cupsd_->print(
        "orvc", endless, {{"copies", "3"}, {"collate", "true"}}, "alice", "Endless head", error);
    ASSERT_TRUE(job) << error;
    EXPECT_EQ(job->stateText, "stopped");
    EXPECT_EQ(job->output.find("DocumentName=Endless head\""), std::string::npos);
    EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(job->id) +
                                      "] the document\\'s header comments do not end"),
              std::string::npos);
}

TEST_F(FilterCupsdTest, TheCopiesAskedOfThePrinterFollowTheQueuesCollateDefault) {
    // A printer that collates, set up to collate unless a job says otherwise.
    std::string collating = sandbox_->readFile(FilterSandbox::fixturePpd("orvale-ps-collate.ppd"));
    const std::string off = "*DefaultCollate: False\n";
    ASSERT_NE(collating.find(off), std::string::npos);
    collating.replace(collating.find(off), off.size(), "*DefaultCollate: True\n");
    std::string error;
    ASSERT_TRUE(
        cupsd_->addQueue("orvct", sandbox_->writeFile("orvale-collating.ppd", collating), error))
        << error;
    const fs::path five = sandbox_->writeFile("five-collate.ps", fivePages(""));
    ::chmod(five.c_str(), 0644);
    const std::pair<std::string, std::string> straight = {"document-format",
                                                          "application/vnd.cups-postscript"};
    const char* collated = "\n@PJL SET QTY=3\n@PJL SET COPIES=1\n";
    const char* uncollated = "\n@PJL SET QTY=1\n@PJL SET COPIES=3\n";
    const struct {
        const char* queue;
        std::vector<std::pair<std::string, std::string>> options;
        const char* asked;
    } cases[] = {
        {"orvct", {{"copies", "3"}, straight}, collated},
        {"orvct", {{"copies", "3"}, {"collate", "false"}, straight}, uncollated},
        {"orvct",
         {{"copies", "3"},
          {"multiple-document-handling", "separate-documents-uncollated-copies"},
          straight},
         uncollated},
        {"orvc", {{"copies", "3"}, straight}, uncollated},
        {"orvc", {{"copies", "3"}, {"collate", "true"}, straight}, collated},
        {"orvd", {{"copies", "3"}, straight}, uncollated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + ", " + std::to_string(c.options.size()) + " options");
        const CupsdFixture::JobResult job =
            completed(cupsd_->print(c.queue, five, c.options, "alice", "Five", error), error);
        const std::string header = job.output.substr(0, job.output.find("@PJL ENTER LANGUAGE"));
        EXPECT_NE(header.find(c.asked), std::string::npos) << header;
        EXPECT_EQ(sheetsOf(*sandbox_, job.output), 15u);
    }
}

TEST_F(FilterCupsdTest, OneCopyOfADocumentThatKeptItsCopiesRequestPrintsOneSet) {
    // Saved from an earlier print of three copies: the print system's mark and its request for
    // the copies stand in the document, which is sent as the print system's own PostScript.
    const std::string request = "%RBIBeginNonPPDFeature: *NumCopies 3\n"
                                "3/languagelevel where{pop languagelevel 2 ge}{false}ifelse\n"
                                "{1 dict begin/NumCopies exch def currentdict end setpagedevice}\n"
                                "{userdict/#copies 3 -1 roll put}ifelse\n"
                                "%RBIEndNonPPDFeature\n";
    const fs::path kept =
        sandbox_->writeFile("five-kept.ps", fivePages("%RBINumCopies: 3\n",
                                                      "%%BeginSetup\n" + request + "%%EndSetup\n"));
    ::chmod(kept.c_str(), 0644);
    for (const char* queue : {"orvd", "orvc"}) {
        for (const std::size_t copies : {1u, 2u}) {
            SCOPED_TRACE(std::string(queue) + ", " + std::to_string(copies) + " copies");
            std::string error;
            const CupsdFixture::JobResult job =
                completed(cupsd_->print(queue, kept,
                                        {{"copies", std::to_string(copies)},
                                         {"document-format", "application/vnd.cups-postscript"}},
                                        "alice", "Five", error),
                          error);
            EXPECT_EQ(sheetsOf(*sandbox_, job.output), 5 * copies) << job.output.substr(0, 1500);
        }
    }
}

TEST_F(FilterCupsdTest, ASecureTypeGivenUnderTwoSpellingsThatDisagreeStopsTheJob) {
    // A client that builds its own request can give the type under two spellings; the print
    // system keeps both.
    const std::string type = "com.zepwork.print.SecurePrint.Type";
    const std::string otherType = "com.zepwork.print.securePrint.type";
    const std::pair<std::string, std::string> pin = {"com.zepwork.print.SecurePrint.Password",
                                                     "2468"};
    const std::pair<std::string, std::string> name = {"com.zepwork.print.SecurePrint.Name",
                                                      "Plans"};
    const struct {
        std::vector<std::pair<std::string, std::string>> attributes;
        bool refused;
    } cases[] = {
        {{{type, "Secure"}, {otherType, "Normal"}, pin, name}, true},
        {{{otherType, "Normal"}, {type, "Secure"}, pin, name}, true},
        {{{type, "Spool"}, {otherType, "Secure"}, pin, name}, true},
        // The same type in another case is no disagreement.
        {{{type, "Secure"}, {otherType, "SECURE"}, pin, name}, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string title = "Spelling " + std::to_string(++number);
        SCOPED_TRACE(title);
        std::string error;
        const std::optional<CupsdFixture::JobResult> job =
            cupsd_->printWithAttributes("orvq", document_, c.attributes, "alice", title, error);
        ASSERT_TRUE(job) << error;
        if (c.refused) {
            EXPECT_EQ(job->stateText, "stopped");
            EXPECT_EQ(job->output.find("DocumentName=" + title + "\""), std::string::npos);
            EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(job->id) +
                                              "] job refused: its secure print type is given "
                                              "more than once"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(job->stateText, "completed") << cupsd_->errorLog();
        EXPECT_NE(job->output.find(kUel + std::string("@PJL ZEPSECURE PASSWORD=2468\n"
                                                      "@PJL JOB NAME=\"Plans\"\n")),
                  std::string::npos)
            << job->output.substr(0, 400);
    }
}

TEST_F(FilterCupsdTest, AHeldPrintFromTheEncryptedPanelIsStoppedNeverPrintedOpenly) {
    std::string error;
    for (const char* ppd : {"pde-secure-encrypted.ppd", "pde-secure-encrypted-copies.ppd"}) {
        ASSERT_TRUE(cupsd_->addQueue(std::string(ppd).find("copies") != std::string::npos ? "orvec"
                                                                                          : "orve",
                                     FilterSandbox::fixturePpd(ppd), error))
            << error;
    }
    const std::string key = "com.zepwork.print.SecurePrint";
    const std::string digest = "81dc9bdb52d04dc20036dbd8313ed055";
    const char* held = "job refused: it asks to be held at the printer";
    const struct {
        const char* queue;
        std::vector<std::pair<std::string, std::string>> options;
        const char* refusal; // what the job log says; nothing: printed
    } cases[] = {
        {"orve", {{key, "Type=PRIVATE&Name=Plans&Password=" + digest}}, held},
        {"orve", {{key, "Type=SHARED&Name=&Password="}}, held},
        {"orvec", {{key, "Type=PRIVATE&Name=&Password=" + digest}, {"copies", "3"}}, held},
        // As the print system passes it on to any queue.
        {"orvq", {{key, "Type=PRIVATE&Name=Plans&Password=" + digest}}, held},
        // Under a spelling the queue policy does not keep private.
        {"orve",
         {{"com.zepwork.print.secureprint", "Type=PRIVATE&Name=&Password=" + digest}},
         // The job log escapes quotes.
         "job option \\\"com.zepwork.print.secureprint\\\" refused"},
        {"orve", {{key, "Type=NORMAL&Name=&Password="}}, nullptr},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string title = "Encrypted " + std::to_string(++number);
        SCOPED_TRACE(title + " on " + c.queue + ": " + c.options.front().second);
        const std::optional<CupsdFixture::JobResult> job =
            cupsd_->print(c.queue, document_, c.options, "alice", title, error);
        ASSERT_TRUE(job) << error;
        if (c.refusal != nullptr) {
            EXPECT_EQ(job->stateText, "stopped");
            EXPECT_EQ(job->output.find("DocumentName=" + title + "\""), std::string::npos);
            const std::string log = cupsd_->errorLog();
            const std::size_t line = log.find("[Job " + std::to_string(job->id) + "] " + c.refusal);
            ASSERT_NE(line, std::string::npos)
                << log.substr(log.size() - std::min<std::size_t>(log.size(), 3000));
            if (c.refusal == held) {
                EXPECT_NE(
                    log.substr(line, log.find('\n', line) - line).find("this queue cannot hold"),
                    std::string::npos);
            }
            continue;
        }
        EXPECT_EQ(job->stateText, "completed") << cupsd_->errorLog();
        EXPECT_NE(job->output.find("DocumentName=" + title + "\""), std::string::npos);
        EXPECT_EQ(job->output.find("ZEPSECURE"), std::string::npos);
    }
}

TEST_F(FilterCupsdTest, AJobThatPrintedWithoutItsCopyIsCompleted) {
    // The copy folder cannot be written: the job prints whole, and a failed status would have
    // the scheduler stop it and print it again on a restart.
    const fs::path folder = sandbox_->root() / "var/cache/ZEPWORK";
    ::chmod(folder.c_str(), 0555);
    const std::size_t copies = sandbox_->copyFiles().size();
    const CupsdFixture::JobResult job = printJob("orvq", "alice", {{"ZEFileOutput", "On"}});
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(job.stateText, "completed");
    EXPECT_NE(job.output.find(kDocument + "\x04"), std::string::npos);
    EXPECT_EQ(sandbox_->copyFiles().size(), copies);
    EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(job.id) +
                                      "] unable to create the job copy"),
              std::string::npos);
}

TEST_F(FilterCupsdTest, AJobRestartedFromTheHistoryGoesWithoutTheKeptAccount) {
    // The account kept on one job serves the user's next one...
    const std::string name = obfuscateStrType2("erin.r");
    printAuthenticated(
        "orvz", {{"ZEUseUserAuth", "1"}, {"ZEUAUserName", name}, {"ZEUAPassword", "r3start"}});
    const CupsdFixture::JobResult job = printAuthenticated("orvz", {});
    ASSERT_NE(job.output.find("PASSWORD=\"r3start\" TYPE=2\n"), std::string::npos);

    // ...but the scheduler restarts a job from its history without saying who the job's user
    // is (no AUTH_USERNAME): it prints with its own options only, and the job log says so.
    ChildProcessSpec restart;
    restart.program = "/usr/bin/lp";
    restart.arguments = {"lp", "-h",     cupsd_->socketPath(), "-i", std::to_string(job.id),
                         "-H", "restart"};
    restart.environment = cupsd_->clientEnvironment();
    const ChildProcessResult restarted = ChildProcess::run(restart);
    ASSERT_EQ(restarted.exitStatus, 0) << restarted.out << restarted.err;
    std::string error;
    const CupsdFixture::JobResult again = completed(cupsd_->waitForJob(job.id, error), error);
    EXPECT_NE(again.output.find("@PJL ZEPACCESSCONTROL ID=\""), std::string::npos)
        << again.output.substr(0, 600);
    EXPECT_EQ(again.output.find("r3start"), std::string::npos);
    EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(job.id) +
                                      "] stored user authentication data not used"),
              std::string::npos);
}

TEST_F(FilterCupsdTest, AUsersValuesNeverTakeThoseOfAUserNamedAlikeButForCase) {
    // The queue holds the values of a user whose name differs from the job's user only in case.
    std::string other = currentUser();
    ASSERT_FALSE(other.empty());
    other[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(other[0])));
    ASSERT_NE(other, currentUser());
    const std::string kept = "*WhiteAdj" + other + ": 101.50,102.50\n*PosAdj" + other + ": true\n";
    const fs::path ppd = sandbox_->writeFile(
        "orvale-alike.ppd",
        sandbox_->readFile(FilterSandbox::fixturePpd("orvale-ps-userauth.ppd")) + kept);
    std::string error;
    ASSERT_TRUE(cupsd_->addQueue("orva", ppd, error, {}, "zepps")) << error;
    std::vector<std::pair<std::string, std::string>> options = {{"ZEAdjMode", "true"},
                                                                {"ZENoPrtAdj", "false"},
                                                                {"ZEAPResetAdj", "true"},
                                                                {"ZEWhiteAdjX", "99.50"},
                                                                {"ZEWhiteAdjY", "99.75"}};
    for (const AdjustmentEntry& entry : kAdjustmentEntries) {
        options.emplace_back(std::string(entry.optionKey), "0.5");
    }
    const CupsdFixture::JobResult job = printAuthenticated("orva", options);
    const std::string stored = sandbox_->readFile(cupsd_->queuePpd("orva"));
    EXPECT_NE(stored.find("*WhiteAdj" + other + ": 101.50,102.50\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("*PosAdj" + other + ": true"), std::string::npos) << stored;
    EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(job.id) +
                                      "] white adjustment values not kept"),
              std::string::npos);
}

TEST_F(FilterCupsdTest, AQueuesAccountsBelongToTheQueueNotToACopyOfItsPpd) {
    const fs::path installed = FilterSandbox::fixturePpd("orvale-ps-userauth.ppd");
    std::string error;
    ASSERT_TRUE(cupsd_->addQueue("orvn", installed, error, {}, "zepps")) << error;
    const std::string name = obfuscateStrType2("erin.n");
    printAuthenticated(
        "orvn",
        {{"ZEUseUserAuth", "1"}, {"ZEUAUserName", name}, {"ZEUAPassword", "old-queue-pa55"}});
    const std::string kept = "PASSWORD=\"old-queue-pa55\" TYPE=2\n";
    ASSERT_NE(printAuthenticated("orvn", {}).output.find(kept), std::string::npos);

    // The administrator keeps a copy of the queue's PPD as it stands, and updates the queue's
    // PPD: the queue and its accounts stay.
    const fs::path copy =
        sandbox_->writeFile("orvn-saved.ppd", sandbox_->readFile(cupsd_->queuePpd("orvn")));
    ASSERT_TRUE(cupsd_->addQueue("orvn", installed, error, {}, "zepps")) << error;
    const CupsdFixture::JobResult updated = printAuthenticated("orvn", {});
    EXPECT_NE(updated.output.find(kept), std::string::npos) << updated.output.substr(0, 600);

    // Later the administrator deletes the queue and makes a new one of the same name from the
    // copy, perhaps for another printer: the old queue's accounts stay behind.
    ChildProcessSpec remove;
    remove.program = "/usr/sbin/lpadmin";
    remove.arguments = {"lpadmin", "-h", cupsd_->server(), "-x", "orvn"};
    remove.environment = cupsd_->clientEnvironment();
    const ChildProcessResult removed = ChildProcess::run(remove);
    ASSERT_EQ(removed.exitStatus, 0) << removed.out << removed.err;
    ASSERT_TRUE(cupsd_->addQueue("orvn", copy, error, {}, "zepps")) << error;
    const CupsdFixture::JobResult job = printAuthenticated("orvn", {});
    EXPECT_EQ(job.output.find("old-queue-pa55"), std::string::npos) << job.output.substr(0, 600);
    EXPECT_NE(job.output.find("@PJL ZEPACCESSCONTROL ID=\""), std::string::npos);
    EXPECT_NE(cupsd_->errorLog().find("[Job " + std::to_string(job.id) +
                                      "] no printer account kept for the job"),
              std::string::npos);
}

TEST_F(FilterCupsdTest, EveryPpdPassesCupstestppdAlsoAfterTheFilterWroteIntoIt) {
    // cupstestppd looks for the filter the PPD names under its root.
    const fs::path root = sandbox_->root() / "cupstestppd-root";
    fs::create_directories(root / "usr/lib/cups/filter");
    fs::copy_file(ZEPPS_PROGRAM, root / "usr/lib/cups/filter/ZEPPS",
                  fs::copy_options::overwrite_existing);
    const auto fault = [&](const fs::path& ppd) -> std::string {
        ChildProcessSpec test;
        test.program = "/usr/sbin/cupstestppd";
        test.arguments = {"cupstestppd", "-R", root.string(), ppd.string()};
        test.environment = ChildProcess::environment({});
        const ChildProcessResult result = ChildProcess::run(test);
        return result.exitStatus == 0 ? std::string() : result.out + result.err;
    };
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(FilterSandbox::fixturePpd(""), code)) {
        if (entry.path().extension() == ".ppd") {
            EXPECT_EQ(fault(entry.path()), "") << entry.path();
        }
    }

    // A queue whose PPD the print system changed from the filter's "PPD:" lines: the values
    // of the adjustments.
    std::string error;
    ASSERT_TRUE(cupsd_->addQueue("orvt", FilterSandbox::fixturePpd("orvale-ps-userauth.ppd"), error,
                                 {}, "zepps"))
        << error;
    std::vector<std::pair<std::string, std::string>> options = {
        {"ZEAdjMode", "true"},    {"ZENoPrtAdj", "false"},
        {"ZEAPResetAdj", "true"}, {"ZEWhiteAdjX", "99.50"},
        {"ZEWhiteAdjY", "99.75"}, {"ZEUseUserAuth", "1"},
        {"ZEUAPassword", "t3st"}, {"ZEUAUserName", obfuscateStrType2("erin.t")}};
    for (const AdjustmentEntry& entry : kAdjustmentEntries) {
        options.emplace_back(std::string(entry.optionKey), "0.5");
    }
    printAuthenticated("orvt", options);
    const std::string changed = sandbox_->readFile(cupsd_->queuePpd("orvt"));
    EXPECT_NE(changed.find("*PosAdj" + currentUser() + ": "), std::string::npos);
    EXPECT_NE(changed.find("*WhiteAdj" + currentUser() + ": 99.50,99.75"), std::string::npos);
    EXPECT_EQ(fault(cupsd_->queuePpd("orvt")), "");
}

// The shipped queue policy on a scheduler that uses it as its default, with two real local
// users: "daemon" prints with a secure-print PIN and a printer account, "nobody" tries to learn
// them or to print under them.
class FilterQueuePolicyTest : public ::testing::Test {
protected:
    struct LocalUser {
        std::string name;
        uid_t uid = 0;
        gid_t gid = 0;
        std::pair<uid_t, gid_t> ids() const { return {uid, gid}; }
    };

    static std::optional<LocalUser> localUser(const char* name) {
        const passwd* entry = ::getpwnam(name);
        if (entry == nullptr) {
            return std::nullopt;
        }
        return LocalUser{name, entry->pw_uid, entry->pw_gid};
    }

    static void SetUpTestSuite() {
        if (::geteuid() != 0) {
            return; // other users' requests need root to make
        }
        sandbox_ = std::make_unique<FilterSandbox>();
        std::string error;
        cupsd_ = startFilterCupsd(*sandbox_, "zepps", error);
        ASSERT_TRUE(cupsd_) << error;
        ASSERT_TRUE(
            cupsd_->addQueue("orvz", FilterSandbox::fixturePpd("orvale-ps-userauth.ppd"), error))
            << error;
        // Another queue of the server under Debian's own policy, left as the README leaves it.
        ASSERT_TRUE(cupsd_->addQueue("other", FilterSandbox::fixturePpd("orvale-ps.ppd"), error, {},
                                     "stock"))
            << error;
    }

    static void TearDownTestSuite() {
        cupsd_.reset();
        sandbox_.reset();
    }

    void SetUp() override {
        owner_ = localUser("daemon");
        other_ = localUser("nobody");
        if (!cupsd_ || !cupsd_->running() || !owner_ || !other_) {
            GTEST_SKIP() << "needs root, cupsd and the local users daemon and nobody";
        }
        document_ = sandbox_->writeFile("policy.ps", kDocument);
        ::chmod(document_.c_str(), 0644);
    }

    // Every attribute of the answer to an IPP request that `as` sends claiming to be `claim`, one
    // "name=value" line each, or "status=<status>" when the request failed. Through the socket
    // the scheduler may ask for authentication, which `as` can only give as itself.
    static std::string ask(const LocalUser& as, const std::string& claim, ipp_op_t operation,
                           const std::string& uri, int jobId, bool throughSocket,
                           const std::vector<int>& jobIds = {},
                           const std::vector<std::string>& attributes = {"all"}) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return "pipe failed";
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(as.gid, as.gid, as.gid) != 0 ||
                ::setresuid(as.uid, as.uid, as.uid) != 0) {
                ::_exit(2);
            }
            cupsSetUser(claim.c_str());
            cupsSetPasswordCB2([](const char*, http_t*, const char*, const char*,
                                  void*) -> const char* { return nullptr; },
                               nullptr);
            http_t* http = throughSocket
                               ? httpConnect2(cupsd_->socketPath().c_str(), 0, nullptr, AF_LOCAL,
                                              HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr)
                               : httpConnect2("127.0.0.1", cupsd_->port(), nullptr, AF_INET,
                                              HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
            std::string text;
            if (http == nullptr) {
                text = "status=no connection\n";
            } else {
                ipp_t* request = ippNewRequest(operation);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI,
                             jobId > 0 ? "job-uri" : "printer-uri", nullptr, uri.c_str());
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                             nullptr, claim.c_str());
                if (jobIds.empty()) {
                    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                                 "all");
                } else {
                    ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-ids",
                                   static_cast<int>(jobIds.size()), jobIds.data());
                }
                std::vector<const char*> names;
                for (const std::string& attribute : attributes) {
                    names.push_back(attribute.c_str());
                }
                ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              static_cast<int>(names.size()), nullptr, names.data());
                ipp_t* response = cupsDoRequest(http, request, "/");
                if (response == nullptr || ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
                    text = std::string("status=") + ippErrorString(cupsLastError()) + "\n";
                }
                for (ipp_attribute_t* attribute = response ? ippFirstAttribute(response) : nullptr;
                     attribute != nullptr; attribute = ippNextAttribute(response)) {
                    char value[2048];
                    ippAttributeString(attribute, value, sizeof value);
                    const char* name = ippGetName(attribute);
                    text += std::string(name != nullptr ? name : "") + "=" + value + "\n";
                }
                ippDelete(response);
                httpClose(http);
            }
            const ssize_t ignored = ::write(fds[1], text.data(), text.size());
            (void)ignored;
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return text;
    }

    std::optional<CupsdFixture::JobResult>
    print(const LocalUser& as, const std::string& claim,
          const std::vector<std::pair<std::string, std::string>>& options, std::string& error,
          bool throughSocket = true) {
        if (throughSocket) {
            return cupsd_->printThroughSocket("orvz", document_, options, claim, "Payroll", error,
                                              as.ids(), std::chrono::seconds(60));
        }
        // lp over the network port, as another user: the way a client names any user it likes.
        ChildProcessSpec spec;
        spec.program = "/usr/bin/lp";
        spec.runAs = as.ids();
        spec.arguments = {"lp", "-h",  cupsd_->server(),  "-d", "orvz",
                          "-U", claim, document_.string()};
        spec.environment = cupsd_->clientEnvironment();
        const ChildProcessResult result = ChildProcess::run(spec);
        error = result.out + result.err;
        return std::nullopt;
    }

    static std::unique_ptr<FilterSandbox> sandbox_;
    static std::unique_ptr<CupsdFixture> cupsd_;
    std::optional<LocalUser> owner_;
    std::optional<LocalUser> other_;
    fs::path document_;
};

std::unique_ptr<FilterSandbox> FilterQueuePolicyTest::sandbox_;
std::unique_ptr<CupsdFixture> FilterQueuePolicyTest::cupsd_;

TEST_F(FilterQueuePolicyTest, NoOtherUserReadsTheJobsPinOrAccountPassword) {
    const std::string digest = "81dc9bdb52d04dc20036dbd8313ed055";
    std::string error;
    const auto job =
        print(*owner_, owner_->name,
              {{"com.zepwork.print.SecurePrint.Type", "Secure"},
               {"com.zepwork.print.SecurePrint.Password", "4321"},
               {"com.zepwork.print.SecurePrint", "Type=PRIVATE&Name=&Password=" + digest},
               {"ZEUseUserAuth", "1"},
               {"ZEUAUserName", obfuscateStrType2("daemon.account")},
               {"ZEUAPassword", "s3cret"},
               {"com.zepwork.print.pde.UserAuth.type", "Card"}},
              error);
    ASSERT_TRUE(job.has_value()) << error;
    // The encrypted panel's held print is one the queue cannot hold: the job stops, and its
    // values stay with it.
    ASSERT_EQ(job->stateText, "stopped") << job->stateMessage << cupsd_->errorLog();
    const std::string jobUri =
        "ipp://localhost:" + std::to_string(cupsd_->port()) + "/jobs/" + std::to_string(job->id);
    const std::string printerUri =
        "ipp://localhost:" + std::to_string(cupsd_->port()) + "/printers/orvz";
    const std::string everyPrinter = "ipp://localhost:" + std::to_string(cupsd_->port()) + "/";

    // The owner reads them back: they are there to be kept from others.
    const std::string own =
        ask(*owner_, owner_->name, IPP_OP_GET_JOB_ATTRIBUTES, jobUri, job->id, true);
    EXPECT_NE(own.find("com.zepwork.print.SecurePrint.Password=4321"), std::string::npos) << own;
    EXPECT_NE(own.find("ZEUAPassword=s3cret"), std::string::npos) << own;

    // nobody, as itself or claiming the owner's name, over the socket or the network port, for
    // the job, the queue's jobs or every job.
    const struct {
        const char* name;
        std::string claim;
        ipp_op_t operation;
        std::string uri;
        int jobId;
        bool socket;
    } cases[] = {
        {"the job as itself", other_->name, IPP_OP_GET_JOB_ATTRIBUTES, jobUri, job->id, true},
        {"the job as the owner, socket", owner_->name, IPP_OP_GET_JOB_ATTRIBUTES, jobUri, job->id,
         true},
        {"the job as the owner, port", owner_->name, IPP_OP_GET_JOB_ATTRIBUTES, jobUri, job->id,
         false},
        {"the queue's jobs as the owner", owner_->name, IPP_OP_GET_JOBS, printerUri, 0, false},
        {"every job as the owner", owner_->name, IPP_OP_GET_JOBS, everyPrinter, 0, false},
        {"every job as itself", other_->name, IPP_OP_GET_JOBS, everyPrinter, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string seen = ask(*other_, c.claim, c.operation, c.uri, c.jobId, c.socket);
        for (const char* secret : {"4321", "s3cret", digest.c_str(), "SecurePrint.Password",
                                   "com.zepwork.print.SecurePrint=", "ZEUA", "Card"}) {
            EXPECT_EQ(seen.find(secret), std::string::npos) << secret << " in\n" << seen;
        }
    }

    // The job's secrets asked for by name through another queue of the server: the scheduler
    // checks such a request against the policy of the queue it names.
    const std::string otherQueue =
        "ipp://localhost:" + std::to_string(cupsd_->port()) + "/printers/other";
    const std::vector<std::string> names = {"job-id",
                                            "job-name",
                                            "com.zepwork.print.SecurePrint",
                                            "com.zepwork.print.SecurePrint.Password",
                                            "ZEUAPassword",
                                            "ZEUAUserName",
                                            "com.zepwork.print.pde.UserAuth.type"};
    std::vector<std::vector<std::string>> askedFor = {names};
    for (std::size_t i = 2; i < names.size(); ++i) {
        askedFor.push_back({names[i]}); // one at a time, too
    }
    for (const auto& [claim, socket] : std::vector<std::pair<std::string, bool>>{
             {other_->name, false}, {owner_->name, false}, {other_->name, true}}) {
        for (const std::vector<std::string>& attributes : askedFor) {
            SCOPED_TRACE("through the other queue as " + claim +
                         (socket ? ", socket, " : ", port, ") + attributes.back());
            const std::string seen =
                ask(*other_, claim, IPP_OP_GET_JOBS, otherQueue, 0, socket, {job->id}, attributes);
            // Refused without authentication; authenticated, the job but none of its secrets.
            if (socket && attributes.size() > 1) {
                EXPECT_NE(seen.find("job-id=" + std::to_string(job->id)), std::string::npos)
                    << seen;
            }
            for (const char* secret : {"4321", "s3cret", digest.c_str(), "SecurePrint", "ZEUA",
                                       "Card", "UserAuth.type", "Payroll"}) {
                EXPECT_EQ(seen.find(secret), std::string::npos) << secret << " in\n" << seen;
            }
        }
    }
}

TEST_F(FilterQueuePolicyTest, AnotherUserCannotPrintUnderTheOwnersStoredAccount) {
    // The owner's account, kept by the filter on the owner's authenticated job...
    std::string error;
    auto job = print(*owner_, owner_->name,
                     {{"ZEUseUserAuth", "1"},
                      {"ZEUAUserName", obfuscateStrType2("daemon.account")},
                      {"ZEUAPassword", "pa55"}},
                     error);
    ASSERT_TRUE(job.has_value()) << error;
    // ...serves the owner's later jobs.
    job = print(*owner_, owner_->name, {}, error);
    ASSERT_TRUE(job.has_value()) << error;
    EXPECT_NE(job->output.find("PASSWORD=\"pa55\" TYPE=2\n"), std::string::npos)
        << job->output.substr(0, 400);

    // lp -U daemon as nobody: refused over the socket and over the network port.
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket" : "port");
        job = print(*other_, owner_->name, {}, error, socket);
        EXPECT_FALSE(job.has_value());
    }
    // nobody as itself prints, with no account of anyone's.
    job = print(*other_, other_->name, {}, error);
    ASSERT_TRUE(job.has_value()) << error;
    EXPECT_EQ(job->stateText, "completed");
    EXPECT_NE(job->output.find("%!PS-Adobe-3.0"), std::string::npos);
    EXPECT_EQ(job->output.find("pa55"), std::string::npos);
    EXPECT_EQ(job->output.find("PASSWORD="), std::string::npos);
}

// The print system slow or out of reach when the filter asks it who the queue is. cupsd tells
// its filters the path of its local socket; a relay takes that path, with cupsd's own socket
// moved aside, and lets only the filters' user find it slow or closed.
class FilterQueueIdentityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sandbox_ = std::make_unique<FilterSandbox>();
        std::string error;
        cupsd_ = startFilterCupsd(*sandbox_, "default", error);
        ASSERT_TRUE(cupsd_) << error;
        if (cupsd_->filterUid() == ::getuid()) {
            return; // the relay could not tell the filters from the test
        }
        const fs::path socket = cupsd_->socketPath();
        const fs::path moved = cupsd_->base() / "cupsd-itself.sock";
        ASSERT_EQ(::rename(socket.c_str(), moved.c_str()), 0) << std::strerror(errno);
        relay_ = std::make_unique<SocketRelay>();
        ASSERT_TRUE(relay_->start(socket, moved, cupsd_->filterUid(), error)) << error;
        ASSERT_TRUE(cupsd_->addQueue("orvu", FilterSandbox::fixturePpd("orvale-ps-userauth.ppd"),
                                     error, {}, "zepps"))
            << error;
    }

    static void TearDownTestSuite() {
        cupsd_.reset();
        relay_.reset();
        sandbox_.reset();
    }

    void SetUp() override {
        if (!cupsd_ || !cupsd_->running() || !relay_) {
            GTEST_SKIP() << "needs cupsd running its filters as a user of their own (root)";
        }
        document_ = sandbox_->writeFile("identity.ps", kDocument);
        ::chmod(document_.c_str(), 0644);
        relay_->dropConnections(0);
        relay_->setDelay(std::chrono::milliseconds(0));
    }

    // A job of the current user, whom the print system authenticates, as title.
    CupsdFixture::JobResult print(const std::vector<std::pair<std::string, std::string>>& options,
                                  const std::string& title) {
        std::string error;
        const std::optional<CupsdFixture::JobResult> job =
            cupsd_->printThroughSocket("orvu", document_, options, currentUser(), title, error);
        EXPECT_TRUE(job.has_value()) << error;
        return job.value_or(CupsdFixture::JobResult{});
    }

    // The job log's lines of one job.
    static std::string jobLog(int id) {
        const std::string tag = "[Job " + std::to_string(id) + "] ";
        std::istringstream log(cupsd_->errorLog());
        std::string lines;
        std::string line;
        while (std::getline(log, line)) {
            if (line.find(tag) != std::string::npos) {
                lines += line + "\n";
            }
        }
        return lines;
    }

    static std::unique_ptr<SocketRelay> relay_;
    static std::unique_ptr<FilterSandbox> sandbox_;
    static std::unique_ptr<CupsdFixture> cupsd_;
    fs::path document_;
};

std::unique_ptr<SocketRelay> FilterQueueIdentityTest::relay_;
std::unique_ptr<FilterSandbox> FilterQueueIdentityTest::sandbox_;
std::unique_ptr<CupsdFixture> FilterQueueIdentityTest::cupsd_;

TEST_F(FilterQueueIdentityTest, TheKeptAccountServesEveryJobOrTheJobStops) {
    const std::string account = "PASSWORD=\"qu3ue\" TYPE=2\n";
    const CupsdFixture::JobResult keep = print({{"ZEUseUserAuth", "1"},
                                                {"ZEUAUserName", obfuscateStrType2("erin.q")},
                                                {"ZEUAPassword", "qu3ue"}},
                                               "Keep");
    ASSERT_EQ(keep.stateText, "completed") << jobLog(keep.id);
    ASSERT_NE(print({}, "Kept").output.find(account), std::string::npos);

    // The print system turns away every question but the last the filter asks (each one after
    // the request was sent, so the print library cannot quietly ask again by itself); then it
    // answers only after longer than a plain wait of a few seconds.
    const struct {
        const char* title;
        int drops;
        std::chrono::milliseconds delay;
    } answered[] = {{"Turned away but the last time", QueueIdentity::kAttempts - 1,
                     std::chrono::milliseconds(0)},
                    {"Slow", 0, std::chrono::milliseconds(7000)}};
    for (const auto& c : answered) {
        SCOPED_TRACE(c.title);
        relay_->dropConnections(c.drops);
        relay_->setDelay(c.delay);
        const int asked = relay_->connections();
        const CupsdFixture::JobResult job = print({}, c.title);
        EXPECT_EQ(job.stateText, "completed") << jobLog(job.id);
        EXPECT_NE(job.output.find(account), std::string::npos) << job.output.substr(0, 600);
        EXPECT_GE(relay_->connections() - asked, c.drops + 1);
        EXPECT_EQ(jobLog(job.id).find("no printer account kept"), std::string::npos);
    }

    // Out of reach: neither a job that uses the kept account nor one that gives a new one
    // prints, and the job log says why.
    relay_->setDelay(std::chrono::milliseconds(0));
    relay_->dropConnections(-1);
    const struct {
        const char* title;
        std::vector<std::pair<std::string, std::string>> options;
    } unanswered[] = {{"Unnamed queue", {}},
                      {"Unnamed queue, new account",
                       {{"ZEUseUserAuth", "1"},
                        {"ZEUAUserName", obfuscateStrType2("erin.q")},
                        {"ZEUAPassword", "n3w-one"}}}};
    for (const auto& c : unanswered) {
        SCOPED_TRACE(c.title);
        const int asked = relay_->connections();
        const CupsdFixture::JobResult job = print(c.options, c.title);
        EXPECT_EQ(job.stateText, "stopped");
        // Asked every time before giving up (the print library may add a connection of its own).
        EXPECT_GE(relay_->connections() - asked, QueueIdentity::kAttempts);
        EXPECT_EQ(job.output.find("DocumentName=" + std::string(c.title) + "\""),
                  std::string::npos);
        const std::string log = jobLog(job.id);
        EXPECT_NE(log.find("job stopped: the print system did not name this queue"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("no printer account kept"), std::string::npos) << log;
        EXPECT_EQ(log.find("(Success)"), std::string::npos) << log;
    }

    // Answered again: the account kept before still serves, no other.
    relay_->dropConnections(0);
    const CupsdFixture::JobResult back = print({}, "Answered again");
    EXPECT_NE(back.output.find(account), std::string::npos) << back.output.substr(0, 600);
}

} // namespace

namespace {

// What `as` reads, in a child process, of the command lines of running processes: the command
// line of `pid` ("read=<text>" or "read=failed"), and how many processes' command lines hold
// `secret` ("found=<n>"). With hidepid the child first mounts a fresh /proc with hidepid=2 in a
// private mount namespace, leaving the machine's own mounts alone; "skip=<reason>" when this
// machine does not allow that.
std::string readCommandLines(uid_t uid, gid_t gid, pid_t pid, const std::string& secret,
                             bool hidepid) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "skip=no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text;
        const auto finish = [&](const std::string& answer) {
            const ssize_t ignored = ::write(fds[1], answer.data(), answer.size());
            (void)ignored;
            ::_exit(0);
        };
        if (hidepid) {
            if (::unshare(CLONE_NEWNS) != 0) {
                finish(std::string("skip=no private mount namespace: ") + std::strerror(errno));
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") !=
                    0) {
                finish(std::string("skip=cannot mount /proc with hidepid=2: ") +
                       std::strerror(errno));
            }
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            finish("skip=cannot become the other user");
        }
        const auto commandLine = [](const fs::path& file) -> std::optional<std::string> {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                return std::nullopt;
            }
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::optional<std::string> own =
            commandLine(fs::path("/proc") / std::to_string(pid) / "cmdline");
        text = "read=" + (own ? *own : std::string("failed")) + "\n";
        int found = 0;
        std::error_code code;
        for (const auto& entry : fs::directory_iterator("/proc", code)) {
            const std::optional<std::string> line = commandLine(entry.path() / "cmdline");
            if (line && line->find(secret) != std::string::npos) {
                ++found;
            }
        }
        finish(text + "found=" + std::to_string(found) + "\n");
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

// The running ZEPPS process whose command line holds the text, or 0.
pid_t runningFilter(const std::string& text) {
    std::error_code code;
    for (const auto& entry : fs::directory_iterator("/proc", code)) {
        const fs::path exe = fs::read_symlink(entry.path() / "exe", code);
        if (code || exe.filename() != "ZEPPS") {
            code.clear();
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line(std::istreambuf_iterator<char>(in), {});
        if (line.find(text) != std::string::npos) {
            return static_cast<pid_t>(std::stol(entry.path().filename().string()));
        }
    }
    return 0;
}

} // namespace

TEST(FilterProcessListTest, UnderHidepidAnotherUserCannotReadAFiltersCommandLine) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root and the local user nobody";
    }
    const uid_t otherUid = nobody->pw_uid;
    const gid_t otherGid = nobody->pw_gid;
    FilterSandbox sandbox;
    ::chmod(sandbox.root().c_str(), 0755);
    // The printer holds the job until the test lets it go, so the filter is still running.
    const fs::path gate = sandbox.root() / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    options.backends = {QUOR_TEST_SOURCE_DIR "/peers/cupsd/quorgate"};
    options.filterEnvironment = sandbox.environment();
    options.filterEnvironment["QUOR_GATE"] = gate.string();
    CupsdFixture cupsd(options);
    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    ASSERT_TRUE(
        cupsd.addQueue("orvg", FilterSandbox::fixturePpd("orvale-ps.ppd"), error, "quorgate:/"))
        << error;
    // More than the pipe to the printer holds, so the filter waits on it.
    std::string document = "%!PS-Adobe-3.0\n";
    while (document.size() < 1024 * 1024) {
        document += "% " + std::string(78, 'x') + "\n";
    }
    document += "showpage\n";
    const fs::path file = sandbox.writeFile("held.ps", document);
    ::chmod(file.c_str(), 0644);

    const std::string pin = "73519";
    ChildProcessSpec lp;
    lp.program = "/usr/bin/lp";
    lp.arguments = {"lp",
                    "-h",
                    cupsd.server(),
                    "-d",
                    "orvg",
                    "-U",
                    "alice",
                    "-o",
                    "com.zepwork.print.SecurePrint.Type=Secure",
                    "-o",
                    "com.zepwork.print.SecurePrint.Password=" + pin,
                    file.string()};
    lp.environment = cupsd.clientEnvironment();
    const ChildProcessResult submitted = ChildProcess::run(lp);
    ASSERT_EQ(submitted.exitStatus, 0) << submitted.out << submitted.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(submitted.out, match, std::regex("orvg-(\\d+)")))
        << submitted.out;
    const int jobId = std::stoi(match[1].str());

    pid_t filter = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((filter = runningFilter(pin)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever happens below, the printer lets the job go at the end.
    struct Release {
        fs::path gate;
        ~Release() {
            const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                const ssize_t ignored = ::write(fd, "go\n", 3);
                (void)ignored;
                ::close(fd);
            }
        }
    } release{gate};
    ASSERT_GT(filter, 0) << "the filter never ran\n" << cupsd.errorLog();

    // As the machine mounts /proc here, another user reads the PIN from the filter's command
    // line: what the README's mount option is for.
    const std::string open = readCommandLines(otherUid, otherGid, filter, pin, false);
    ASSERT_NE(open.find("read="), std::string::npos) << open;
    EXPECT_NE(open.find(pin), std::string::npos) << open;

    const std::string hidden = readCommandLines(otherUid, otherGid, filter, pin, true);
    if (hidden.rfind("skip=", 0) == 0) {
        GTEST_SKIP() << hidden.substr(5);
    }
    EXPECT_NE(hidden.find("read=failed\n"), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("found=0\n"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find(pin), std::string::npos) << hidden;

    // Let the job go; it ends as an ordinary job.
    {
        const int fd = ::open(gate.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "go\n", 3), 3);
        ::close(fd);
    }
    const auto ended = cupsd.waitForJob(jobId, error);
    ASSERT_TRUE(ended) << error;
    EXPECT_EQ(ended->stateText, "completed") << ended->stateMessage;
}
