/*
 * Runs end-to-end tests that start a private cupsd through CupsdFixture, add queues from PPD
 * fixtures and print a small PostScript document. Most tests launch the pde-host binary in batch
 * mode; the last calls CupsConnection::printFile directly. Each test keeps the same order: start
 * the server, add queues, write the document under the fixture's base directory, submit the job,
 * then wait for it and inspect its state, the filter's output and the cupsd error log.
 * printWithPdeHost is the shared helper and folds pde-host's stdout and stderr into one string, so
 * a failed assertion shows what the host said. The filter named by ZEPPS_PROGRAM runs inside cupsd
 * and writes the PJL lines the tests look for.
 */
#include "peers/cupsd/ChildProcess.h"
#include "peers/cupsd/CupsdFixture.h"
#include "platform/printdialog/CupsConnection.h"
#include "printdialog/PpdFixtures.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// A one-page PostScript job with DSC comments; tests search the filter output for its %!PS header
// to tell whether the document itself went through.
const char* kDocument = "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                        "/Helvetica findfont 12 scalefont setfont 72 720 moveto (PDE) show\n"
                        "showpage\n%%EOF\n";

// Prints the document through pde-host in unattended mode and answers the job id (0 when
// pde-host did not print) with what it said.
int printWithPdeHost(const CupsdFixture& cupsd, const std::string& queue,
                     const std::filesystem::path& document,
                     const std::vector<std::string>& controls, std::string* said) {
    ChildProcessSpec spec;
    // The server address comes from the fixture, so the job goes to this test's cupsd, and --batch
    // lets pde-host run without waiting for a person.
    spec.program = QUOR_TEST_BINARY_DIR "/bin/pde-host";
    spec.arguments = {"pde-host", "--batch", "--server", cupsd.server(),
                      "--queue",  queue,     "--title",  "pde end to end"};
    // Each control becomes its own --control pair, in the given order, so a setting like
    // name=value reaches pde-host as one argument even when the value holds blanks or commas.
    for (const std::string& control : controls) {
        spec.arguments.push_back("--control");
        spec.arguments.push_back(control);
    }
    // The document path goes last, after every option.
    spec.arguments.push_back(document.string());
    // The offscreen Qt platform lets pde-host create its widgets without a display.
    spec.environment = ChildProcess::environment({{"QT_QPA_PLATFORM", "offscreen"}});
    const ChildProcessResult result = ChildProcess::run(spec);
    *said = result.out + result.err;
    std::smatch match;
    // A zero exit is not enough: the job id is read from the first "job: N" in stdout, so output
    // without that line also counts as not printed. Only stdout is searched, even though said also
    // holds stderr.
    if (result.exitStatus != 0 ||
        !std::regex_search(result.out, match, std::regex("job: (\\d+)"))) {
        return 0;
    }
    // The capture holds only digits, so "job: 17" yields 17.
    return std::stoi(match[1].str());
}

} // namespace

// Both queues use the same PPD, so the controls passed are the only difference between the two
// jobs. The first checks that each ticked control becomes its PJL line; the second checks that PPD
// defaults leave drum cleaning OFF and write no spool or rotate-sort line.
TEST(PdeHostCupsd, PrinterSettingsChoicesReachTheFilterInsideCupsd) {
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    CupsdFixture cupsd(options);
    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    const std::string ppd = pdeFixturePpd(kFullPpd).toStdString();
    ASSERT_TRUE(cupsd.addQueue("tessel-chosen", ppd, error)) << error;
    ASSERT_TRUE(cupsd.addQueue("tessel-plain", ppd, error)) << error;
    const std::filesystem::path document = cupsd.base() / "document.ps";
    // The temporary ofstream is closed at the end of this statement, so the file is complete
    // before pde-host reads it.
    std::ofstream(document) << kDocument;

    // A person ticks drum cleaning, job spool and rotate sort in the printer-settings panel.
    std::string said;
    const int chosenJob = printWithPdeHost(cupsd, "tessel-chosen", document,
                                           {"runMaintenanceCycleBeforPrintingButton=on",
                                            "_jobSpoolCheckBox=on", "rotateSortButton=on"},
                                           &said);
    ASSERT_GT(chosenJob, 0) << said;
    // pde-host echoes each option it sends as "option: name=value"; the drum-cleaning control must
    // arrive as the PPD option ZEDrumClean.
    EXPECT_THAT(said, HasSubstr("option: ZEDrumClean=true"));
    const auto chosen = cupsd.waitForJob(chosenJob, error);
    ASSERT_TRUE(chosen) << error << cupsd.errorLog();
    EXPECT_EQ(chosen->stateText, "completed") << chosen->stateMessage << cupsd.errorLog();
    EXPECT_THAT(chosen->output, HasSubstr("@PJL SET ZEPDRUMCLEANINGMODE = ON\n"));
    EXPECT_THAT(chosen->output, HasSubstr("@PJL ZEPSPOOL MODE=ALL\n"));
    EXPECT_THAT(chosen->output, HasSubstr("@PJL SET ZEPROTATESORTABLE=ENABLE\n"));
    EXPECT_THAT(chosen->output, HasSubstr("%!PS"));

    // The same document with the panel left as the PPD has it.
    const int plainJob = printWithPdeHost(cupsd, "tessel-plain", document, {}, &said);
    ASSERT_GT(plainJob, 0) << said;
    const auto plain = cupsd.waitForJob(plainJob, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->stateText, "completed") << plain->stateMessage;
    EXPECT_THAT(plain->output, HasSubstr("@PJL SET ZEPDRUMCLEANINGMODE = OFF\n"));
    EXPECT_THAT(plain->output, Not(HasSubstr("ZEPSPOOL MODE=ALL")));
    EXPECT_THAT(plain->output, Not(HasSubstr("ZEPROTATESORTABLE")));
}

