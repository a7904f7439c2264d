/*
 * Runs the built pde-host program as a child process against PPD fixtures, passes it panel
 * controls and PPD choices on its command line, and checks what it reports. Every test goes
 * through runPdeHost, which starts the binary, waits for it to finish and gathers its exit code
 * and both output streams into a HostRun. The assertions read the "option:" and "summary:" lines
 * on standard output and the messages on standard error. As the cases show, exit code 0 means the
 * run went through, 2 means an action was refused, disabled or ended by a panel alert, and 1 means
 * the command line itself was malformed.
 */
#include "printdialog/PpdFixtures.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Result of one run. Both streams are decoded as UTF-8, so the checks can use QString::contains.
struct HostRun {
    int exitCode = -1;
    QString out;
    QString err;
};

HostRun runPdeHost(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the offscreen Qt platform, panel widgets can be created without a display, so these
    // tests also run on machines that have no screen.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    // The path is fixed at build time from QUOR_TEST_BINARY_DIR, so the test always runs the host
    // built alongside it.
    process.start(QStringLiteral(QUOR_TEST_BINARY_DIR "/bin/pde-host"), args);
    // The limit is 60 seconds. If it runs out, a failure is recorded, but whatever output was read
    // so far is still returned, together with the exit code QProcess reports.
    EXPECT_TRUE(process.waitForFinished(60000));
    return HostRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(PdeHostTool, BatchRunTurnsPanelControlsIntoJobOptions) {
    // Each --control is a panel widget and its value written as NAME=VALUE, while --choice marks a
    // PPD option directly. The checks below show the mapping: the maintenance-cycle checkbox set
    // to "on" becomes ZEDrumClean=true, and the job-spool box becomes the print setting
    // com.zepwork.print.Quality2.JobSpool=true.
    const HostRun run = runPdeHost({"--batch", "--ppd", pdeFixturePpd(kFullPpd), "--control",
                                    "runMaintenanceCycleBeforPrintingButton=on", "--control",
                                    "fileOutputPopUpButton=Both", "--control",
                                    "_jobSpoolCheckBox=on", "--choice", "OutputBin=Lower"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The PPD also names a plug-in this host does not have: it is skipped with a message.
    EXPECT_TRUE(run.err.contains("NotOurs")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("option: ZEDrumClean=true\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("option: ZEFileOutput=Both\n"));
    EXPECT_TRUE(run.out.contains("option: OutputBin=Lower\n"));
    EXPECT_TRUE(run.out.contains("option: com.zepwork.print.Quality2.JobSpool=true\n"));
    EXPECT_TRUE(run.out.contains("summary: Printer Settings: Job Copy: Print and Save\n"));
    // The run was given no queue, so no job is submitted and no "job:" line is written.
    EXPECT_FALSE(run.out.contains("job:"));
}

TEST(PdeHostTool, ColourModePanelChoicesBecomeJobOptions) {
    const HostRun run =
        runPdeHost({"--batch", "--ppd", pdeFixturePpd(kColourPpd), "--control",
                    "colorModePopUpButton=Office", "--control", "printerProfilePopUpButton=Photo",
                    "--control", "renderingPopUpButton=Saturation"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("option: ZEControl=Office\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("option: ZEOutProfile=Photo\n"));
    EXPECT_TRUE(run.out.contains("option: ZEColorRenderDict=Saturation\n"));
    EXPECT_TRUE(run.out.contains("summary: Colour Mode: Colour Mode: Office Documents\n"));

    // The rendering intent comes with an automatic printer profile: its pop-up is disabled.
    const HostRun automatic = runPdeHost({"--batch", "--ppd", pdeFixturePpd(kColourPpd),
                                          "--control", "renderingPopUpButton=Saturation"});
    // Choosing only the rendering intent leaves the printer-profile pop-up disabled. The host
    // therefore reports the disabled control and exits with 2 instead of 0.
    EXPECT_EQ(automatic.exitCode, 2);
    EXPECT_TRUE(automatic.err.contains("disabled")) << automatic.err.toStdString();
}

TEST(PdeHostTool, RefusesWhatAPersonCouldNotDo) {
    const QString ppd = pdeFixturePpd(kFullPpd);
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Each case is added after the common "--batch --ppd <full fixture>" arguments. It gives the
    // exit code it expects and a piece of text that must appear on standard error.
    const Case cases[] = {
        // Rotate sort is disabled while collation is off.
        {{"--control", "collateButton=off", "--control", "rotateSortButton=on"}, 2, "disabled"},
        {{"--control", "noSuchControl=on"}, 2, "no panel has control"},
        {{"--control", "mediaTypePopUpButton=Vellum"}, 2, "no item"},
        {{"--choice", "ZEManualFeed=True", "--choice", "MediaType=Transparency"}, 2, "refused"},
        {{"--pde", "../quor-printdialog/ZEPPSPrtOpt"}, 2, "not a plug-in name"},
        {{"--choice", "novalue"}, 1, "KEY=CHOICE"},
    };
    for (const Case& c : cases) {
        const HostRun run = runPdeHost(QStringList{"--batch", "--ppd", ppd} + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // --batch with neither a PPD nor a queue has nothing to open, so it is a usage error.
    EXPECT_EQ(runPdeHost({"--batch"}).exitCode, 1);
    // Only unattended may a queue be opened without a document.
    EXPECT_EQ(runPdeHost({"--queue", "q"}).exitCode, 1);
    // Naming two documents is also a usage error, even though the run is unattended.
    EXPECT_EQ(runPdeHost({"--batch", "--queue", "q", "one.ps", "two.ps"}).exitCode, 1);
}

// The special colour panel on a printer whose PPD lacks its solid-black option, or its colour
// control as well: the panel's save must not hold the print back, and nothing the printer does
// not have is sent.
TEST(PdeHostTool, SpecialColourPanelPrintsOnPrintersLackingSomeOfItsOptions) {
    struct Case {
        QStringList args;
        QStringList sent;
        QStringList notSent;
    };
    // The first case loads the special colour plug-in by name on a white-toner PPD that has no
    // solid-black option. The second case names no plug-in and uses a PPD that also lacks the
    // colour control, so only the toner option is expected on output.
    const Case cases[] = {
        {{"--ppd", pdeFixturePpd(kSpotWhitePpd), "--pde", "ZEPPSspColor"},
         {"option: ZESpecialColorControl=OnlySpecialColor\n",
          "option: com.zepwork.print.SpecialColor.Quantitiy=100\n"},
         {"ZESpecialColorOnSolidBlack"}},
        {{"--ppd", pdeFixturePpd("pde-tessel-spot-nocontrol.ppd")},
         {"option: ZESpecialTonerInstalled=White\n"},
         {"ZESpecialColorOnSolidBlack", "ZESpecialColorControl", "SpecialColor.Quantitiy"}},
    };
    for (const Case& c : cases) {
        const HostRun run = runPdeHost(QStringList{"--batch"} + c.args);
        // The trace labels every failure inside the loop with the arguments of its case.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const QString& line : c.sent) {
            EXPECT_TRUE(run.out.contains(line)) << line.toStdString() << run.out.toStdString();
        }
        for (const QString& name : c.notSent) {
            EXPECT_FALSE(run.out.contains(name)) << name.toStdString();
        }
    }
}

TEST(PdeHostTool, ABatchRunEndsOnAPanelAlertAndSaysWhatItSaid) {
    // A held job without a PIN: the secure-print panel alerts. No one is there to answer it.
    const HostRun run =
        runPdeHost({"--batch", "--ppd", pdeFixturePpd("pde-secure-classic.ppd"), "--control",
                    "jobTypeCell2=on", "--control", "_jobNameTextField=Report7"});
    // A held job with no PIN makes the panel raise an alert. In batch mode the alert is dismissed
    // and reported, and the run ends with exit code 2.
    EXPECT_EQ(run.exitCode, 2) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("pde-host: alert dismissed: ")) << run.err.toStdString();
    // The alert ends the run before any options are written, so no "option:" line appears at all.
    EXPECT_FALSE(run.out.contains("option: ")) << run.out.toStdString();
}
