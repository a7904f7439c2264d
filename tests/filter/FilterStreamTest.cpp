// Direct runs of ZEPPS under the CUPS filter convention: the job stream byte for byte, the
// option tables of the header and the prolog, the outputs and the failures.
#include "filter/FilterSandbox.h"
#include "filter/UserAuthScrambler.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The explicit length keeps the embedded NUL, which a plain char* constructor would stop at, so
// the filter must pass control and escape bytes of the document through untouched.
const std::string kDocument = std::string("%!PS-Adobe-3.0\n%%Title: plan\n/x 1 def\n") +
                              std::string("\0\x04\x1b binary\n", 12) + "showpage\n%%EOF\n";

// Returns a std::string so a + chain can begin with it; adding two char pointers would not
// compile.
std::string uel() {
    return kUel;
}

// The stream of the plain job that most cases start from: user alice, title
// "Quarterly report", queue ORVQ, no options, the US model.
std::string plainHeader() {
    // ComputerName and ReceptionTime match only because the sandbox fixes the host name and the
    // clock with TZ=UTC; PortName is argv[0] and UserName is argument 2.
    return uel() + "@PJL\n" +
           "@PJL JOB NAME=\"Quarterly report\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"ComputerName=printhost\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"UserName=alice\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"PortName=ORVQ\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"ReceptionTime=08:20:00 2026/12/13\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"DocumentName=Quarterly report\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"MultiPage=1\"\n"
           "@PJL ZEPAUXJOBINFO DATA=\"ApplicationName=\"\n"
           "@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=0 USERID=\"alice\" JOBNAME=\"Quarterly report\"\n"
           "@PJL ENTER LANGUAGE=POSTSCRIPT\n"
           "%!PS-Adobe-3.0\n"
           "[{\n"
           "globaldict /ZE@Orientation 0 put\n"
           "globaldict /ZE@NupNumber 1 put\n"
           "<</ProcessColorModel /DeviceCMYK>> setpagedevice \n"
           "} stopped cleartomark\n";
}

std::string plainTrailer() {
    // 0x04 ends the PostScript, then come a UEL, the EOJ line and a closing UEL: 1 + 9 + 9 + 9 =
    // 28 bytes, and two of the three UELs that a plain job holds.
    return "\x04" + uel() + "@PJL EOJ\n" + uel();
}

class FilterStreamTest : public ::testing::Test {
protected:
    // Argument order follows the filter convention: queue, job id, user, title, copies, options,
    // then the document path. Leaving it out gives six arguments, so the filter reads standard
    // input.
    std::vector<std::string> args(const std::string& options, bool withFile = true,
                                  const std::string& title = "Quarterly report",
                                  const std::string& copies = "1") {
        std::vector<std::string> result = {"ORVQ", "7", "alice", title, copies, options};
        if (withFile) {
            result.push_back(document_.string());
        }
        return result;
    }
    ChildProcessResult runJob(const std::string& options,
                              const std::string& title = "Quarterly report",
                              const std::string& ppd = "orvale-ps.ppd",
                              const std::string& copies = "1") {
        return sandbox_.run(args(options, true, title, copies), FilterSandbox::fixturePpd(ppd));
    }

    FilterSandbox sandbox_;
    // Member initialisers run in declaration order, so sandbox_ must stay declared before
    // document_, which writes into it.
    fs::path document_ = sandbox_.writeFile("job.ps", kDocument);
    fs::path ppd_ = FilterSandbox::fixturePpd("orvale-ps.ppd");
};

TEST_F(FilterStreamTest, SevenArgumentsReadTheDocumentFile) {
    const ChildProcessResult result = sandbox_.run(args(""), ppd_);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, plainHeader() + kDocument + plainTrailer());
    // Without ZEFileOutput no copy file is made, and a good PPD leaves stderr empty.
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(sandbox_.copyFiles().empty());
}

TEST_F(FilterStreamTest, SixArgumentsReadStandardInput) {
    // The document arrives on standard input because no file argument is given.
    const ChildProcessResult result = sandbox_.run(args("", false), ppd_, kDocument);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, plainHeader() + kDocument + plainTrailer());
}

