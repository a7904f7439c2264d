// Per-user values: the "PPD:" lines, the user-authentication block and the stored
// authentication data read back on later jobs.
#include "filter/FilterSandbox.h"
#include "filter/SettingsProlog.h"
#include "filter/UserAuthScrambler.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The queue's accounts are kept under the uuid a direct run names it by.
const std::string kQueueKey = kFixedQueueDigits;

// Builds one option string that sets every position adjustment: the mode switch, the store-only
// switch set to false, the reset switch, then each key in kAdjustmentEntries with a distinct value
// of 100 plus its index and ".25". With mode "true" it begins "ZEAdjMode=true ZENoPrtAdj=false
// ZEAPResetAdj=true", and the first entry gets 100.25, the second 101.25. The tests below edit
// this string by fixed lengths (14 for "ZEAdjMode=true", 16 for "ZENoPrtAdj=false"), so the order
// of these first keys matters.
std::string allPositionOptions(const std::string& mode = "true") {
    std::string options = "ZEAdjMode=" + mode + " ZENoPrtAdj=false ZEAPResetAdj=true";
    int i = 0;
    for (const AdjustmentEntry& entry : kAdjustmentEntries) {
        // The value depends only on the entry's position, so a test can predict each field of the
        // stored record from where it sits.
        options += " " + std::string(entry.optionKey) + "=" + std::to_string(100 + i) + ".25";
        ++i;
    }
    return options;
}

// Keeps only the "PPD:" lines of the filter's log, in order. These are the lines the tests treat
// as writes to the queue's PPD.
std::vector<std::string> ppdLines(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A trailing newline ends the loop with start equal to the size, so no empty last line is
    // examined.
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) {
            end = err.size();
        }
        const std::string line = err.substr(start, end - start);
        // rfind with start position 0 is a prefix test: it only matches "PPD:" at the very start
        // of the line.
        if (line.rfind("PPD:", 0) == 0) {
            lines.push_back(line);
        }
        // When no newline is left, end is the size and start moves past it, which ends the loop.
        start = end + 1;
    }
    return lines;
}

class FilterUserValuesTest : public ::testing::Test {
protected:
    // Runs the filter with arguments in this order: queue "ORVQ", job id, user, title "Memo", one
    // copy, the options, and the document file. The PPD defaults to the plain fixture, which the
    // tests treat as having no user-authentication setup. The kept-account tests pass the
    // "-userauth" fixture instead.
    ChildProcessResult runJob(const std::string& user, const std::string& options,
                              const fs::path& ppd = FilterSandbox::fixturePpd("orvale-ps.ppd")) {
        return sandbox_.run({"ORVQ", "3", user, "Memo", "1", options, document_.string()}, ppd);
    }
    // A copy of a fixture PPD with extra attribute lines.
    fs::path ppdWith(const std::string& fixture, const std::string& extra) {
        // Each call writes the same file name, "queue.ppd". A later call therefore replaces the
        // content behind a path an earlier call returned, and the legacy-account test relies on
        // this when it rewrites the record and then reuses its first path.
        return sandbox_.writeFile("queue.ppd",
                                  sandbox_.readFile(FilterSandbox::fixturePpd(fixture)) + extra);
    }

    // Declared before document_ because members are initialised in declaration order, and
    // document_ is written into this sandbox. Swapping the two would write into a sandbox that
    // does not exist yet.
    FilterSandbox sandbox_;
    fs::path document_ = sandbox_.writeFile("job.ps", "%!PS\nshowpage\n");
};

// The test expects one line, "PPD:PosAdjbob=", followed by 27 comma-separated fields (26 commas).
// The first field is the mode given ("false"), the entry values run from 100.25 to 124.25, and a
// final "true" follows them.
TEST_F(FilterUserValuesTest, PositionAdjustmentIsStoredWithItsTwentySevenFields) {
    const ChildProcessResult result = runJob("bob", allPositionOptions("false"));
    const std::vector<std::string> lines = ppdLines(result.err);
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "PPD:PosAdjbob=";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u);
    const std::string value = lines[0].substr(prefix.size());
    EXPECT_EQ(std::count(value.begin(), value.end(), ','), 26);
    EXPECT_EQ(value.rfind("false,100.25,101.25,", 0), 0u);
    EXPECT_EQ(value.substr(value.size() - 12), ",124.25,true");
}

