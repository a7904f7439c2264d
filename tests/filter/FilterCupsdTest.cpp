// Whole jobs through a private cupsd: the scheduler starts ZEPPS as it would for a real queue,
// records its "PPD:" lines in the queue's PPD and hands that PPD to the next job.
#include "filter/FilterSandbox.h"
#include "filter/SettingsProlog.h"
#include "filter/UserAuthScrambler.h"
#include "peers/cupsd/CupsdFixture.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    const std::string user = currentUser();
    const CupsdFixture::JobResult first = printAuthenticated("orvz", options);
    EXPECT_NE(first.output.find("PASSWORD=\"pa55\" TYPE=2\n"), std::string::npos);

    // The scheduler has stored the values; the PPD still opens and holds no password.
    const std::string stored = sandbox_->readFile(cupsd_->queuePpd("orvz"));
    EXPECT_NE(
        stored.find("*UAData" + user + ": " + name + ",STORED," + obfuscateStrType2("77") + ",1\n"),
        std::string::npos)
        << stored;
    EXPECT_NE(stored.find("*ZEAuthType-" + user + ": Card\n"), std::string::npos);
    EXPECT_NE(stored.find("*WhiteAdj" + user + ": 99.50,101.00\n"), std::string::npos);
    EXPECT_EQ(stored.find("pa55"), std::string::npos);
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
                           const std::string& uri, int jobId, bool throughSocket) {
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
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                             "all");
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             nullptr, "all");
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
               {"ZEUAPassword", "s3cret"}},
              error);
    ASSERT_TRUE(job.has_value()) << error;
    ASSERT_EQ(job->stateText, "completed") << job->stateMessage << cupsd_->errorLog();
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
                                   "com.zepwork.print.SecurePrint=", "ZEUA"}) {
            EXPECT_EQ(seen.find(secret), std::string::npos) << secret << " in\n" << seen;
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

} // namespace