TEST_F(FilterStreamTest, WithoutAUsablePpdTheJobGoesOnWithDefaults) {
    const fs::path garbage = sandbox_.writeFile("broken.ppd", "not a ppd\n");
    const fs::path unreadable = sandbox_.root() / "missing.ppd";
    struct Case {
        std::optional<fs::path> ppd;
        std::string err;
    } cases[] = {
        {std::nullopt, "ERROR: PPD environment variable not set!\n"
                       "ERROR: Unable to load PPD file \"(null)\"!\n"},
        {garbage, "ERROR: Unable to load PPD file \"" + garbage.string() + "\"!\n"},
        {unreadable, "ERROR: Unable to load PPD file \"" + unreadable.string() + "\"!\n"},
    };
    for (const Case& c : cases) {
        // std::nullopt makes spec remove PPD from the environment, which produces the "(null)"
        // message. A broken or missing file is reported by its path, and in each case the stream
        // is the plain one.
        const ChildProcessResult result = sandbox_.run(args(""), c.ppd);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, plainHeader() + kDocument + plainTrailer());
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(FilterStreamTest, UnopenableDocumentEndsWithStatus255AndNoOutput) {
    std::vector<std::string> arguments = args("ZEFileOutput=On");
    // The last argument is the document path, replaced here by one that does not exist. The filter
    // fails before any output, so the copy option makes no file either.
    arguments.back() = (sandbox_.root() / "absent.ps").string();
    const ChildProcessResult result = sandbox_.run(arguments, ppd_);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ERROR: unable to open print file - : No such file or directory\n");
    EXPECT_TRUE(sandbox_.copyFiles().empty());
}

TEST_F(FilterStreamTest, HeaderLinesFollowTheJobOptions) {
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        // Defaults to one copy, so only the rotate sort cases need to set it.
        std::string copies = "1";
    };
    const std::string jobLine = "@PJL JOB NAME=\"Quarterly report\"\n";
    const Case cases[] = {
        {"spool on",
         "com.zepwork.print.Quality2.JobSpool=true",
         {uel() + "@PJL ZEPSPOOL MODE=ALL\n" + jobLine},
         {}},
        {"spool value compared exactly",
         "com.zepwork.print.Quality2.JobSpool=True",
         {uel() + "@PJL\n" + jobLine},
         {"ZEPSPOOL"}},
        {"secure job",
         "com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Name=Plans "
         "com.zepwork.print.SecurePrint.Password=1234",
         {uel() + "@PJL ZEPSECURE PASSWORD=1234\n@PJL JOB NAME=\"Plans\"\n"},
         {"PERMANENT", "@PJL\n"}},
        {"spooled job",
         "com.zepwork.print.SecurePrint.Type=Spool com.zepwork.print.SecurePrint.Name=Plans "
         "com.zepwork.print.SecurePrint.Password=1234",
         {uel() + "@PJL ZEPSECURE PASSWORD=1234 PERMANENT=ON\n@PJL JOB NAME=\"Plans\"\n"},
         {}},
        {"secure job with an empty name",
         "com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Name= "
         "com.zepwork.print.SecurePrint.Password=77",
         {"@PJL ZEPSECURE PASSWORD=77\n" + jobLine},
         {}},
        {"normal type value",
         "com.zepwork.print.SecurePrint.Type=Normal com.zepwork.print.SecurePrint.Password=77",
         {uel() + "@PJL\n" + jobLine},
         {"ZEPSECURE"}},
        {"rotate sort",
         "ZERotateSort=true",
         {"@PJL SET ZEPROTATESORTABLE=ENABLE\n@PJL SET ZEPROTATESORTMODE=TRANCEMITONCE\n"
          "@PJL SET QTY=3\n@PJL SET COPIES=1\n@PJL ENTER LANGUAGE"},
         {},
         "3"},
        // Collated copies turn rotate sort off; the printer still makes the copies nothing
        // before the filter made.
        {"rotate sort with collation",
         "ZERotateSort=true com.apple.print.PrintSettings.PMCopyCollate..b.=true",
         {"@PJL SET QTY=3\n@PJL SET COPIES=1\n@PJL ENTER LANGUAGE"},
         {"ROTATESORT"},
         "3"},
        {"option names in any case", "zerotatesort=true", {"ZEPROTATESORTABLE=ENABLE"}, {}},
        {"option values exactly", "ZERotateSort=True", {}, {"ZEPROTATESORTABLE"}},
        {"drum cleaning on",
         "ZEDrumClean=true",
         {"@PJL SET ZEPDRUMCLEANINGMODE = ON\n@PJL ENTER"},
         {}},
        {"drum cleaning off", "ZEDrumClean=false", {"@PJL SET ZEPDRUMCLEANINGMODE = OFF\n"}, {}},
        {"no drum cleaning", "", {}, {"DRUMCLEANING"}},
        {"application name",
         "com.apple.print.JobInfo.PMApplicationName=Writer",
         {"DATA=\"ApplicationName=Writer\"\n"},
         {}},
        {"n-up from the parsed options",
         "number-up=16",
         {"DATA=\"MultiPage=16\"\n", "/ZE@NupNumber 16 put\n"},
         {}},
        {"n-up followed by more options",
         "number-up=4 sides=two-sided-long-edge",
         {"/ZE@NupNumber 4 put\n"},
         {}},
        {"n-up text inside another value is not an option",
         "com.apple.print.JobInfo.PMApplicationName=\"number-up=9 orientation-requested=4\"",
         {"/ZE@NupNumber 1 put\n", "/ZE@Orientation 0 put\n"},
         {"NupNumber 9"}},
        {"landscape", "media=A4 orientation-requested=4", {"/ZE@Orientation 1 put\n"}, {}},
        {"portrait", "orientation-requested=3", {"/ZE@Orientation 0 put\n"}, {}},
    };
    // Each case is a fresh run in the same sandbox; only substrings are checked, so present and
    // absent must be unique enough to find.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildProcessResult result =
            runJob(c.options, "Quarterly report", "orvale-ps.ppd", c.copies);
        EXPECT_EQ(result.exitStatus, 0);
        for (const std::string& text : c.present) {
            EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(result.out.find(text), std::string::npos) << "unexpected: " << text;
        }
    }
}

TEST_F(FilterStreamTest, JobOptionsCannotAddPjlCommands) {
    // A title or value that tries to close its field or start a new line stays inside it.
    const ChildProcessResult result =
        runJob("com.apple.print.JobInfo.PMApplicationName=\"App\\\"\nX\"",
               "Tab\there \"quoted\" back\\slash\x1b%-12345X@PJL INJECT\nrest");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("@PJL JOB NAME=\"Tab here  quoted  back\\\\slash\"\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("DATA=\"DocumentName=Tab here  quoted  back\\\\slash\"\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("DATA=\"ApplicationName=App \"\n"), std::string::npos);
    EXPECT_EQ(result.out.find("INJECT"), std::string::npos);
    EXPECT_EQ(result.out.find("\nX"), std::string::npos);
    // Exactly the three UELs of a plain job: the one that opens it and the two of the trailer.
    std::size_t uels = 0;
    // Searching again from at + 1 counts each UEL once; a fourth one would mean the title's UEL
    // survived.
    for (std::size_t at = result.out.find(kUel); at != std::string::npos;
         at = result.out.find(kUel, at + 1)) {
        ++uels;
    }
    EXPECT_EQ(uels, 3u);
}

TEST_F(FilterStreamTest, AHeldJobWithoutAUsablePinIsRefusedAndNothingPrints) {
    // A job the user asked to hold must never print unheld.
    const char* const cases[] = {
        "com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Name=Plans",
        "com.zepwork.print.SecurePrint.Type=Spool com.zepwork.print.SecurePrint.Name=Plans "
        "com.zepwork.print.SecurePrint.Password=",
        "com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Name=Plans "
        "com.zepwork.print.SecurePrint.Password=\"12 34\"",
        "com.zepwork.print.SecurePrint.Type=Spool com.zepwork.print.SecurePrint.Name=Plans "
        "com.zepwork.print.SecurePrint.Password=\"1\\\"2\"",
    };
    for (const char* options : cases) {
        const ChildProcessResult result = runJob(options);
        // Status 1 with empty output: the refusal comes before the header, so nothing reaches the
        // printer.
        EXPECT_EQ(result.exitStatus, 1) << options;
        EXPECT_TRUE(result.out.empty()) << options;
        EXPECT_NE(result.err.find("ERROR: secure print job refused"), std::string::npos) << options;
    }
}