TEST_F(FilterUserValuesTest, StoreOnlyJobStillStoresTheValues) {
    std::string options = allPositionOptions();
    // Flips only the store-only switch. The 16 replaced characters are exactly "ZENoPrtAdj=false".
    options.replace(options.find("ZENoPrtAdj=false"), 16, "ZENoPrtAdj=true");
    const ChildProcessResult result = runJob("bob", options + " ZEWhiteAdjX=99.5 ZEWhiteAdjY=101");
    EXPECT_EQ(result.exitStatus, 0);
    // A store-only job sends the printer nothing but kUel, yet it still writes both records to the
    // PPD.
    EXPECT_EQ(result.out, kUel);
    const std::vector<std::string> lines = ppdLines(result.err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("PPD:PosAdjbob=true,", 0), 0u);
    EXPECT_EQ(lines[1], "PPD:WhiteAdjbob=99.5,101");
}

TEST_F(FilterUserValuesTest, ValuesAndKeysThatCouldBreakThePpdAreNotStored) {
    // Each case names a reason the filter must refuse to write a "PPD:" line. The job itself must
    // still end with status 0.
    struct Case {
        const char* name;
        std::string user;
        std::string options;
    } cases[] = {
        {"a missing position value", "bob",
         allPositionOptions().replace(allPositionOptions().find(" ZESkewAdjDupS2"), 100, "")},
        {"no store-only switch", "bob",
         allPositionOptions().replace(allPositionOptions().find("ZENoPrtAdj=false"), 16, "")},
        {"a position value that is no number", "bob",
         allPositionOptions() + " ZEPosAdjSimX1=\"1\n*cupsFilter2: x\""},
        {"a switch that is no boolean", "bob",
         allPositionOptions().replace(0, 14, "ZEAdjMode=yes")},
        {"a white value that is no number", "bob", "ZEWhiteAdjX=1,2 ZEWhiteAdjY=3"},
        {"a user name a keyword cannot hold", "bob smith", allPositionOptions()},
        {"a user name with a colon", "bob:x", "ZEWhiteAdjX=99 ZEWhiteAdjY=99"},
        {"a user name too long for a keyword", std::string(33, 'u'),
         "ZEWhiteAdjX=99 ZEWhiteAdjY=99"},
        {"a line longer than a PPD line", "bob",
         "ZEWhiteAdjX=" + std::string(200, '1') + " ZEWhiteAdjY=" + std::string(50, '2')},
    };
    // The cases cover a value that could carry a newline and a new PPD attribute, users with a
    // space or colon, and a 33-character user. The over-long case has a value of 200 + 1 + 50 =
    // 251 characters, so its line "PPD:WhiteAdjbob=" plus the value would be 267 characters.
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case name, since every case runs the same
        // expectations.
        SCOPED_TRACE(c.name);
        const ChildProcessResult result = runJob(c.user, c.options);
        EXPECT_EQ(result.exitStatus, 0);
        // The log is printed on failure so the unexpected line can be seen.
        EXPECT_TRUE(ppdLines(result.err).empty()) << result.err;
    }
    // An empty authentication type leaves no keyword without a value in the PPD (the account
    // goes to the private store, the type left out).
    const std::string name = obfuscateStrType2("carol.j");
    // The authentication type is given but left empty. No PPD line may appear, yet the account is
    // still written to the private store with an empty type field.
    const ChildProcessResult empty =
        runJob("carol", "ZEUseUserAuth=1 ZEUAUserName=" + name +
                            " ZEUAPassword=s3cret com.zepwork.print.pde.UserAuth.type=");
    EXPECT_TRUE(ppdLines(empty.err).empty()) << empty.err;
    // The private record holds five newline-separated fields: scrambled name, scrambled account
    // id, use flag, type, and password. With no accounting table the account id is the scrambled
    // "0", and the type field here is empty.
    EXPECT_EQ(
        sandbox_.readFile(sandbox_.root() / ("var/lib/ZEPWORK/UAAccount-carol@ORVQ#" + kQueueKey)),
        name + "\n" + obfuscateStrType2("0") + "\n1\n\ns3cret");
    // The longest user a "WhiteAdj" keyword can hold (40 characters in all) is still stored.
    const ChildProcessResult fits = runJob(std::string(32, 'u'), "ZEWhiteAdjX=99 ZEWhiteAdjY=99");
    // "WhiteAdj" is 8 characters, so a 32-character user makes a 40-character keyword and is
    // stored. The 33-character case above would make 41 and is refused.
    EXPECT_EQ(ppdLines(fits.err).size(), 1u);
}

