/*
 * Unit tests for PrintDialogHost and PrintingManager with PPD fixtures and a recording plug-in. A
 * host is opened from a PPD with its defaults marked. Changes go through
 * willChangePPDOptionKeyValue or markChoice, which refuse conflicts and choices the PPD does not
 * offer, and jobOptions then merges the marked choices with the print settings into the job.
 * RecordingPlugin hands the host one RecordingPanel, which logs every call the host makes into a
 * shared list. That log checks the fixed order openPanels and closePanels impose, and whether a
 * panel can hold the print back.
 */
#include "platform/printdialog/PrintDialogHost.h"
#include "platform/printdialog/PrintDialogPlugin.h"
#include "platform/printdialog/PrintingManager.h"
#include "printdialog/PpdFixtures.h"

#include <gtest/gtest.h>

namespace {

// A panel that records every call the host makes, to check their order.
class RecordingPanel : public PrintDialogPanel {
public:
    // log must outlive the panel, since every call appends to it. id prefixes each log entry, and
    // keys is what the panel reports as its PPD option keys.
    RecordingPanel(QStringList* log, QString id, QStringList keys)
        : log_(log), id_(std::move(id)), keys_(std::move(keys)) {}

    // The comma operator logs the call first and then returns the value.
    QString panelName() override { return note("panelName"), id_; }
    QString panelKind() override { return note("panelKind"), QStringLiteral("kind.") + id_; }
    QStringList supportedPPDOptionKeys() override { return note("supportedPPDOptionKeys"), keys_; }
    bool restoreValuesAndReturnError() override {
        return note("restoreValuesAndReturnError"), true;
    }
    QWidget* panelView() override { return note("panelView"), nullptr; }
    void willShow() override { note("willShow"); }
    void PPDOptionKeyValueDidChange(const QString& key, const QString& choice) override {
        note("PPDOptionKeyValueDidChange " + key + "=" + choice);
    }
    bool shouldHide() override { return note("shouldHide"), true; }
    // save and print are public so that a test can make the panel refuse to save or to print
    // between closePanels calls.
    bool saveValuesAndReturnError() override { return note("saveValuesAndReturnError"), save; }
    PanelSummary summaryInfo() override { return note("summaryInfo"), PanelSummary{{"a", "b"}}; }
    std::optional<bool> shouldPrint() override { return note("shouldPrint"), print; }

    bool save = true;
    // Left empty by default, so the panel gives no answer about printing unless a test sets one.
    std::optional<bool> print;

private:
    void note(const QString& call) { log_->append(id_ + ": " + call); }
    // Not owned: the list belongs to the test that builds the panel.
    QStringList* log_;
    QString id_;
    QStringList keys_;
};

class RecordingPlugin : public PrintDialogPlugin {
public:
    explicit RecordingPlugin(QStringList* log) : log_(log) {}
    bool initWithBundle(const PluginBundle&) override { return true; }
    // Records the requested type. It returns no list when refuse is set; otherwise it returns one
    // panel, "P", which claims the MediaType key only.
    std::optional<PrintDialogPanelList> PDEPanelsForType(const QString& type,
                                                         PDEPluginCallback* host) override {
        seenType = type;
        if (refuse) {
            return std::nullopt;
        }
        PrintDialogPanelList list;
        auto panel = std::make_unique<RecordingPanel>(log_, "P", QStringList{"MediaType"});
        // A plain pointer kept before ownership moves into the list, so that tests can change the
        // panel's save and print answers later.
        last = panel.get();
        list.push_back(std::move(panel));
        return list;
    }
    bool refuse = false;
    QString seenType;
    RecordingPanel* last = nullptr;

private:
    QStringList* log_;
};

// Opens the full fixture PPD. If that fails, it records a test failure and returns null.
std::unique_ptr<PrintDialogHost> fullHost() {
    QString error;
    auto host = PrintDialogHost::forPpdFile(pdeFixturePpd(kFullPpd), &error);
    EXPECT_TRUE(host) << error.toStdString();
    return host;
}

} // namespace