TEST_F(FilterStreamTest, AHeldJobWithoutItsOwnNameIsHeldUnderTheTitle) {
    // A PIN and no name (or one with nothing printable) still holds the job at the printer.
    const struct {
        const char* options;
        const char* title;
        std::string header;
    } held[] = {
        {"com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Password=1234",
         "Quarterly report", "@PJL ZEPSECURE PASSWORD=1234\n@PJL JOB NAME=\"Quarterly report\"\n"},
        {"com.zepwork.print.SecurePrint.Type=Spool com.zepwork.print.SecurePrint.Password=1234",
         "Plan", "@PJL ZEPSECURE PASSWORD=1234 PERMANENT=ON\n@PJL JOB NAME=\"Plan\"\n"},
        {"com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Password=1234 "
         "com.zepwork.print.SecurePrint.Name=\"\x01x\"",
         "Plan", "@PJL ZEPSECURE PASSWORD=1234\n@PJL JOB NAME=\"Plan\"\n"},
    };
    for (const auto& c : held) {
        SCOPED_TRACE(c.options);
        const ChildProcessResult result = runJob(c.options, c.title);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // A bare "@PJL" line after the UEL would mean the job went out unheld; the secure line
        // must take its place.
        EXPECT_EQ(result.out.find(uel() + "@PJL\n"), std::string::npos);
        EXPECT_NE(result.out.find(uel() + c.header), std::string::npos)
            << result.out.substr(0, 300);
    }
    // Neither a name nor a title: nothing to find it by, so it is refused, never printed openly.
    const ChildProcessResult nameless = runJob(
        "com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Password=1234",
        "");
    // An empty title and no name leave nothing to hold the job under, so the job is refused like
    // the unusable PIN cases.
    EXPECT_EQ(nameless.exitStatus, 1);
    EXPECT_TRUE(nameless.out.empty());
    EXPECT_NE(nameless.err.find("ERROR: secure print job refused"), std::string::npos);
}

TEST_F(FilterStreamTest, SecretOptionsServeOnlyUnderTheirExactNames) {
    // The queue policy hides only the exact names from other users; a secret spelled otherwise
    // serves nothing, and the job stops before anything reaches the printer rather than print
    // without the account or the hold its sender asked for.
    const struct {
        std::string options;
        std::string secret;
        std::string ignored;
    } cases[] = {
        {"com.zepwork.print.SecurePrint.Type=Secure com.zepwork.print.SecurePrint.Name=Plans "
         "com.zepwork.print.securePrint.password=9876",
         "9876", "com.zepwork.print.securePrint.password"},
        {"ZEUseUserAuth=1 ZEUAUserName=" + obfuscateStrType2("alice") + " zeuapassword=s3cret",
         "s3cret", "zeuapassword"},
        {"ZEUseUserAuth=1 zeuausername=" + obfuscateStrType2("alice") + " ZEUAPassword=s3cret",
         obfuscateStrType2("alice"), "zeuausername"},
        {"ZEUseUserAuth=1 ZEUAUserName=" + obfuscateStrType2("alice") +
             " ZEUAPassword=s3cret com.zepwork.print.pde.userauth.type=Badge",
         "Badge", "com.zepwork.print.pde.userauth.type"},
        // The print library's parser folds the second spelling into the first, keeping its value.
        {"ZEUseUserAuth=1 ZEUAUserName=" + obfuscateStrType2("alice") +
             " ZEUAPassword=s3cret zeuapassword=other",
         "other", "zeuapassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const ChildProcessResult result = runJob(c.options);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(result.out.empty()) << result.out.substr(0, 600);
        EXPECT_NE(result.err.find("ERROR: job option \"" + c.ignored + "\" refused"),
                  std::string::npos)
            << result.err;
    }
    // The exact names still serve, also beside a value that merely reads like another spelling.
    for (const std::string& beside :
         {std::string(),
          std::string(" com.apple.print.JobInfo.PMApplicationName=\"Editor "
                      "zeuapassword=x\" document-name-supplied=a\\ zeuapassword=y")}) {
        const ChildProcessResult exact =
            runJob("ZEUseUserAuth=1 ZEUAUserName=" + obfuscateStrType2("alice") +
                   " ZEUAPassword=s3cret" + beside);
        // The password reaches the printer only through the correctly named ZEUAPassword.
        EXPECT_NE(exact.out.find("PASSWORD=\"s3cret\" TYPE=2\n"), std::string::npos) << beside;
        EXPECT_EQ(exact.err.find("refused"), std::string::npos) << exact.err;
    }
}

TEST_F(FilterStreamTest, RotateSortAsksForTheCopiesTheDocumentDoesNotHold) {
    // The request block for four copies that rotate sort must find and turn into oneCopy, so that
    // the printer makes the copies through QTY.
    const std::string request = "%RBIBeginNonPPDFeature: *NumCopies 4\n"
                                "4/languagelevel where{pop languagelevel 2 ge}{false}ifelse\n"
                                "{1 dict begin/NumCopies exch def currentdict end setpagedevice}\n"
                                "{userdict/#copies 3 -1 roll put}ifelse\n"
                                "%RBIEndNonPPDFeature\n";
    const std::string oneCopy = "%RBIBeginNonPPDFeature: *NumCopies 1\n"
                                "1/languagelevel where{pop languagelevel 2 ge}{false}ifelse\n"
                                "{1 dict begin/NumCopies exch def currentdict end setpagedevice}\n"
                                "{userdict/#copies 3 -1 roll put}ifelse\n"
                                "%RBIEndNonPPDFeature\n";
    const std::string head = "%!PS-Adobe-3.0\n%%Title: (x)\n";
    const std::string page = "%%Page: 1 1\nshowpage\n%%EOF\n";
    // A setup bigger than one read, so the request lies beyond the first.
    const std::string prolog = "%%BeginProlog\n" + std::string(200000, ' ') + "\n%%EndProlog\n";
    const struct {
        const char* name;
        std::string document;
        std::string quantity;
        std::string printed; // the document as the printer gets it
        const char* log;
    } cases[] = {
        {"one set asking for 4",
         head + "%RBINumCopies: 4\n%%EndComments\n" + prolog + "%%BeginSetup\n" + request +
             "%%EndSetup\n" + page,
         "4",
         head + "%RBINumCopies: 1\n%%EndComments\n" + prolog + "%%BeginSetup\n" + oneCopy +
             "%%EndSetup\n" + page,
         nullptr},
        {"every copy made", head + "%RBINumCopies: 1\n%%EndComments\n" + page, "1",
         head + "%RBINumCopies: 1\n%%EndComments\n" + page, "every copy itself"},
        {"a request not found", head + "%RBINumCopies: 4\n%%EndComments\n" + page, "1",
         head + "%RBINumCopies: 4\n%%EndComments\n" + page, "request for its copies was not"},
        {"no mark", head + "%%EndComments\n" + page, "4", head + "%%EndComments\n" + page, nullptr},
        // A block cut short is left as it came, its first line too.
        {"a request without its end",
         head + "%RBINumCopies: 4\n%%EndComments\n%%BeginSetup\n" +
             request.substr(0, request.rfind("%RBIEnd")) + "%%EndSetup\n" + page,
         "1",
         head + "%RBINumCopies: 4\n%%EndComments\n%%BeginSetup\n" +
             request.substr(0, request.rfind("%RBIEnd")) + "%%EndSetup\n" + page,
         "request for its copies was not"},
    };
    for (const auto& c : cases) {
        // Each case runs from a file and again from standard input, because the two paths read the
        // document differently.
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromFile ? ", file" : ", standard input"));
            const fs::path file = sandbox_.writeFile("marked.ps", c.document);
            std::vector<std::string> arguments = {"ORVQ", "7", "alice",
                                                  "T",    "4", "ZERotateSort=true"};
            if (fromFile) {
                arguments.push_back(file.string());
            }
            const ChildProcessResult result =
                sandbox_.run(arguments, ppd_, fromFile ? std::string() : c.document);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_NE(result.out.find("@PJL SET QTY=" + c.quantity + "\n"), std::string::npos);
            // Anchoring between the prolog's last line and the trailer's 0x04 checks the whole
            // printed document, not just a fragment of it.
            EXPECT_NE(result.out.find("} stopped cleartomark\n" + c.printed + "\x04"),
                      std::string::npos);
            if (c.log != nullptr) {
                EXPECT_NE(result.err.find(c.log), std::string::npos) << result.err;
            }
        }
    }
}