TEST_F(FilterUserValuesTest, UserAuthenticationFromTheOptions) {
    // Accounting table row: user, account id, display name. It gives carol the id 512 and the
    // USERID text "Carol Jones".
    sandbox_.writeAccountingTable("carol,512,Carol Jones\n");
    const std::string name = obfuscateStrType2("carol.j");
    const std::string account = obfuscateStrType2("512");
    const ChildProcessResult result =
        runJob("carol", "ZEUseUserAuth=1 ZEUAUserName=" + name +
                            " ZEUAPassword=s3cret com.zepwork.print.pde.UserAuth.type=Card");
    // The job must open with the authentication block. ACCOUNT is the scrambled name as given,
    // ACCOUNTNAME is the name unscrambled ("carol.j"), and ACCOUNTTYPE is the type option.
    EXPECT_EQ(result.exitStatus, 0);
    const std::string block = std::string(kUel) + "@PJL JOB\n" +
                              "@PJL ZEPUSERREQUIREMENT LANGUAGE=MJL\n"
                              "@PJL ZEPACCESSCONTROL ACCOUNT=\"" +
                              name +
                              "\" PASSWORD=\"s3cret\" TYPE=2\n"
                              "@PJL COMMENT ACCOUNTNAME=\"carol.j\" ACCOUNTTYPE=\"Card\"\n"
                              "@PJL ZEPMFPJOB TYPE=PCPRINTJOB\n"
                              "@PJL ZEPENDOFSYSTEMCOMMAND\n" +
                              kUel + "@PJL\n";
    // The block must sit at the very start of the output, as a prefix test. Only the first 400
    // bytes are shown on failure.
    EXPECT_EQ(result.out.rfind(block, 0), 0u) << result.out.substr(0, 400);
    EXPECT_NE(result.out.find("@PJL ZEPJOBACCOUNTJOB USERID=\"Carol Jones\" JOBNAME=\"Memo\"\n"),
              std::string::npos);
    // The job's end is checked as a 0x04 byte, the exit string, two EOJ commands and the exit
    // string again.
    EXPECT_NE(result.out.find(std::string("\x04") + kUel + "@PJL EOJ\n@PJL EOJ\n" + kUel),
              std::string::npos);

    // The PPD, which every client of the print system can fetch, learns nothing of the
    // account: it is kept where only the filter's user can read it, for this queue.
    EXPECT_TRUE(ppdLines(result.err).empty()) << result.err;
    // The password must appear nowhere in the log, not only not in "PPD:" lines.
    EXPECT_EQ(result.err.find("s3cret"), std::string::npos);
    const fs::path secret = sandbox_.root() / ("var/lib/ZEPWORK/UAAccount-carol@ORVQ#" + kQueueKey);
    // The account id field is the table's 512 in scrambled form, so the kept record already holds
    // the table lookup.
    EXPECT_EQ(sandbox_.readFile(secret), name + "\n" + account + "\n1\nCard\ns3cret");
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    // The record file must be readable and writable by its owner only, and its folder (checked
    // next) must be reachable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(secret.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(FilterUserValuesTest, UserAuthenticationLineForms) {
    // Each case runs as dave on the plain fixture PPD. Every text in present must be in the
    // output, and every text in absent must be in neither the output nor the log.
    const std::string name = obfuscateStrType2("dave");
    struct Case {
        const char* name;
        std::string options;
        std::string ppd;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"use flag 0 writes the id form",
         "ZEUseUserAuth=0 ZEUAUserName=" + name + " ZEUAPassword=pw",
         "orvale-ps.ppd",
         {"@PJL ZEPACCESSCONTROL ID=\"" + obfuscateStrType2("0") + "\" TYPE=2\n"},
         {"ACCOUNT=", "COMMENT"}},
        {"printer default type",
         "ZEUseUserAuth=1 ZEUAUserName=" + name +
             " ZEUAPassword=pw com.zepwork.print.pde.UserAuth.type=PrinterDefault",
         "orvale-ps.ppd",
         {"@PJL COMMENT ACCOUNTNAME=\"dave\"\n"},
         {"ACCOUNTTYPE"}},
        {"no type",
         "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=pw",
         "orvale-ps.ppd",
         {"@PJL COMMENT ACCOUNTNAME=\"dave\"\n"},
         {"ACCOUNTTYPE", "ZEAuthType"}},
        {"a user name that does not unscramble",
         "ZEUseUserAuth=1 ZEUAUserName=abc ZEUAPassword=pw",
         "orvale-ps.ppd",
         {"ACCOUNT=\"abc\" PASSWORD=\"pw\" TYPE=2\n"},
         {"COMMENT"}},
        {"a password cannot leave its field",
         "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=\"p\\\"w\n@PJL X\"",
         "orvale-ps.ppd",
         {"PASSWORD=\"p w\" TYPE=2\n"},
         {"@PJL X"}},
    };
    // The case table covers these forms. Use flag 0 sends the ID form with the scrambled "0" and
    // no ACCOUNT or COMMENT. The type "PrinterDefault" or no type at all sends COMMENT without
    // ACCOUNTTYPE. A name that does not unscramble ("abc") is sent as given, with no COMMENT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The password case expects the field to hold just "p w": the escaped quote becomes a
        // space, and "@PJL X" must not appear as a line of its own.
        const ChildProcessResult result =
            runJob("dave", c.options, FilterSandbox::fixturePpd(c.ppd));
        EXPECT_EQ(result.exitStatus, 0);
        for (const std::string& text : c.present) {
            EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(result.out.find(text), std::string::npos) << "unexpected: " << text;
            // Checking the log too keeps a refused fragment from leaking into the job log instead
            // of the output.
            EXPECT_EQ(result.err.find(text), std::string::npos) << "unexpected: " << text;
        }
    }
}