// Job type cell 3, with a name and a PIN, must produce a ZEPSECURE line directly followed by the
// quoted job name, and no spool line.
TEST(PdeHostCupsd, SecurePrintPaneMakesTheFilterWriteASecureJob) {
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    CupsdFixture cupsd(options);
    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    const std::string ppd = pdeFixturePpd("pde-secure-classic.ppd").toStdString();
    ASSERT_TRUE(cupsd.addQueue("tessel-secure", ppd, error)) << error;
    const std::filesystem::path document = cupsd.base() / "document.ps";
    std::ofstream(document) << kDocument;

    // A person picks a spooled secure job, names it and types a PIN in the secure-print pane.
    std::string said;
    const int job = printWithPdeHost(
        cupsd, "tessel-secure", document,
        {"jobTypeCell3=on", "_jobNameTextField=Report7", "_jobPasswordTextField=4321"}, &said);
    ASSERT_GT(job, 0) << said;
    const auto printed = cupsd.waitForJob(job, error);
    ASSERT_TRUE(printed) << error << cupsd.errorLog();
    EXPECT_EQ(printed->stateText, "completed") << printed->stateMessage << cupsd.errorLog();
    // Both PJL lines are matched as one string, so their order and adjacency are checked as well
    // as their text.
    EXPECT_THAT(printed->output, HasSubstr("@PJL ZEPSECURE PASSWORD=4321 PERMANENT=ON\n"
                                           "@PJL JOB NAME=\"Report7\"\n"));
    EXPECT_THAT(printed->output, Not(HasSubstr("ZEPSPOOL MODE=ALL")));

    // The name the user must pick at the printer is the one typed, even when it reads as a
    // boolean.
    const int named = printWithPdeHost(
        cupsd, "tessel-secure", document,
        {"jobTypeCell3=on", "_jobNameTextField=False", "_jobPasswordTextField=4321"}, &said);
    ASSERT_GT(named, 0) << said;
    // The name "False" must be sent as text under the .Name key and written quoted, not read as a
    // boolean.
    EXPECT_THAT(said, HasSubstr("option: com.zepwork.print.SecurePrint.Name=False\n"));
    const auto namedJob = cupsd.waitForJob(named, error);
    ASSERT_TRUE(namedJob) << error << cupsd.errorLog();
    EXPECT_EQ(namedJob->stateText, "completed") << namedJob->stateMessage << cupsd.errorLog();
    EXPECT_THAT(namedJob->output, HasSubstr("@PJL JOB NAME=\"False\"\n"));
}