TEST_F(FilterStreamTest, AccountingLineCarriesTheTableEntry) {
    // The first row's user only starts with the job's user, so it is skipped. Of the two exact
    // matches the first one, 42, is used and the later 9 is ignored.
    sandbox_.writeAccountingTable("alice2,7,Bob\nalice,42,Alice Smith\nalice,9,Second\n");
    const ChildProcessResult result = runJob("");
    EXPECT_NE(result.out.find("@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=42 USERID=\"Alice Smith\" "
                              "JOBNAME=\"Quarterly report\"\n"),
              std::string::npos);
}

TEST_F(FilterStreamTest, LongValuesAreCutWhereTheFieldHasALimit) {
    const std::string title70(70, 't');
    std::string wide;
    for (int i = 0; i < 30; ++i) {
        wide += "\xe8\xa1\xa8"; // a three-byte character
    }
    ChildProcessResult result = runJob("", title70);
    // The 70-byte title is cut to 60 bytes in DocumentName, while JOBNAME and the JOB line keep
    // all 70.
    EXPECT_NE(result.out.find("DocumentName=" + std::string(60, 't') + "\"\n"), std::string::npos);
    EXPECT_NE(result.out.find("JOBNAME=\"" + title70 + "\"\n"), std::string::npos);
    EXPECT_NE(result.out.find("@PJL JOB NAME=\"" + title70 + "\"\n"), std::string::npos);

    result = runJob("", wide);
    // 30 three-byte characters are 90 bytes. The 60-byte cut falls on a character boundary and
    // keeps exactly 20 of them.
    EXPECT_NE(result.out.find("DocumentName=" + wide.substr(0, 60) + "\"\n"), std::string::npos);
}

TEST_F(FilterStreamTest, JapaneseModelsWriteShiftJis) {
    // "日本語の文書" in UTF-8 and in Shift-JIS.
    const std::string utf8 =
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe6\x9b\xb8";
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8f\x91";
    const ChildProcessResult result =
        runJob("com.apple.print.JobInfo.PMApplicationName=\xe2\x82\xac"
               "dit",
               utf8, "orvale-ps-jp.ppd");
    EXPECT_EQ(result.exitStatus, 0);
    // The job name stays UTF-8 on every model.
    EXPECT_NE(result.out.find("@PJL JOB NAME=\"" + utf8 + "\"\n"), std::string::npos);
    EXPECT_NE(result.out.find("DATA=\"DocumentName=" + sjis + "\"\n"), std::string::npos);
    EXPECT_NE(result.out.find("JOBNAME=\"" + sjis + "\"\n"), std::string::npos);
    // The euro sign has no Shift-JIS form.
    EXPECT_NE(result.out.find("DATA=\"ApplicationName=?dit\"\n"), std::string::npos);

    // Two-byte characters: 35 of them are cut to 30 (60 bytes) in the document name.
    std::string longTitle;
    std::string longSjis;
    // 35 characters of 2 Shift-JIS bytes each are 70 bytes. DocumentName keeps 60 of them, and
    // JOBNAME keeps all 70, so substr(0, 70) is the whole string.
    for (int i = 0; i < 35; ++i) {
        longTitle += "\xe6\x97\xa5";
        longSjis += "\x93\xfa";
    }
    const ChildProcessResult cut = runJob("", longTitle, "orvale-ps-jp.ppd");
    EXPECT_NE(cut.out.find("DocumentName=" + longSjis.substr(0, 60) + "\"\n"), std::string::npos);
    EXPECT_NE(cut.out.find("JOBNAME=\"" + longSjis.substr(0, 70) + "\"\n"), std::string::npos);
}