TEST(PrintDialogHost, OpensPpdWithDefaultsMarked) {
    auto host = fullHost();
    EXPECT_EQ(host->markedChoice("ZEResolution"), "NORMAL");
    EXPECT_EQ(host->markedChoice("ZEHDD"), "True");
    EXPECT_TRUE(host->markedChoice("NoSuchOption").isNull());
    // The host was opened from a file, not a queue, so it has nothing to print to.
    EXPECT_FALSE(host->canPrint());
    ASSERT_NE(host->pageFormat(), nullptr);
    EXPECT_EQ(host->pageFormat()->paperName, "A4");
    // 595 is the A4 width in points.
    EXPECT_EQ(host->pageFormat()->widthPoints, 595);

    QString error;
    EXPECT_FALSE(PrintDialogHost::forPpdFile(pdeFixturePpd("no-such.ppd"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PrintDialogHost, MarksAcceptedChoicesAndRefusesConflictsAndUnknownChoices) {
    auto host = fullHost();
    EXPECT_TRUE(host->willChangePPDOptionKeyValue("ZEManualFeed", "True"));
    EXPECT_EQ(host->markedChoice("ZEManualFeed"), "True");

    // Transparencies cannot be fed by hand: refused, and nothing else moves.
    const auto before = host->jobOptions();
    EXPECT_FALSE(host->willChangePPDOptionKeyValue("MediaType", "Transparency"));
    EXPECT_EQ(host->markedChoice("MediaType"), "Plain");
    // A refused change must leave every job option exactly as it was, not just MediaType.
    EXPECT_EQ(host->jobOptions(), before);

    EXPECT_TRUE(host->willChangePPDOptionKeyValue("MediaType", "Labels"));
    EXPECT_FALSE(host->willChangePPDOptionKeyValue("MediaType", "Vellum"));
    EXPECT_FALSE(host->markChoice("NoSuchOption", "True"));
    // A null choice is refused even for an option the PPD has, and the earlier Labels choice stays
    // marked.
    EXPECT_FALSE(host->willChangePPDOptionKeyValue("MediaType", QString()));
    EXPECT_EQ(host->markedChoice("MediaType"), "Labels");
}

// A panel serves a family of printers and asks for options not every PPD has (the special
// colour panel saves its solid-black choice on every printer): the host lets such a change
// pass without marking anything, so the print is not held back. Typed on the command line, the
// same choice is a mistake and is refused.
TEST(PrintDialogHost, APanelsChangeToAnOptionThePpdLacksIsIgnoredNotRefused) {
    auto host = fullHost();
    const auto before = host->jobOptions();
    EXPECT_TRUE(host->willChangePPDOptionKeyValue("ZESpecialColorOnSolidBlack", "True"));
    EXPECT_TRUE(host->willChangePPDOptionKeyValue("ZE2passX", "X10050"));
    // The change was let through, but nothing was marked, and neither the job options nor the
    // print settings gained the key.
    EXPECT_TRUE(host->markedChoice("ZESpecialColorOnSolidBlack").isNull());
    EXPECT_EQ(host->jobOptions(), before);
    QString value;
    EXPECT_EQ(host->printSettings()->getValue("ZESpecialColorOnSolidBlack", &value),
              PrintSettings::kPMKeyNotFound);
    // markChoice, the direct path used for typed choices, refuses the same option.
    EXPECT_FALSE(host->markChoice("ZESpecialColorOnSolidBlack", "True"));
    // An option the PPD has still refuses a choice it does not offer.
    EXPECT_FALSE(host->willChangePPDOptionKeyValue("MediaType", "Vellum"));
}

TEST(PrintDialogHost, PrintSettingsAnswerKeyNotFound) {
    auto host = fullHost();
    PrintSettings* settings = host->printSettings();
    ASSERT_NE(settings, nullptr);
    QString value = "untouched";
    EXPECT_EQ(settings->getValue("com.zepwork.print.Quality2.JobSpool", &value),
              PrintSettings::kPMKeyNotFound);
    // On kPMKeyNotFound the output argument is left untouched.
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(settings->setValue("com.zepwork.print.Quality2.JobSpool", "True"),
              PrintSettings::kNoErr);
    EXPECT_EQ(settings->getValue("com.zepwork.print.Quality2.JobSpool", &value),
              PrintSettings::kNoErr);
    EXPECT_EQ(value, "True");
    // An empty key gives kParamErr on both set and get.
    EXPECT_EQ(settings->setValue("", "x"), PrintSettings::kParamErr);
    EXPECT_EQ(settings->getValue("", &value), PrintSettings::kParamErr);
}

TEST(PrintDialogHost, JobOptionsCarryEveryMarkedChoiceAndPrintSetting) {
    auto host = fullHost();
    ASSERT_TRUE(host->willChangePPDOptionKeyValue("ZEDrumClean", "True"));
    ASSERT_TRUE(host->willChangePPDOptionKeyValue("ZEFileOutput", "Save"));
    host->printSettings()->setValue("com.zepwork.print.Quality2.JobSpool", "True");
    host->printSettings()->setValue("com.zepwork.note", "Mixed Case Text");
    // A print setting named like a PPD option loses to the marked choice.
    host->printSettings()->setValue("OutputBin", "Lower");

    QMap<QString, QString> options;
    for (const auto& [name, value] : host->jobOptions()) {
        // Each option name appears only once, even when a print setting and a PPD option share it.
        EXPECT_FALSE(options.contains(name)) << name.toStdString();
        options.insert(name, value);
    }
    // The PPD boolean choice "True" goes out as "true", and the untouched boolean ZERotateSort
    // goes out as "false" from its default.
    EXPECT_EQ(options.value("ZEDrumClean"), "true");
    EXPECT_EQ(options.value("ZERotateSort"), "false");
    EXPECT_EQ(options.value("ZEFileOutput"), "Save");
    EXPECT_EQ(options.value("ZEResolution"), "NORMAL");
    EXPECT_EQ(options.value("PageSize"), "A4");
    // The PPD default Upper beats the print setting Lower that has the same name.
    EXPECT_EQ(options.value("OutputBin"), "Upper");
    EXPECT_EQ(options.value("com.zepwork.print.Quality2.JobSpool"), "true");
    EXPECT_EQ(options.value("com.zepwork.note"), "Mixed Case Text");
}

// The print system and the filter read PPD booleans and the job-spool switch in lower case;
// everything else the user typed travels as typed, so a secure job named "False" is picked as
// "False" at the printer.
TEST(PrintDialogHost, OnlyPpdChoicesAndTheJobSpoolSwitchAreSpelledInLowerCase) {
    auto host = fullHost();
    ASSERT_TRUE(host->willChangePPDOptionKeyValue("ZEManualFeed", "True"));
    const struct {
        const char* key;
        const char* value;
        const char* sent;
    } settings[] = {
        {"com.zepwork.print.Quality2.JobSpool", "True", "true"},
        {"com.zepwork.print.SecurePrint.Name", "False", "False"},
        {"com.zepwork.print.SecurePrint.Type", "Secure", "Secure"},
        {"com.zepwork.note", "True", "True"},
    };
    for (const auto& setting : settings) {
        host->printSettings()->setValue(setting.key, setting.value);
    }
    QMap<QString, QString> options;
    for (const auto& [name, value] : host->jobOptions()) {
        options.insert(name, value);
    }
    for (const auto& setting : settings) {
        EXPECT_EQ(options.value(setting.key), setting.sent) << setting.key;
    }
    EXPECT_EQ(options.value("ZEManualFeed"), "true");
    EXPECT_EQ(options.value("ZERotateSort"), "false");

    // Without a PPD at hand (a copy of the settings), only the job-spool switch is known.
    EXPECT_EQ(
        PrintingManager::jobOptionValue("com.zepwork.print.Quality2.JobSpool", "False", nullptr),
        "false");
    // With no PPD to say that ZERotateSort is a boolean option, the value passes through
    // unchanged. With the PPD, it is lowered.
    EXPECT_EQ(PrintingManager::jobOptionValue("ZERotateSort", "True", nullptr), "True");
    EXPECT_EQ(PrintingManager::jobOptionValue("ZERotateSort", "True", host->ppdFile()), "true");
    EXPECT_EQ(PrintingManager::jobOptionValue("com.zepwork.print.SecurePrint.Name", "True",
                                              host->ppdFile()),
              "True");
}

TEST(PrintDialogHost, DrivesPanelsInDialogOrderAndReportsChangesToOwners) {
    auto host = fullHost();
    QStringList log;
    RecordingPlugin plugin(&log);
    QString error;
    ASSERT_TRUE(host->addPanelsFrom(plugin, "Recording", &error));
    // addPanelsFrom asks the plug-in for panels of the print dialog pane type.
    EXPECT_EQ(plugin.seenType, kPrintDialogPaneType);
    host->openPanels();
    ASSERT_TRUE(host->markChoice("MediaType", "Labels"));
    ASSERT_TRUE(host->markChoice("OutputBin", "Lower")); // not the panel's key: no report
    ASSERT_TRUE(host->closePanels(&error)) << error.toStdString();
    // openPanels brings the identity calls, restore, view and willShow. A marked change is
    // reported only to the panel that owns its key. closePanels then runs shouldHide, save,
    // summary and shouldPrint in that order.
    EXPECT_EQ(log,
              (QStringList{"P: panelName", "P: panelKind", "P: supportedPPDOptionKeys",
                           "P: restoreValuesAndReturnError", "P: panelView", "P: willShow",
                           "P: PPDOptionKeyValueDidChange MediaType=Labels", "P: shouldHide",
                           "P: saveValuesAndReturnError", "P: summaryInfo", "P: shouldPrint"}));
    // After closing, the host keeps each panel's kind and the summary it returned.
    EXPECT_EQ(host->panels().at(0).kind, "kind.P");
    EXPECT_EQ(host->panels().at(0).summary.value("a"), "b");
}

TEST(PrintDialogHost, PanelsCanHoldThePrintBack) {
    auto host = fullHost();
    QStringList log;
    RecordingPlugin plugin(&log);
    QString error;
    ASSERT_TRUE(host->addPanelsFrom(plugin, "Recording", &error));
    host->openPanels();
    plugin.last->save = false;
    // A failed save makes closePanels fail with a message. closePanels can be called again, and
    // each call repeats the close sequence.
    EXPECT_FALSE(host->closePanels(&error));
    EXPECT_TRUE(error.contains("could not save")) << error.toStdString();
    plugin.last->save = true;
    plugin.last->print = false;
    // An explicit false from shouldPrint also holds the print back, while true lets it go.
    EXPECT_FALSE(host->closePanels(&error));
    plugin.last->print = true;
    EXPECT_TRUE(host->closePanels(&error));

    // Printing without a queue is an error, not a silent drop.
    EXPECT_EQ(host->submitJob(pdeFixturePpd(kFullPpd), "t", &error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST(PrintDialogHost, PluginWithoutPanelListIsReported) {
    auto host = fullHost();
    QStringList log;
    RecordingPlugin plugin(&log);
    plugin.refuse = true;
    QString error;
    EXPECT_FALSE(host->addPanelsFrom(plugin, "Recording", &error));
    EXPECT_TRUE(host->panels().empty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(PrintDialogHost, QueueNamesAndServersAreChecked) {
    // The refused queue names are the empty name and names with a slash, a space, a parent step,
    // '#' or '?'.
    for (const char* bad : {"", "a/b", "a b", "../x", "q#1", "q?x"}) {
        EXPECT_FALSE(PpdFile::isValidQueueName(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_TRUE(PpdFile::isValidQueueName("Tessel_TG-1.test"));
    QString error;
    // A server string whose port is not a number is refused, and the error mentions the port.
    EXPECT_FALSE(CupsConnection::connect("127.0.0.1:notaport", &error));
    EXPECT_TRUE(error.contains("port"));
}

TEST(PrintDialogHost, WhiteSizeKeysWithoutAPpdOptionTravelAsPrintSettings) {
    QString error;
    auto host = PrintDialogHost::forPpdFile(pdeFixturePpd(kSpotWhitePpd), &error);
    ASSERT_TRUE(host) << error.toStdString();
    // The white-size keys are accepted on this PPD even though it has no option for them, and they
    // travel as print settings. An empty value is still refused.
    EXPECT_TRUE(host->willChangePPDOptionKeyValue("ZEWhiteAdjX", "98.50"));
    EXPECT_TRUE(host->willChangePPDOptionKeyValue("ZEWhiteAdjY", "101.25"));
    EXPECT_FALSE(host->willChangePPDOptionKeyValue("ZEWhiteAdjX", QString()));
    // Not a key the filter takes: passed over like any option the PPD lacks, and not sent.
    EXPECT_TRUE(host->willChangePPDOptionKeyValue("ZEWhiteAdjZ", "100.00"));
    QMap<QString, QString> options;
    for (const auto& [name, value] : host->jobOptions()) {
        options.insert(name, value);
    }
    // The values are sent exactly as given, not reformatted.
    EXPECT_EQ(options.value("ZEWhiteAdjX"), "98.50");
    EXPECT_EQ(options.value("ZEWhiteAdjY"), "101.25");
    EXPECT_FALSE(options.contains("ZEWhiteAdjZ"));
}

TEST(PrintDialogHost, PanelsReadTheMarkedChoicesThroughThePrintSettingsAndCanCopyThem) {
    auto host = fullHost();
    ASSERT_TRUE(host->willChangePPDOptionKeyValue("PageSize", "Letter"));
    host->printSettings()->setValue("OutputBin", "Lower");
    host->printSettings()->setValue("com.zepwork.note", "kept");
    QString value;
    ASSERT_EQ(host->printSettings()->getValue("PageSize", &value), PrintSettings::kNoErr);
    EXPECT_EQ(value, "Letter");
    // A marked choice wins over a print setting of the same name, as in the job.
    ASSERT_EQ(host->printSettings()->getValue("OutputBin", &value), PrintSettings::kNoErr);
    // The print setting Lower is hidden by the marked PPD default Upper, just as it is in
    // jobOptions.
    EXPECT_EQ(value, "Upper");

    auto copy = PrintingManager::PMCreatePrintSettings();
    ASSERT_EQ(PrintingManager::PMCopyPrintSettings(*host->printSettings(), *copy),
              PrintSettings::kNoErr);
    // A copy count of 0 is refused, and so is a page range whose start is after its end.
    EXPECT_EQ(PrintingManager::PMSetCopies(*copy, 0, false), PrintSettings::kParamErr);
    EXPECT_EQ(PrintingManager::PMSetCopies(*copy, 1, false), PrintSettings::kNoErr);
    EXPECT_EQ(PrintingManager::PMSetPageRange(*copy, 2, 1), PrintSettings::kParamErr);
    EXPECT_EQ(PrintingManager::PMSetPageRange(*copy, 1, 2), PrintSettings::kNoErr);
    QMap<QString, QString> copied;
    // The copy holds the marked choices the dialog's settings expose, the plain settings, and the
    // copies and page range set on it.
    for (const auto& [key, entry] : copy->entries()) {
        copied.insert(key, entry);
    }
    EXPECT_EQ(copied.value("PageSize"), "Letter");
    EXPECT_EQ(copied.value("OutputBin"), "Upper");
    EXPECT_EQ(copied.value("com.zepwork.note"), "kept");
    EXPECT_EQ(copied.value("copies"), "1");
    EXPECT_EQ(copied.value("page-ranges"), "1-2");
    // Nothing the copy takes changes the dialog's own settings.
    EXPECT_EQ(host->printSettings()->getValue("copies", &value), PrintSettings::kPMKeyNotFound);
}

TEST(PrintingManager, TwoSidedModeFromTheDuplexChoiceOrTheSides) {
    struct Case {
        const char* key;
        const char* value;
        int mode;
    };
    // Duplex choices map as follows: DuplexNoTumble to 2, DuplexTumble to 3 and None to 1. The IPP
    // sides values give the same numbers, short edge 3 and long edge 2. With neither key present,
    // the mode is 1.
    for (const Case& c : {Case{"Duplex", "DuplexNoTumble", 2}, Case{"Duplex", "DuplexTumble", 3},
                          Case{"Duplex", "None", 1}, Case{"sides", "two-sided-short-edge", 3},
                          Case{"sides", "two-sided-long-edge", 2}, Case{"other", "x", 1}}) {
        auto settings = PrintingManager::PMCreatePrintSettings();
        settings->setValue(QLatin1String(c.key), QLatin1String(c.value));
        int mode = 0;
        EXPECT_EQ(PrintingManager::PMGetDuplex(*settings, &mode), PrintSettings::kNoErr);
        EXPECT_EQ(mode, c.mode) << c.key << "=" << c.value;
    }
    // A default-built QueuePrinter has no printer, so printing fails with kParamErr and sets the
    // reason to "no printer".
    QueuePrinter none;
    auto settings = PrintingManager::PMCreatePrintSettings();
    QString why;
    EXPECT_EQ(PrintingManager::PMPrinterPrintWithFile(
                  none, *settings, nullptr, "application/postscript", "/no/file", nullptr, &why),
              PrintSettings::kParamErr);
    EXPECT_EQ(why, "no printer");
}