// The encrypted PPD sends one SecurePrint dictionary. A private job must be stopped by the filter
// with nothing printed, while a normal job from the same panel prints.
TEST(PdeHostCupsd, EncryptedPanelsHeldPrintIsStoppedUnprintedAndItsNormalPrintPrints) {
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    CupsdFixture cupsd(options);
    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    const std::string ppd = pdeFixturePpd("pde-secure-encrypted.ppd").toStdString();
    ASSERT_TRUE(cupsd.addQueue("tessel-encrypted", ppd, error)) << error;
    const std::filesystem::path document = cupsd.base() / "document.ps";
    std::ofstream(document) << kDocument;

    // A private print, with the longest name the panel sends, in three-byte characters, with a
    // comma and a quote that the print system would otherwise split or unquote.
    std::string name = "Board, \"pack\"";
    // Fifty three-byte characters add 150 bytes to the 13 ASCII bytes of "Board, \"pack\"".
    for (int i = 0; i < 50; ++i) {
        name += "\u8868";
    }
    std::string said;
    const int job = printWithPdeHost(cupsd, "tessel-encrypted", document,
                                     {"jobTypeCell3=on", "_jobNameButton=off",
                                      "_jobNameTextField=" + name, "_passwordTextField=opal42"},
                                     &said);
    ASSERT_GT(job, 0) << said;
    // The comma and quotes are percent-encoded as %2C and %22 inside a single SecurePrint value
    // whose fields are joined with '&', so the print system sees one option.
    EXPECT_THAT(said, HasSubstr("option: com.zepwork.print.SecurePrint=Type=PRIVATE&Name=Board%2C "
                                "%22pack%22\u8868"));
    // The typed password must not appear anywhere in what pde-host printed.
    EXPECT_THAT(said, Not(HasSubstr("opal42")));
    const auto held = cupsd.waitForJob(job, error);
    ASSERT_TRUE(held) << error << cupsd.errorLog();
    // The filter cannot have the printer hold it, so it stops the job before printing anything.
    EXPECT_EQ(held->stateText, "stopped") << held->stateMessage << cupsd.errorLog();
    // Neither the document nor its title may reach the printer output.
    EXPECT_THAT(held->output, Not(HasSubstr("%!PS")));
    EXPECT_THAT(held->output, Not(HasSubstr("pde end to end")));
    const std::string log = cupsd.errorLog();
    // The quotes around PRIVATE are written as backslash-quote because that is how they appear in
    // cupsd's log.
    EXPECT_THAT(log, HasSubstr("[Job " + std::to_string(job) +
                               "] job refused: it asks to be held at the printer (encrypted "
                               "secure print, type \\\"PRIVATE\\\"), which this queue cannot "
                               "hold; nothing was printed"));
    // The filter's job options carry the dictionary whole (cupsd's log escapes the blank, so
    // the pieces around it are looked for).
    for (const std::string piece :
         {"com.zepwork.print.SecurePrint=Type=PRIVATE&Name=Board%2C", "%22pack%22\u8868\u8868",
          "\u8868&Password=a386a394629e61e73e1738aa489b20a7 "}) {
        // The first piece ends at the comma and the second starts after the escaped blank, so no
        // search depends on how the log writes that blank. The last piece shows the Password field
        // carries a value other than the typed text.
        EXPECT_NE(log.find(piece), std::string::npos) << "missing from the job options: " << piece;
    }

    // A normal print from the same panel goes out as an ordinary job.
    const int normal =
        printWithPdeHost(cupsd, "tessel-encrypted", document, {"jobTypeCell1=on"}, &said);
    ASSERT_GT(normal, 0) << said;
    // A normal print still sends the SecurePrint dictionary, with Type=NORMAL as its first field.
    EXPECT_THAT(said, HasSubstr("option: com.zepwork.print.SecurePrint=Type=NORMAL&"));
    const auto printed = cupsd.waitForJob(normal, error);
    ASSERT_TRUE(printed) << error << cupsd.errorLog();
    EXPECT_EQ(printed->stateText, "completed") << printed->stateMessage << cupsd.errorLog();
    EXPECT_THAT(cupsd.errorLog(), HasSubstr("com.zepwork.print.SecurePrint=Type=NORMAL&"));
    // An ordinary job gets no ZEPSECURE line, and the document passes through.
    EXPECT_THAT(printed->output, Not(HasSubstr("ZEPSECURE")));
    EXPECT_THAT(printed->output, HasSubstr("%!PS"));
}

// No queue is added, so the named queue is unknown; pde-host must return no job id and name the
// queue in its output. The PPD fixture path serves only as an existing file to print.
TEST(PdeHostCupsd, ReportsAQueueTheServerDoesNotHave) {
    CupsdFixture cupsd(CupsdFixture::Options{});
    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    std::string said;
    EXPECT_EQ(printWithPdeHost(cupsd, "no-such-queue",
                               QUOR_TEST_SOURCE_DIR "/fixtures/ppd/"
                                                    "pde-tessel-full.ppd",
                               {}, &said),
              0);
    EXPECT_THAT(said, HasSubstr("no-such-queue"));
}