TEST_F(FilterStreamTest, PrologFollowsTheAdjustmentOptions) {
    // The prolog of a run with no adjustment options; open and close then sit directly next to
    // each other, as the first check shows.
    const std::string open = "%!PS-Adobe-3.0\n[{\nglobaldict /ZE@Orientation 0 put\n"
                             "globaldict /ZE@NupNumber 1 put\n";
    const std::string close = "<</ProcessColorModel /DeviceCMYK>> setpagedevice \n"
                              "} stopped cleartomark\n";
    ChildProcessResult result = runJob("");
    EXPECT_NE(result.out.find(open + close + kDocument), std::string::npos);

    // Adjustment switched off still writes every entry; a missing value leaves its place empty.
    result =
        runJob("ZEAdjMode=false ZEScaleAdjSimX1=100.50 ZESkewAdjDupS2=-0.25 ZEAPResetAdj=true");
    EXPECT_NE(result.out.find(open + "globaldict /ZE@_AdjustMode false put\n"
                                     "globaldict /ZE@_ScaleSimXFront 100.50 100 div put\n"
                                     "globaldict /ZE@_ScaleSimYFront  100 div put\n"
                                     "globaldict /ZE@_OffsetSimXFront  72 mul 25.4 div put\n"
                                     "globaldict /ZE@_OffsetSimYFront  -72 mul 25.4 div put\n"
                                     "globaldict /ZE@_SkewSimFront  neg put\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("globaldict /ZE@_SkewSBack -0.25 neg put\n"
                              "globaldict /ZE@_APResetAdj true put\n" +
                              close),
              std::string::npos);

    // White adjustment X and Y given together add both 2pass lines. 744: X alone adds neither, so
    // open and close meet again.
    result = runJob("ZEWhiteAdjX=100.5 ZEWhiteAdjY=99 com.zepwork.print.SpecialColor.Quantitiy=80");
    EXPECT_NE(result.out.find(open +
                              "globaldict /ZE@_2passX 100.5 put\n"
                              "globaldict /ZE@_2passY 99 put\n"
                              "globaldict /ZE@_SpecialColorQuantity 80 put\n" +
                              close),
              std::string::npos);

    result = runJob("ZEWhiteAdjX=100.5");
    EXPECT_NE(result.out.find(open + close), std::string::npos);
}

TEST_F(FilterStreamTest, PrologWritesValuesOnlyWhenTheyAreNumbers) {
    // Each value that is not a plain number tries to add PostScript. Its entry is left out
    // altogether, even number-up's NupNumber line, which a plain job writes with 1. A numeric
    // ZEPosAdjSimX1 still gets its line.
    const ChildProcessResult result = runJob(
        "ZEAdjMode=\"true} stopped {\" ZEScaleAdjSimX1=\"100 0 0 moveto\" ZEPosAdjSimX1=1.5 "
        "ZEWhiteAdjX=abc ZEWhiteAdjY=99 com.zepwork.print.SpecialColor.Quantitiy=\"(x) show\" "
        "number-up=\"2 quit\"");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.find("AdjustMode"), std::string::npos);
    EXPECT_EQ(result.out.find("ScaleSimXFront"), std::string::npos);
    EXPECT_NE(result.out.find("globaldict /ZE@_OffsetSimXFront 1.5 72 mul 25.4 div put\n"),
              std::string::npos);
    EXPECT_EQ(result.out.find("2pass"), std::string::npos);
    EXPECT_EQ(result.out.find("SpecialColorQuantity"), std::string::npos);
    EXPECT_EQ(result.out.find("NupNumber"), std::string::npos);
    // Looking only from the prolog on keeps the header's own text out of the check for the
    // injected words.
    const std::string prolog = result.out.substr(result.out.find("%!PS-Adobe-3.0\n[{"));
    EXPECT_EQ(prolog.find("quit"), std::string::npos);
    EXPECT_EQ(prolog.find("moveto"), std::string::npos);
}

TEST_F(FilterStreamTest, OutputsFollowFileOutputAndStoreOnly) {
    const std::string whole = plainHeader() + kDocument + plainTrailer();

    ChildProcessResult result = runJob("ZEFileOutput=Off");
    EXPECT_EQ(result.out, whole);
    EXPECT_TRUE(sandbox_.copyFiles().empty());

    result = runJob("ZEFileOutput=On");
    EXPECT_EQ(result.out, whole);
    ASSERT_EQ(sandbox_.copyFiles().size(), 1u);
    const fs::path first = sandbox_.copyFiles()[0];
    // The copy is named after the sandbox's fixed clock, to the second.
    EXPECT_EQ(first.filename(), "2026-12-13 08.20.00.ps");
    EXPECT_EQ(sandbox_.readFile(first), whole);
    // The document is the user's: no one else gets to read the copy.
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Saved only: the printer gets the last UEL, the copy the whole stream. Same second: " - 1".
    result = runJob("ZEFileOutput=Save");
    // Save mode sends the printer nothing but a closing UEL, and the whole stream goes to the
    // copy.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, uel());
    ASSERT_EQ(sandbox_.copyFiles().size(), 2u);
    // The new copy shares the earlier one's second, so it gets " - 1" and sorts first in
    // copyFiles.
    EXPECT_EQ(sandbox_.copyFiles()[0].filename(), "2026-12-13 08.20.00 - 1.ps");
    EXPECT_EQ(sandbox_.readFile(sandbox_.copyFiles()[0]), whole);

    // Store only: nothing but the last UEL, no copy, the document never read.
    std::vector<std::string> arguments = args("ZENoPrtAdj=true ZEFileOutput=On", false);
    result = sandbox_.run(arguments, ppd_, kDocument);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, uel());
    EXPECT_EQ(sandbox_.copyFiles().size(), 2u);
}

TEST_F(FilterStreamTest, CopyFileIsNeverWrittenThroughALink) {
    const fs::path folder = sandbox_.root() / "var/cache/ZEPWORK";
    fs::create_directories(folder);
    const fs::path victim = sandbox_.writeFile("victim.txt", "keep me");
    // The link sits at the exact name the first copy would take and points outside the copy
    // folder.
    fs::create_symlink(victim, folder / "2026-12-13 08.20.00.ps");

    const ChildProcessResult result = runJob("ZEFileOutput=On");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(sandbox_.readFile(victim), "keep me");
    // symlink_status does not follow links, so this proves the copy moved on to the " - 1" name as
    // a real file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "2026-12-13 08.20.00 - 1.ps")));

    // A copy folder that is itself a link is not used either.
    fs::remove_all(folder);
    const fs::path elsewhere = sandbox_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // The folder's own path is now a link to an empty directory, which must stay empty after the
    // run.
    fs::create_directory_symlink(elsewhere, folder);
    const ChildProcessResult linked = runJob("ZEFileOutput=On");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // The copy that could not be made is reported; the printer still got the job.
    EXPECT_EQ(linked.exitStatus, 0);
    EXPECT_NE(linked.err.find("WARNING: unable to create the job copy"), std::string::npos);
    EXPECT_EQ(linked.out, plainHeader() + kDocument + plainTrailer());
}