// The first job runs on the plain fixture and only stores the account. The later jobs use the
// "-userauth" fixture with no options, so the block can only come from what was kept.
TEST_F(FilterUserValuesTest, StoredAuthenticationIsReadBackOnLaterJobs) {
    const std::string name = obfuscateStrType2("erin");
    const std::string account = obfuscateStrType2("77");
    sandbox_.writeAccountingTable("erin,77,Erin Park\n");
    const fs::path userAuthPpd = FilterSandbox::fixturePpd("orvale-ps-userauth.ppd");
    // The first job keeps the account...
    runJob("erin", "ZEUseUserAuth=1 ZEUAUserName=" + name +
                       " ZEUAPassword=pa55 com.zepwork.print.pde.UserAuth.type=Card");
    // ...which the queue uses for a job without the options.
    ChildProcessResult result = runJob("erin", "", userAuthPpd);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find(std::string(kUel) +
                              "@PJL JOB\n@PJL ZEPUSERREQUIREMENT LANGUAGE=MJL\n"
                              "@PJL ZEPACCESSCONTROL ACCOUNT=\"" +
                              name +
                              "\" PASSWORD=\"pa55\" TYPE=2\n"
                              "@PJL COMMENT ACCOUNTNAME=\"erin\" ACCOUNTTYPE=\"Card\"\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("@PJL EOJ\n@PJL EOJ\n"), std::string::npos);
    EXPECT_TRUE(ppdLines(result.err).empty());
    // The log must be wholly empty: reading a kept account writes no PPD line and no warning.
    EXPECT_EQ(result.err, "");

    // Use flag 0: the id form with the kept account id.
    runJob("erin", "ZEUseUserAuth=0 ZEUAUserName=" + name + " ZEUAPassword=pa55");
    // After a use-flag-0 job the kept record is read back in the ID form, with the scrambled table
    // id 77 as the ID.
    result = runJob("erin", "", userAuthPpd);
    EXPECT_NE(result.out.find("@PJL ZEPACCESSCONTROL ID=\"" + account + "\" TYPE=2\n"),
              std::string::npos);

    // Nothing kept: the id form with the account id from the table, and the job log says the
    // printer may want more.
    result = runJob("frank", "", userAuthPpd);
    EXPECT_NE(
        result.out.find("@PJL ZEPACCESSCONTROL ID=\"" + obfuscateStrType2("0") + "\" TYPE=2\n"),
        std::string::npos);
    EXPECT_NE(result.out.find("@PJL EOJ\n@PJL EOJ\n"), std::string::npos);
    EXPECT_NE(result.err.find("WARNING: no printer account kept"), std::string::npos);
}

// The older layout keeps a PPD line "*UAData<user>: name,STORED,account,flag" and the password in
// a per-user file "UAPassword-<user>". The folder and file modes match the ones the filter itself
// checks for its private store.
TEST_F(FilterUserValuesTest, AnAccountAnEarlierVersionKeptInThePpdStillServes) {
    // Its record in the queue's PPD, its password in the one file per user it kept.
    const std::string name = obfuscateStrType2("erin");
    const std::string account = obfuscateStrType2("77");
    const fs::path folder = sandbox_.root() / "var/lib/ZEPWORK";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const fs::path legacy = sandbox_.writeFile("var/lib/ZEPWORK/UAPassword-erin", "pa55");
    ::chmod(legacy.c_str(), 0600);
    const fs::path ppd =
        ppdWith("orvale-ps-userauth.ppd",
                "*UADataerin: " + name + ",STORED," + account + ",1\n*ZEAuthType-erin: Card\n");
    // The "STORED" placeholder sends the password from the per-user file. The type comes from the
    // separate "*ZEAuthType-erin" line.
    ChildProcessResult result = runJob("erin", "", ppd);
    EXPECT_NE(result.out.find("@PJL ZEPACCESSCONTROL ACCOUNT=\"" + name +
                              "\" PASSWORD=\"pa55\" TYPE=2\n"
                              "@PJL COMMENT ACCOUNTNAME=\"erin\" ACCOUNTTYPE=\"Card\"\n"),
              std::string::npos);

    // An empty password field moves the later fields forward.
    const fs::path shifted =
        ppdWith("orvale-ps-userauth.ppd", "*UADataerin: " + name + ",," + account + ",1\n");
    // With the empty field skipped, the fields are name, account, "1". The "1" lands in the
    // account-id place and the use flag is missing, so the ID form goes out with ID "1".
    result = runJob("erin", "", shifted);
    EXPECT_NE(result.out.find("@PJL ZEPACCESSCONTROL ID=\"1\" TYPE=2\n"), std::string::npos);

    // The next account the user gives is kept privately, and the public record is overwritten.
    ppdWith("orvale-ps-userauth.ppd",
            "*UADataerin: " + name + ",STORED," + account + ",1\n*ZEAuthType-erin: Card\n");
    // This rewrites queue.ppd back to the full legacy record through the same path held in ppd.
    // The new account given in the options is then kept privately.
    result = runJob("erin", "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=n3w", ppd);
    // The public record and type line are both replaced by the bare placeholder "STORED". No name,
    // id or password is written back to the PPD.
    EXPECT_EQ(ppdLines(result.err),
              (std::vector<std::string>{"PPD:UADataerin=STORED", "PPD:ZEAuthType-erin=STORED"}));
    const fs::path scrubbed =
        ppdWith("orvale-ps-userauth.ppd", "*UADataerin: STORED\n*ZEAuthType-erin: STORED\n");
    // With only placeholders in the PPD, the password n3w must come from the private store. The
    // type is gone because the last job gave none, so COMMENT has no ACCOUNTTYPE.
    result = runJob("erin", "", scrubbed);
    EXPECT_NE(result.out.find("PASSWORD=\"n3w\" TYPE=2\n@PJL COMMENT ACCOUNTNAME=\"erin\"\n"),
              std::string::npos);
    // The placeholder alone names no account.
    result = runJob("frank", "", ppdWith("orvale-ps-userauth.ppd", "*UADatafrank: STORED\n"));
    // A placeholder with no private record behind it falls back to the scrambled "0" ID.
    EXPECT_NE(
        result.out.find("@PJL ZEPACCESSCONTROL ID=\"" + obfuscateStrType2("0") + "\" TYPE=2\n"),
        std::string::npos);
}

TEST_F(FilterUserValuesTest, EachQueueUsesItsOwnKeptAccount) {
    const std::string name = obfuscateStrType2("erin");
    const fs::path userAuthPpd = FilterSandbox::fixturePpd("orvale-ps-userauth.ppd");
    // Same arguments as runJob except the queue name, so the private record file differs by queue.
    const auto job = [&](const std::string& queue, const std::string& options) {
        return sandbox_.run({queue, "3", "erin", "Memo", "1", options, document_.string()},
                            userAuthPpd);
    };
    job("ORVA", "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=for-a");
    job("ORVB", "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=for-b");
    // Each queue reads back the password its own job kept. The second queue's job did not
    // overwrite the first queue's record.
    EXPECT_NE(job("ORVA", "").out.find("PASSWORD=\"for-a\" TYPE=2\n"), std::string::npos);
    EXPECT_NE(job("ORVB", "").out.find("PASSWORD=\"for-b\" TYPE=2\n"), std::string::npos);
}

TEST_F(FilterUserValuesTest, AnotherUsersKeysDifferingOnlyInCaseAreNotTheUsers) {
    const std::string name = obfuscateStrType2("alice.other");
    const fs::path ppd = ppdWith("orvale-ps-userauth.ppd", "*UADataAlice: " + name + ",STORED," +
                                                               obfuscateStrType2("9") +
                                                               ",1\n*ZEAuthType-Alice: Card\n");
    // The PPD keys name "Alice", but the job's user is "alice". The scrambled name, the Card type
    // and the id 9 must all be ignored, and the ID falls back to the scrambled "0".
    const ChildProcessResult result = runJob("alice", "", ppd);
    EXPECT_EQ(result.out.find(name), std::string::npos) << result.out.substr(0, 500);
    EXPECT_EQ(result.out.find("ACCOUNTTYPE"), std::string::npos);
    EXPECT_NE(
        result.out.find("@PJL ZEPACCESSCONTROL ID=\"" + obfuscateStrType2("0") + "\" TYPE=2\n"),
        std::string::npos);
}

TEST_F(FilterUserValuesTest, UsersAPpdKeywordCannotNameStillKeepTheirAccount) {
    // Directory users and long names: the account lives in the private store, not in the PPD.
    const std::string name = obfuscateStrType2("s.tanaka");
    const fs::path userAuthPpd = FilterSandbox::fixturePpd("orvale-ps-userauth.ppd");
    // A backslash, a 40-character name ("WhiteAdj" plus 40 is 48 characters) and a space all make
    // a keyword the PPD cannot hold.
    for (const std::string& user :
         {std::string("SCHOOL\\s.tanaka"), std::string(40, 'u'), std::string("ann lee")}) {
        SCOPED_TRACE(user);
        const ChildProcessResult kept =
            runJob(user, "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=k33p " +
                             "ZEWhiteAdjX=99 ZEWhiteAdjY=99");
        EXPECT_EQ(kept.exitStatus, 0);
        // The account must be kept even though the white values in the same job are refused.
        EXPECT_EQ(kept.err.find("user authentication data not kept"), std::string::npos)
            << kept.err;
        // What cannot be kept is named in the job log, with the reason.
        EXPECT_NE(kept.err.find("WARNING: white adjustment values not kept - the user name "
                                "cannot be part of a PPD keyword"),
                  std::string::npos)
            << kept.err;
        // The later job has no options, so the password can only come from the private store under
        // this user's name.
        const ChildProcessResult later = runJob(user, "", userAuthPpd);
        EXPECT_NE(later.out.find("ACCOUNT=\"" + name + "\" PASSWORD=\"k33p\" TYPE=2\n"),
                  std::string::npos)
            << later.out.substr(0, 500) << later.err;
    }
    // A name that cannot name a file keeps nothing, and says why.
    const ChildProcessResult refused = runJob(
        std::string(300, 'v'), "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=k33p");
    EXPECT_NE(refused.err.find("WARNING: user authentication data not kept - the queue and user "
                               "names cannot name a file"),
              std::string::npos)
        << refused.err;
}

TEST_F(FilterUserValuesTest, AJobNeverWritesOverAValueOfAUserNamedAlikeButForCase) {
    // The print system replaces "PPD:" keywords without regard to case: daemon's line would
    // take Daemon's away.
    const fs::path ppd =
        ppdWith("orvale-ps-userauth.ppd",
                "*PosAdjDaemon: true\n*WhiteAdjDaemon: 101,101\n*UADataDaemon: STORED\n"
                "*UADatadaemon: " +
                    obfuscateStrType2("old") + ",STORED,30,1\n");
    const std::string name = obfuscateStrType2("daemon.acc");
    const ChildProcessResult result = runJob("daemon",
                                             allPositionOptions() +
                                                 " ZEWhiteAdjX=99 ZEWhiteAdjY=98 ZEUseUserAuth=1 "
                                                 "ZEUAUserName=" +
                                                 name + " ZEUAPassword=pa55",
                                             ppd);
    // Both refusals name the conflicting key in the log, with the text 'the queue's PPD holds "'
    // followed by the key.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(ppdLines(result.err).empty()) << result.err;
    for (const char* what : {"position adjustment", "white adjustment"}) {
        EXPECT_NE(result.err.find(std::string("WARNING: ") + what +
                                  " values not kept - the queue's PPD holds \""),
                  std::string::npos)
            << result.err;
    }
    // The account itself is kept where no other user's is touched.
    const ChildProcessResult later = runJob("daemon", "", ppd);
    // The account goes to the private store, which is keyed by the exact user name, so it is kept
    // and read back despite the clash.
    EXPECT_NE(later.out.find("ACCOUNT=\"" + name + "\" PASSWORD=\"pa55\" TYPE=2\n"),
              std::string::npos);
    // Without a user named alike the values are written as before.
    EXPECT_EQ(ppdLines(runJob("daemon", "ZEWhiteAdjX=99 ZEWhiteAdjY=98").err),
              std::vector<std::string>{"PPD:WhiteAdjdaemon=99,98"});
}

TEST_F(FilterUserValuesTest, AJobWhoseUserThePrintSystemDidNotVouchForNeitherUsesNorKeeps) {
    const std::string name = obfuscateStrType2("erin");
    const std::string accountOptions =
        "ZEUseUserAuth=1 ZEUAUserName=" + name + " ZEUAPassword=pa55";
    sandbox_.writeAccountingTable("erin,77,Erin Park\n");
    const fs::path userAuthPpd = FilterSandbox::fixturePpd("orvale-ps-userauth.ppd");
    // The private record path for erin on the test queue. It is read before and after the loop to
    // show that no case changed it.
    const fs::path kept = sandbox_.root() / ("var/lib/ZEPWORK/UAAccount-erin@ORVQ#" + kQueueKey);
    // erin's own, authenticated job keeps her account.
    runJob("erin", accountOptions + " com.zepwork.print.pde.UserAuth.type=Card");
    const std::string keptAccount = sandbox_.readFile(kept);
    ASSERT_NE(keptAccount.find("pa55"), std::string::npos);

    // Anyone else asking for the user name erin: lp -U erin with no authentication, a user the
    // print system authenticated as someone else, or a claim the client made itself.
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
    } cases[] = {
        {"no authentication", {}},
        {"authenticated as another user",
         {{"AUTH_USERNAME", "mallory"}, {"AUTH_INFO_REQUIRED", "none"}}},
        {"the client's own claim",
         {{"AUTH_USERNAME", "erin"}, {"AUTH_INFO_REQUIRED", "username,password"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "no authentication" case runs unauthenticated. The other two run authenticated, but
        // their environment names mallory, or asks for a username and password, so the job's user
        // is still not vouched for.
        sandbox_.setAuthenticated(!c.environment.empty());
        // The environment is copied so that each case's keys can be removed again at the end of
        // its pass.
        const std::map<std::string, std::string> saved = sandbox_.environment();
        for (const auto& [key, value] : c.environment) {
            sandbox_.environment()[key] = value;
        }
        // Neither the kept account nor the accounting id is used: the block goes out with no
        // account of anyone's, and the job log says the printer may refuse the job.
        ChildProcessResult result = runJob("erin", "", userAuthPpd);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out.find("pa55"), std::string::npos);
        EXPECT_NE(result.out.find(std::string(kUel) + "@PJL JOB\n" +
                                  "@PJL ZEPUSERREQUIREMENT LANGUAGE=MJL\n"
                                  "@PJL ZEPACCESSCONTROL ID=\"" +
                                  obfuscateStrType2("0") + "\" TYPE=2\n"),
                  std::string::npos)
            << result.out.substr(0, 400);
        EXPECT_NE(result.err.find("WARNING: stored user authentication data not used: the print "
                                  "system did not authenticate the job's user; the printer may "
                                  "refuse the job"),
                  std::string::npos)
            << result.err;
        // On the plain fixture the accounting line uses id 0 and the raw user name instead of the
        // table's id and display name.
        result = runJob("erin", "");
        EXPECT_NE(result.out.find("@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=0 USERID=\"erin\""),
                  std::string::npos);
        EXPECT_EQ(result.out.find("Erin Park"), std::string::npos);
        EXPECT_NE(result.err.find("WARNING: job-accounting id not used"), std::string::npos)
            << result.err;

        // ...and nothing is kept under erin's name: not an account, not adjustment values.
        result = runJob("erin", accountOptions + " " + allPositionOptions() +
                                    " ZEWhiteAdjX=99.50 ZEWhiteAdjY=101.00");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_TRUE(ppdLines(result.err).empty()) << result.err;
        // The job's own account still serves the job itself.
        EXPECT_NE(result.out.find("PASSWORD=\"pa55\" TYPE=2\n"), std::string::npos);
        // The environment is restored before the next case. A case that left AUTH_USERNAME set
        // would change the meaning of the next case.
        sandbox_.environment() = saved;
    }
    // The remaining jobs run as the authenticated erin again.
    sandbox_.setAuthenticated(true);
    // The kept record is byte for byte what erin's own job wrote, so none of the cases changed it.
    EXPECT_EQ(sandbox_.readFile(kept), keptAccount);
    // Dropping the last 4 characters removes "pa55" from the options, so the password becomes
    // "n3w". This shows that a vouched-for job does still overwrite the record.
    runJob("erin", accountOptions.substr(0, accountOptions.size() - 4) + "n3w");
    EXPECT_NE(sandbox_.readFile(kept).find("n3w"), std::string::npos);
    // The user the print system vouches for gets the table's accounting id.
    EXPECT_NE(
        runJob("erin", "").out.find("@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=77 USERID=\"Erin Park\""),
        std::string::npos);
}

} // namespace