// CupsConnection is used directly to check the limits printFile applies before sending: each
// refused case returns job 0 with a fault naming the reason and the queue, while options near or
// within the limits still print.
TEST(PdeHostCupsd, TheRequestBuilderRefusesOptionsThePrintSystemCannotCarry) {
    CupsdFixture::Options options;
    options.filters = {ZEPPS_PROGRAM};
    CupsdFixture cupsd(options);
    std::string error;
    ASSERT_TRUE(cupsd.start(error)) << error;
    ASSERT_TRUE(cupsd.addQueue("tessel", pdeFixturePpd(kFullPpd).toStdString(), error)) << error;
    const std::filesystem::path document = cupsd.base() / "document.ps";
    std::ofstream(document) << kDocument;
    QString why;
    const auto connection = CupsConnection::connect(QString::fromStdString(cupsd.server()), &why);
    ASSERT_TRUE(connection) << why.toStdString();
    const QString file = QString::fromStdString(document.string());

    QList<QPair<QString, QString>> many;
    // Ten thousand distinct, small options, so only the option count is over its limit.
    for (int i = 0; i < 10000; ++i) {
        many.append({QStringLiteral("ZEOption%1").arg(i), QStringLiteral("value")});
    }
    // Each case pairs its trace label with the options to send and a phrase the fault text must
    // contain.
    const struct {
        const char* name;
        QList<QPair<QString, QString>> options;
        const char* reason;
    } refused[] = {
        {"a blank in a name", {{QStringLiteral("ZE Drum"), QStringLiteral("true")}}, "blank"},
        {"'=' in a name", {{QStringLiteral("ZEDrum=x"), QStringLiteral("true")}}, "blank, '='"},
        {"an empty name", {{QString(), QStringLiteral("true")}}, "no name"},
        {"a value starting with {",
         {{QStringLiteral("com.zepwork.print.SecurePrint.Name"), QStringLiteral("{Plans}")}},
         "collection"},
        {"a NUL in a value",
         {{QStringLiteral("com.zepwork.print.SecurePrint.Name"),
           QStringLiteral("Pl") + QChar(u'\0') + QStringLiteral("ans")}},
         "NUL"},
        {"a value over one IPP value",
         {{QStringLiteral("ZEComment"), QString(40000, QLatin1Char('x'))}},
         "40000 bytes"},
        {"10,000 options", many, "10000 job options"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        QString fault;
        // printFile returns 0 when it refuses and puts the reason in fault.
        EXPECT_EQ(connection->printFile(QStringLiteral("tessel"), file, QStringLiteral("Refused"),
                                        c.options, &fault),
                  0);
        EXPECT_THAT(fault.toStdString(), HasSubstr(c.reason));
        EXPECT_THAT(fault.toStdString(), HasSubstr("job not sent to queue tessel"));
    }

    // Options just within the limits print: the print system hands them all to the filter.
    QList<QPair<QString, QString>> large;
    // Three 31000-byte values, each under the refused 40000-byte case, must pass optionsFault
    // before the same options are printed.
    for (int i = 0; i < 3; ++i) {
        large.append({QStringLiteral("ZENote%1").arg(i), QString(31000, QLatin1Char('n'))});
    }
    ASSERT_TRUE(CupsConnection::optionsFault(large).isEmpty());
    QString fault;
    const int largeJob = connection->printFile(QStringLiteral("tessel"), file,
                                               QStringLiteral("Large"), large, &fault);
    ASSERT_GT(largeJob, 0) << fault.toStdString();
    const auto largePrinted = cupsd.waitForJob(largeJob, error);
    ASSERT_TRUE(largePrinted) << error;
    EXPECT_EQ(largePrinted->stateText, "completed") << largePrinted->stateMessage;

    // Options within every limit print.
    const int job = connection->printFile(
        QStringLiteral("tessel"), file, QStringLiteral("Accepted"),
        {{QStringLiteral("ZEDrumClean"), QStringLiteral("true")},
         {QStringLiteral("com.zepwork.print.SecurePrint.Name"), QStringLiteral("a {b} c")}},
        &fault);
    ASSERT_GT(job, 0) << fault.toStdString();
    const auto printed = cupsd.waitForJob(job, error);
    ASSERT_TRUE(printed) << error;
    EXPECT_EQ(printed->stateText, "completed") << printed->stateMessage;
    // The accepted ZEDrumClean=true must reach the filter and turn drum cleaning ON.
    EXPECT_THAT(printed->output, HasSubstr("@PJL SET ZEPDRUMCLEANINGMODE = ON\n"));
}