TEST_F(FilterStreamTest, FailuresToDeliverTheJobDoNotEndWithStatusZero) {
    // The printer stream cannot be written.
    ChildProcessResult result = sandbox_.run(args(""), ppd_, {}, std::string("/dev/full"));
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.err.find("ERROR: unable to write print data"), std::string::npos);

    // The copy file cannot be written in full.
    const std::string big(200000, 'x');
    const fs::path bigDocument = sandbox_.writeFile("big.ps", big);
    std::vector<std::string> arguments = args("ZEFileOutput=Save");
    arguments.back() = bigDocument.string();
    // A 64 KiB file size limit on the child stops the 200000-byte copy. The printer stream is a
    // pipe here and is not subject to the limit.
    result = sandbox_.run(arguments, ppd_, {}, std::nullopt, rlim_t(64 * 1024));
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.err.find("ERROR: unable to write the job copy"), std::string::npos);

    // Save only, but no copy can be made: the job must not vanish silently.
    fs::remove_all(sandbox_.root() / "var/cache");
    // A plain file where the cache folder should be makes creating the copy folder fail.
    sandbox_.writeFile("var/cache", "a file where the folder should be");
    result = runJob("ZEFileOutput=Save");
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.err.find("ERROR: unable to create the job copy"), std::string::npos);

    // The document cannot be read.
    arguments = args("");
    // The sandbox root is a directory: opening it for reading succeeds, but reading from it fails.
    arguments.back() = sandbox_.root().string();
    result = sandbox_.run(arguments, ppd_);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.err.find("ERROR: unable to read print file"), std::string::npos);
}

TEST_F(FilterStreamTest, TitlesAreCutAndConvertedBeforeTheirBackslashesAreEscaped) {
    struct Case {
        const char* name;
        std::string title;
        std::string ppd;
        std::vector<std::string> present;
    };
    const std::string a59(59, 'a');
    const Case cases[] = {
        // Doubled, the last backslash would not fit the 60 bytes: it goes whole.
        {"backslash at the cut",
         a59 + "\\",
         "orvale-ps.ppd",
         {"DocumentName=" + a59 + "\"\n", "JOBNAME=\"" + a59 + "\\\\\"\n",
          "@PJL JOB NAME=\"" + a59 + "\\\\\"\n"}},
        {"backslashes inside",
         "C:\\plans\\",
         "orvale-ps.ppd",
         {"DocumentName=C:\\\\plans\\\\\"\n", "@PJL JOB NAME=\"C:\\\\plans\\\\\"\n"}},
        // The yen sign becomes a backslash byte only in Shift-JIS.
        {"yen sign on a Japanese model",
         a59 + "\xc2\xa5",
         "orvale-ps-jp.ppd",
         {"DocumentName=" + a59 + "\"\n", "JOBNAME=\"" + a59 + "\\\\\"\n"}},
        // U+30BD ends in the byte 0x5C in Shift-JIS: a second byte, which the printer reads as
        // part of its character, so it stays single.
        {"backslash as a second byte",
         "\xe3\x82\xbd",
         "orvale-ps-jp.ppd",
         {"DocumentName=\x83\\\"\n", "JOBNAME=\"\x83\\\"\n"}},
        // "表示ソフト": two of its characters end in 0x5C, a backslash of its own is doubled.
        {"second bytes and a backslash",
         "\xe8\xa1\xa8\xe7\xa4\xba\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88\\",
         "orvale-ps-jp.ppd",
         {"DocumentName=\x95\\\x8e\xa6\x83\\\x83\x74\x83\x67\\\\\"\n",
          "JOBNAME=\"\x95\\\x8e\xa6\x83\\\x83\x74\x83\x67\\\\\"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildProcessResult result = runJob("", c.title, c.ppd);
        EXPECT_EQ(result.exitStatus, 0);
        for (const std::string& text : c.present) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text;
        }
        if (c.ppd == "orvale-ps-jp.ppd") {
            // On these models a 0x5C may be a second byte, which the pairing check below would
            // misread.
            continue; // a 0x5C there may be a second byte; the expected lines say it all
        }
        // No quoted value ends in an escaped quote that would run into the next line.
        for (std::size_t at = result.out.find("\\\"\n"); at != std::string::npos;
             at = result.out.find("\\\"\n", at + 1)) {
            std::size_t run = 0;
            // The run < at bound stops before index 0, so the loop never reads before the start of
            // the output.
            while (run < at && result.out[at - run] == '\\') {
                ++run;
            }
            EXPECT_EQ(run % 2, 0u) << result.out.substr(at > 80 ? at - 80 : 0, 90);
        }
    }
}

TEST_F(FilterStreamTest, AJapaneseQueueNameKeepsItsSecondBytes) {
    // "表示" as the queue name: its first character ends in 0x5C in Shift-JIS.
    std::vector<std::string> arguments = args("");
    // argv[0] is the queue name, which becomes PortName. Its second bytes of 0x5C must stay
    // single, as in titles.
    arguments[0] = "\xe8\xa1\xa8\xe7\xa4\xba";
    const ChildProcessResult result =
        sandbox_.run(arguments, FilterSandbox::fixturePpd("orvale-ps-jp.ppd"));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("DATA=\"PortName=\x95\\\x8e\xa6\"\n"), std::string::npos)
        << result.out.substr(0, 500);
}

TEST_F(FilterStreamTest, CopyFileNeverHoldsThePasswordOrThePin) {
    const std::string options = "ZEFileOutput=On ZEUseUserAuth=1 ZEUAUserName=6a6b "
                                "ZEUAPassword=horse-battery "
                                "com.zepwork.print.SecurePrint.Type=Secure "
                                "com.zepwork.print.SecurePrint.Name=Plans "
                                "com.zepwork.print.SecurePrint.Password=8642";
    const ChildProcessResult result = runJob(options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("PASSWORD=\"horse-battery\" TYPE=2\n"), std::string::npos);
    EXPECT_NE(result.out.find("@PJL ZEPSECURE PASSWORD=8642\n"), std::string::npos);

    ASSERT_EQ(sandbox_.copyFiles().size(), 1u);
    const std::string copy = sandbox_.readFile(sandbox_.copyFiles()[0]);
    // Neither secret may appear anywhere in the copy, and the expected lines show each one
    // replaced by four asterisks.
    EXPECT_EQ(copy.find("horse-battery"), std::string::npos);
    EXPECT_EQ(copy.find("8642"), std::string::npos);
    EXPECT_NE(copy.find("PASSWORD=\"****\" TYPE=2\n"), std::string::npos);
    EXPECT_NE(copy.find("@PJL ZEPSECURE PASSWORD=****\n@PJL JOB NAME=\"Plans\"\n"),
              std::string::npos);
    // Apart from the two secrets the copy is the printer stream.
    std::string masked = result.out;
    // The lengths 13 and 4 are those of the two secrets. Masking the printer stream the same way
    // shows that the copy differs in nothing else.
    masked.replace(masked.find("horse-battery"), 13, "****");
    masked.replace(masked.find("8642"), 4, "****");
    EXPECT_EQ(copy, masked);
}

TEST_F(FilterStreamTest, ALostPrintAndSaveCopyIsAWarningOfAJobThatPrinted) {
    // A failed status would have the print system stop the job, and restarting it would print
    // it a second time: the job printed whole, only its copy is missing.
    sandbox_.writeFile("var/cache", "a file where the folder should be");
    ChildProcessResult result = runJob("ZEFileOutput=On");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("WARNING: unable to create the job copy"), std::string::npos)
        << result.err;
    // With ZEFileOutput=On a lost copy is only a warning: exit 0, no ERROR line, and the full
    // stream.
    EXPECT_EQ(result.err.find("ERROR:"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, plainHeader() + kDocument + plainTrailer());

    // The copy is made but cannot be written in full.
    fs::remove(sandbox_.root() / "var/cache");
    const fs::path bigDocument = sandbox_.writeFile("big.ps", std::string(200000, 'x'));
    std::vector<std::string> arguments = args("ZEFileOutput=On");
    arguments.back() = bigDocument.string();
    result = sandbox_.run(arguments, ppd_, {}, std::nullopt, rlim_t(64 * 1024));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.err.find("WARNING: unable to write the job copy"), std::string::npos)
        << result.err;
    // The printer still receives the whole 200000-byte document between header and trailer.
    EXPECT_EQ(result.out.size(), plainHeader().size() + 200000 + plainTrailer().size());
}

TEST_F(FilterStreamTest, ACopyCutShortLeavesNothingUnderTheJobsName) {
    const fs::path folder = sandbox_.root() / "var/cache/ZEPWORK";
    const auto entries = [&] {
        std::size_t count = 0;
        std::error_code code;
        // The error_code overload lets a missing folder count as zero entries.
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder, code)) {
            ++count;
        }
        return count;
    };
    const std::string big(200000, 'x');
    std::vector<std::string> arguments = args("ZEFileOutput=On");
    arguments.back() = sandbox_.writeFile("big.ps", big).string();

    // The disk fills: the job prints, and no copy of part of it stands under its name...
    ChildProcessResult result = sandbox_.run(arguments, ppd_, {}, std::nullopt, rlim_t(64 * 1024));
    EXPECT_NE(result.err.find("WARNING: unable to write the job copy"), std::string::npos);
    // Zero entries: not even a partly written file under another name is left behind.
    EXPECT_EQ(entries(), 0u);
    // ...so printing it again makes its one copy, whole.
    result = sandbox_.run(arguments, ppd_);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<fs::path> copies = sandbox_.copyFiles();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].filename(), "2026-12-13 08.20.00.ps");
    EXPECT_EQ(sandbox_.readFile(copies[0]), result.out);
    fs::remove(copies[0]);

    // Killed while the printer takes nothing (the print system's last word on a cancelled job
    // whose filter cannot finish): nothing is left either.
    const fs::path printer = sandbox_.root() / "stalled.fifo";
    ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
    // Opening the reading end without blocking first ensures a reader exists, so the child's open
    // of the FIFO for writing does not block. The reader never reads, so the pipe fills and the
    // filter stalls.
    const int reader = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ChildProcessSpec job = sandbox_.spec(arguments, ppd_);
    job.stdoutPath = printer.string();
    // Waits until the kernel reports the child sleeping in a pipe wait, giving up after 30
    // seconds, then kills it so it gets no chance to clean up by itself.
    job.whileRunning = [&](pid_t pid, int) {
        const fs::path wchan = fs::path("/proc") / std::to_string(pid) / "wchan";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sandbox_.readFile(wchan).find("pipe") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
    };
    result = ChildProcess::run(job);
    ::close(reader);
    // The copy left unfinished by SIGKILL must still leave no entry in the folder.
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(FilterStreamTest, ACancelledJobEndsWithItsTrailerAndKeepsNoCopy) {
    // The print system ends a cancelled job's filters with SIGTERM while the document is still
    // coming; the printer's connection may outlive the filter.
    for (const std::string options : {"ZEFileOutput=On", ""}) {
        SCOPED_TRACE(options);
        const fs::path printed = sandbox_.root() / "printed.out";
        ChildProcessSpec job = sandbox_.spec(args(options, false), ppd_);
        job.stdoutPath = printed.string();
        const std::string begun = "%!PS-Adobe-3.0\n%%Page: 1 1\n";
        // Standard input stays open after the first part is written, so the filter is still
        // waiting for more of the document when SIGTERM arrives.
        job.whileRunning = [&](pid_t pid, int input) {
            ASSERT_EQ(::write(input, begun.data(), begun.size()),
                      static_cast<ssize_t>(begun.size()));
            // Until the first part of the document has reached the printer.
            for (int i = 0; i < 1000 && sandbox_.readFile(printed).find(begun) == std::string::npos;
                 ++i) {
                ::usleep(10 * 1000);
            }
            ::kill(pid, SIGTERM);
        };
        const ChildProcessResult result = ChildProcess::run(job);

        const std::string out = sandbox_.readFile(printed);
        EXPECT_NE(out.find(begun), std::string::npos);
        const std::string trailer = plainTrailer();
        ASSERT_GE(out.size(), trailer.size());
        EXPECT_EQ(out.substr(out.size() - trailer.size()), trailer);
        // Signal 0 with status 1 means the filter caught SIGTERM and ended on its own after
        // writing the trailer.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("INFO: job cancelled"), std::string::npos) << result.err;
        // A copy of part of the document would pass for the job's copy.
        EXPECT_TRUE(sandbox_.copyFiles().empty());
    }
}

TEST_F(FilterStreamTest, ACancelOnAStalledPrinterSendsItNothingMoreOfTheDocument) {
    // The printer stops taking data; the job is cancelled; later the printer takes what is left.
    // It must get the trailer, and nothing of the document that had not left before the cancel.
    std::string document = "%!PS-Adobe-3.0\n%%Page: 1 1\n";
    // Lines of 100 bytes up to about 2 MiB, far more than the pipe holds, so the filter is still
    // sending when the printer stalls.
    while (document.size() < 2 * 1024 * 1024) {
        document += "% " + std::string(97, 'd') + "\n";
    }
    const fs::path file = sandbox_.writeFile("large.ps", document);
    for (const std::string options : {"ZEFileOutput=On", ""}) {
        SCOPED_TRACE(options);
        const fs::path printer = sandbox_.root() / "printer.fifo";
        // Each pass needs a fresh FIFO, so any left from the previous pass is removed first.
        fs::remove(printer);
        ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
        const int reader = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ChildProcessSpec job = sandbox_.spec(args(options, false), ppd_);
        job.arguments.push_back(file.string());
        job.stdoutPath = printer.string();
        std::string received;
        std::size_t leftBeforeCancel = 0;
        job.whileRunning = [&](pid_t pid, int) {
            ::fcntl(reader, F_SETFL, 0);
            char buffer[65536];
            const auto readSome = [&] {
                const ssize_t got = ::read(reader, buffer, sizeof buffer);
                if (got > 0) {
                    received.append(buffer, static_cast<std::size_t>(got));
                }
                return got > 0;
            };
            while (received.find("%%Page: 1 1") == std::string::npos && readSome()) {
            }
            // Until the filter waits for the printer, with the pipe holding what it could.
            const fs::path wchan = fs::path("/proc") / std::to_string(pid) / "wchan";
            int pending = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline) {
                ::ioctl(reader, FIONREAD, &pending);
                if (pending > 0 && sandbox_.readFile(wchan).find("pipe") != std::string::npos) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Everything that had left the filter before the cancel: what was read plus what still
            // sits in the pipe.
            leftBeforeCancel = received.size() + static_cast<std::size_t>(pending);
            ::kill(pid, SIGTERM);
            // Nothing is read until the filter has taken the signal, so what it sends from then
            // on is what it chose to send after the cancel.
            const fs::path status = fs::path("/proc") / std::to_string(pid) / "status";
            // SigPnd and ShdPnd are hex masks where signal n is bit n - 1. SIGTERM, 15, is bit 14,
            // mask 0x4000, and the pending state lasts until the filter takes the signal.
            const auto termPending = [&] {
                const std::string text = sandbox_.readFile(status);
                for (const char* field : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
                    const std::size_t at = text.find(field);
                    if (at != std::string::npos &&
                        (std::stoull(text.substr(at + std::strlen(field), 16), nullptr, 16) &
                         (1ULL << (SIGTERM - 1))) != 0) {
                        return true;
                    }
                }
                return false;
            };
            while (termPending() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Drains to end of stream, which comes only after the filter exits and the FIFO's
            // writing end closes.
            while (readSome()) {
            }
        };
        const ChildProcessResult result = ChildProcess::run(job);
        ::close(reader);
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        const std::string trailer = plainTrailer();
        ASSERT_GE(received.size(), trailer.size());
        EXPECT_EQ(received.substr(received.size() - trailer.size()), trailer);
        // After the trailer is removed, the bytes received may not exceed what had left before the
        // cancel. 1130: the document cannot have arrived in full.
        EXPECT_LE(received.size() - trailer.size(), leftBeforeCancel)
            << "document bytes sent after the cancel";
        EXPECT_LT(received.size(), document.size());
    }
}

TEST_F(FilterStreamTest, UsageLineCannotStartALineOfItsOwn) {
    const ChildProcessResult result =
        sandbox_.run({"ZEPPS\nPPD: *DefaultX: y\rPPD: *Z: 1", "7", "alice"}, ppd_);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(
        result.err,
        "Usage: ZEPPS?PPD: *DefaultX: y?PPD: *Z: 1 job-id user title copies options [file]\n");
}

// Whether the local user can open the file for reading (a child process as that user).
bool canRead(const char* userName, const fs::path& file) {
    const passwd* entry = ::getpwnam(userName);
    if (entry == nullptr) {
        return false;
    }
    const uid_t uid = entry->pw_uid;
    const gid_t gid = entry->pw_gid;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Groups are dropped before the uid, because once the child runs as the unprivileged user,
        // setgroups and setresgid would fail. Any failure exits with 2, which counts as
        // unreadable.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0) {
            ::_exit(2);
        }
        const int fd = ::open(file.c_str(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FilterStreamTest, APrintAndSaveCopyIsReadByTheJobsOwnerAlone) {
    if (::geteuid() != 0 || ::getpwnam("daemon") == nullptr || ::getpwnam("nobody") == nullptr) {
        GTEST_SKIP() << "needs root and the local users daemon and nobody";
    }
    // Every folder on the way open to be walked through, as an installation's are.
    for (fs::path folder = sandbox_.root(); folder != folder.root_path();
         folder = folder.parent_path()) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) == 0 && (info.st_mode & 0001) == 0) {
            ::chmod(folder.c_str(), info.st_mode | 0755);
        }
    }
    ::chmod(document_.c_str(), 0644);
    // Compares the folder before and after the run to find the one new copy; if there is none, it
    // returns an empty path.
    const auto copyOf = [&](const std::string& user) {
        const auto before = sandbox_.copyFiles();
        const ChildProcessResult result =
            sandbox_.run({"ORVQ", "7", user, "Payroll", "1", "ZEFileOutput=On", document_.string()},
                         FilterSandbox::fixturePpd("orvale-ps.ppd"));
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const auto after = sandbox_.copyFiles();
        EXPECT_EQ(after.size(), before.size() + 1);
        for (const fs::path& path : after) {
            if (std::find(before.begin(), before.end(), path) == before.end()) {
                return path;
            }
        }
        return fs::path();
    };

    // A job the print system authenticated as daemon: daemon reads its copy, nobody does not.
    const fs::path owned = copyOf("daemon");
    EXPECT_TRUE(canRead("daemon", owned));
    EXPECT_FALSE(canRead("nobody", owned));

    // A job whose user name nobody vouched for: the copy stays with the print system.
    sandbox_.setAuthenticated(false);
    const fs::path claimed = copyOf("daemon");
    EXPECT_FALSE(canRead("daemon", claimed));
    EXPECT_FALSE(canRead("nobody", claimed));
}

} // namespace
