/*
 * Tests the position adjustment model. Each test builds a Host, which copies a fixture PPD into a
 * temporary folder (optionally with the user's stored line appended) and hands out recording print
 * settings and a printer. model() then creates the manager on that host with the plug-in bundle,
 * language "en" and a minor number: 12 by default, while 5 is used for the preference-file tests.
 * The fixture sets the print system's user to "ann" before each test and clears it afterwards, so
 * stored attributes are looked up under that name. RecordingSettings keeps the order of written
 * keys, so a job's key order can be compared as a list.
 */
#include "dialog_extensions/position_adjust/PrintPositionAdjustManager.h"
#include "platform/printdialog/PluginFolder.h"
#include "platform/printdialog/PpdFile.h"
#include "platform/printdialog/PrintSettingsStore.h"
#include "printdialog/PpdFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cups/cups.h>
#include <gtest/gtest.h>

namespace {

using Manager = PrintPositionAdjustManager;

// The user set through cupsSetUser in SetUp; storedLine builds the attribute name from it, so both
// must stay in step.
const char* kUser = "ann";
const char* kPosAdjPpd = "pde-orvale-posadj.ppd";

// Opens the built plug-in bundle from the default plug-in folder. A failure is only a non-fatal
// expectation carrying the error text, so callers can receive a null pointer.
std::unique_ptr<PluginBundle> posAdjBundle() {
    QString error;
    auto bundle = PluginBundle::open(
        PluginFolder::defaultFolder() + QStringLiteral("/ZEPPSPrtPosAdj.plugin"), &error);
    EXPECT_TRUE(bundle) << error.toStdString();
    return bundle;
}

// Print settings that remember the order in which keys were written.
class RecordingSettings : public PrintSettingsStore {
public:
    // Appends the key before delegating, so a key written twice appears twice in order; the base's
    // status is returned unchanged.
    int setValue(const QString& key, const QString& value) override {
        order.append(key);
        return PrintSettingsStore::setValue(key, value);
    }
    QString at(const QString& key) const {
        QString value;
        return getValue(key, &value) == kNoErr ? value : QStringLiteral("<none>");
    }
    QStringList order;
};

// The dialog's side for the model: a PPD (with the filter's stored line added when given),
// print settings and a printer.
class Host : public PDEPluginCallback {
public:
    // A null storedLine appends nothing, which is what a default argument gives; an empty but
    // non-null string would still append a bare newline.
    explicit Host(const QString& storedLine = {}, const QString& queue = {}) {
        QFile source(pdeFixturePpd(kPosAdjPpd));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray text = source.readAll();
        if (!storedLine.isNull()) {
            text += storedLine.toUtf8() + "\n";
        }
        // The copy lives in dir_, which is removed with the Host, so the PPD file exists exactly
        // as long as the host.
        const QString path = dir_.filePath(QStringLiteral("queue.ppd"));
        QFile copy(path);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(text);
        copy.close();
        QString error;
        // On failure ppd_ stays null and ppdFile answers nullptr, so the model sees a host without
        // a PPD.
        ppd_ = PpdFile::openFile(path, &error);
        EXPECT_TRUE(ppd_) << error.toStdString();
        printer.printerId = queue;
    }
    ppd_file_t* ppdFile() override { return ppd_ ? ppd_->get() : nullptr; }
    // printSettings and PMPrinter consult flags that tests may clear after the model exists,
    // simulating a dialog that lost its settings or printer.
    PrintSettings* printSettings() override { return hasSettings ? &settings : nullptr; }
    const PageFormat* pageFormat() override { return nullptr; }
    const QueuePrinter* PMPrinter() override { return hasPrinter ? &printer : nullptr; }
    bool willChangePPDOptionKeyValue(const QString&, const QString&) override { return false; }

    RecordingSettings settings;
    QueuePrinter printer;
    bool hasSettings = true;
    bool hasPrinter = true;

private:
    QTemporaryDir dir_;
    std::unique_ptr<PpdFile> ppd_;
};

// The minor number is passed straight to the manager; the tests use 5 to reach the preference-file
// storage.
std::unique_ptr<Manager> model(Host& host, std::int64_t minor = 12) {
    return std::make_unique<Manager>(&host, posAdjBundle(), QStringLiteral("en"), minor);
}

// The stored line as the filter writes it into the PPD for the user.
QString storedLine(const QString& text) {
    // For the text "a,b" and user "ann" this yields *PosAdjann: "a,b".
    return QStringLiteral("*PosAdj%1: \"%2\"").arg(QLatin1String(kUser), text);
}

// 27 fields: switch, five sides of five values, AP reset.
QString storedText(const QString& on, const QStringList& side, const QString& reset) {
    QStringList fields{on};
    for (int i = 0; i < 5; ++i) {
        fields << side;
    }
    fields << reset;
    return fields.join(QLatin1Char(','));
}

class PrintPositionAdjustManagerTest : public ::testing::Test {
protected:
    void SetUp() override { cupsSetUser(kUser); }
    void TearDown() override { cupsSetUser(nullptr); }
};

// Per side, in the order the getters confirm: X scale, Y scale, X position, Y position, skew.
const QStringList kSide{"101.50", "99.00", "1.5", "-1.0", "0.25"};

} // namespace

// Every case gets a fresh host and model. A rejected text leaves all values at their neutral
// defaults (scale 100, position and skew 0) and makes readSettingValueFromPPD answer false. One
// bad field rejects the whole line, while capitalised switches, a leading space and trailing text
// after a number are tolerated.
TEST_F(PrintPositionAdjustManagerTest, StoredTextIsTakenOverOnlyWhenEveryFieldIsValid) {
    struct Case {
        const char* what;
        QString text;
        bool taken;
    };
    QStringList wrongDouble = kSide;
    wrongDouble[3] = QStringLiteral("minus one");
    QStringList tooBig = kSide;
    tooBig[0] = QStringLiteral("102.004");
    QStringList justInside = kSide;
    justInside[0] = QStringLiteral("101.996");
    QStringList trailing = kSide;
    trailing[2] = QStringLiteral(" 1.5mm");
    QStringList notANumber = kSide;
    notANumber[4] = QStringLiteral("nan");
    const QString good = storedText("true", kSide, "false");
    const Case cases[] = {
        {"all 27 fields", good, true},
        {"26 fields", good.section(QLatin1Char(','), 0, 25), false},
        {"28 fields", good + QStringLiteral(",true"), false},
        {"AP reset \"yes\"", storedText("true", kSide, "yes"), false},
        {"switches in capitals", storedText("TRUE", kSide, "False"), true},
        {"a value that is no number", storedText("true", wrongDouble, "true"), false},
        {"102.004 is out of range before rounding", storedText("true", tooBig, "true"), false},
        {"101.996 is in range", storedText("true", justInside, "true"), true},
        {"a number followed by text", storedText("true", trailing, "true"), true},
        {"nan", storedText("true", notANumber, "true"), false},
    };
    for (const Case& c : cases) {
        Host host(storedLine(c.text));
        auto m = model(host);
        EXPECT_EQ(m->getPosAdjIsEnable(), c.taken) << c.what;
        EXPECT_DOUBLE_EQ(m->getDuplexShortBackYScale(), c.taken ? 99.0 : 100.0) << c.what;
        EXPECT_DOUBLE_EQ(m->getDuplexLongSurfaceYPosition(), c.taken ? -1.0 : 0.0) << c.what;
        EXPECT_DOUBLE_EQ(m->getSimplexSkew(), c.taken ? 0.25 : 0.0) << c.what;
        EXPECT_EQ(m->readSettingValueFromPPD(), c.taken) << c.what;
    }
    // The stored AP reset "false" is taken over, not forced on when reading.
    Host kept(storedLine(good));
    EXPECT_FALSE(model(kept)->getApResetAdjIsEnable());
    // 101.996 passes the range check and is then rounded to two digits, giving exactly 102.0;
    // 102.004 is rejected before any rounding.
    Host rounded(storedLine(storedText("true", justInside, "true")));
    EXPECT_DOUBLE_EQ(model(rounded)->getSimplexXScale(), 102.0);
}

// The attribute name is matched case-sensitively: "bob" and "ANN" lines are ignored for user
// "ann".
TEST_F(PrintPositionAdjustManagerTest, ValuesAreStoredForThePrintSystemsUser) {
    // Another user's line is not this user's.
    Host other(QStringLiteral("*PosAdjbob: \"%1\"").arg(storedText("true", kSide, "true")));
    EXPECT_FALSE(model(other)->getPosAdjIsEnable());
    Host otherCase(QStringLiteral("*PosAdjANN: \"%1\"").arg(storedText("true", kSide, "true")));
    EXPECT_FALSE(model(otherCase)->getPosAdjIsEnable());
    // The user's own line is found behind one whose name differs only in case.
    Host both(QStringLiteral("*PosAdjAnn: \"%1\"\n%2")
                  .arg(storedText("false", kSide, "true"),
                       storedLine(storedText("true", kSide, "true"))));
    // The "PosAdjAnn" line, carrying the switch off, comes first; the lookup must still reach the
    // exact "PosAdjann" line behind it, whose switch is on.
    EXPECT_TRUE(model(both)->getPosAdjIsEnable());
    EXPECT_EQ(Manager::storedAttributeName(), QByteArray("PosAdjann"));
    Host none;
    // A PPD with no stored line makes reading fail, leaving the defaults.
    EXPECT_FALSE(model(none)->readSettingValueFromPPD());
}

// Setters round first, then clamp to the kind's range. Scale rounds to two digits within 98..102.
// Position rounds to one digit, half away from zero (-1.25 to -1.3), and 7.0 is clamped to 2.0.
// Skew rounds to two digits, and -0.555 ends at the -0.5 limit.
TEST_F(PrintPositionAdjustManagerTest, SettersRoundAndClamp) {
    Host host;
    auto m = model(host);
    struct Case {
        Manager::Side side;
        Manager::Kind kind;
        double given;
        double stored;
        const char* written;
    };
    const Case cases[] = {
        {Manager::Simplex, Manager::XScale, 97.5, 98.0, "98.00"},
        {Manager::Simplex, Manager::XScale, 100.005, 100.01, "100.01"},
        {Manager::LongBack, Manager::YScale, 102.3, 102.0, "102.00"},
        {Manager::Simplex, Manager::XPosition, -1.25, -1.3, "-1.3"},
        {Manager::Simplex, Manager::XPosition, -0.04, 0.0, "0.0"},
        {Manager::ShortSurface, Manager::YPosition, 7.0, 2.0, "2.0"},
        {Manager::ShortBack, Manager::Skew, -0.555, -0.5, "-0.50"},
        {Manager::LongSurface, Manager::Skew, -0.004, 0.0, "0.00"},
    };
    for (const Case& c : cases) {
        m->setValue(c.side, c.kind, c.given);
        const double stored = m->value(c.side, c.kind);
        EXPECT_DOUBLE_EQ(stored, c.stored) << c.given;
        // -0.04 and -0.004 round to negative zero; the model must store it as +0 so format writes
        // "0.0" and never "-0.0".
        EXPECT_FALSE(std::signbit(stored) && stored == 0.0) << c.given << " stored as -0";
        EXPECT_EQ(Manager::format(c.kind, stored), QLatin1String(c.written)) << c.given;
    }
    m->setSimplexXPosition(1.0);
    // A NaN is ignored, so the earlier 1.0 survives.
    m->setValue(Manager::Simplex, Manager::XPosition, std::nan(""));
    EXPECT_DOUBLE_EQ(m->getSimplexXPosition(), 1.0);
    // View 5 is refused and the earlier view 4 stays.
    m->setViewSetting(4);
    m->setViewSetting(5);
    EXPECT_EQ(m->getViewSettings(), 4u);
}

// setDefaults turns the adjustment off and resets every value, but keeps the store-only and AP
// reset switches as they were: the first set on here, the second read as false from the stored
// line.
TEST_F(PrintPositionAdjustManagerTest, DefaultsLeaveTheTwoOtherSwitches) {
    Host host(storedLine(storedText("true", kSide, "false")));
    auto m = model(host);
    m->setNoPrintAdjustEnable(true);
    m->setDefaults();
    EXPECT_FALSE(m->getPosAdjIsEnable());
    EXPECT_DOUBLE_EQ(m->getDuplexLongBackXScale(), 100.0);
    EXPECT_DOUBLE_EQ(m->getDuplexShortBackSkew(), 0.0);
    EXPECT_TRUE(m->getNoPrtAdjIsEnable());
    EXPECT_FALSE(m->getApResetAdjIsEnable());
}

// The job gets 28 keys even with the adjustment off: the mode, ten scales, ten positions, five
// skews, then the two switches. Within a kind the order is simplex, then long edge, then short
// edge, with suffix 1 for the front and 2 for the back, and X before Y. The values checked show
// that DupSX2 holds the short-edge back X scale and DupLY1 the long-edge front Y position.
TEST_F(PrintPositionAdjustManagerTest, AJobCarriesAll28KeysInOrderEvenWithTheAdjustmentOff) {
    Host host;
    auto m = model(host);
    m->setDuplexShortBackXScale(101.25);
    m->setDuplexLongSurfaceYPosition(-0.7);
    m->setAPResetAdjEnable(false);
    m->setNoPrintAdjustEnable(true);
    ASSERT_TRUE(m->saveCurrentValueAtPPD());
    const QStringList expected{
        "ZEAdjMode",        "ZEScaleAdjSimX1",  "ZEScaleAdjSimY1",  "ZEScaleAdjDupLX1",
        "ZEScaleAdjDupLY1", "ZEScaleAdjDupLX2", "ZEScaleAdjDupLY2", "ZEScaleAdjDupSX1",
        "ZEScaleAdjDupSY1", "ZEScaleAdjDupSX2", "ZEScaleAdjDupSY2", "ZEPosAdjSimX1",
        "ZEPosAdjSimY1",    "ZEPosAdjDupLX1",   "ZEPosAdjDupLY1",   "ZEPosAdjDupLX2",
        "ZEPosAdjDupLY2",   "ZEPosAdjDupSX1",   "ZEPosAdjDupSY1",   "ZEPosAdjDupSX2",
        "ZEPosAdjDupSY2",   "ZESkewAdjSim1",    "ZESkewAdjDupL1",   "ZESkewAdjDupL2",
        "ZESkewAdjDupS1",   "ZESkewAdjDupS2",   "ZENoPrtAdj",       "ZEAPResetAdj"};
    EXPECT_EQ(host.settings.order, expected);
    EXPECT_EQ(host.settings.at("ZEAdjMode"), "false");
    EXPECT_EQ(host.settings.at("ZEScaleAdjDupSX2"), "101.25");
    EXPECT_EQ(host.settings.at("ZEScaleAdjSimY1"), "100.00");
    EXPECT_EQ(host.settings.at("ZEPosAdjDupLY1"), "-0.7");
    EXPECT_EQ(host.settings.at("ZEPosAdjSimX1"), "0.0");
    EXPECT_EQ(host.settings.at("ZESkewAdjDupS1"), "0.00");
    // The user's own job is never store-only, and the AP reset always goes out on.
    EXPECT_EQ(host.settings.at("ZENoPrtAdj"), "false");
    EXPECT_EQ(host.settings.at("ZEAPResetAdj"), "true");
}

// The host is given queue "orvq", so only the missing settings or printer can stop the test print.
TEST_F(PrintPositionAdjustManagerTest, TestPrintStopsWithoutSettingsOrPrinterAndSendsNothing) {
    Host host({}, QStringLiteral("orvq"));
    auto m = model(host);
    host.hasSettings = false;
    EXPECT_FALSE(m->sendTestPrint(true));
    // sendTestPrint still took over its store-only argument before failing, as it does with false
    // below.
    EXPECT_TRUE(m->getNoPrtAdjIsEnable());
    host.hasSettings = true;
    host.hasPrinter = false;
    EXPECT_FALSE(m->sendTestPrint(false));
    EXPECT_FALSE(m->getNoPrtAdjIsEnable());
    // Neither failed attempt wrote any key to the settings.
    EXPECT_TRUE(host.settings.order.isEmpty());
}

// localedef builds de_DE into a temporary folder and LOCPATH points the C library at it. The test
// is skipped when building fails or takes longer than 60 seconds. The snprintf check proves the
// decimal comma is active before the model runs.
TEST_F(PrintPositionAdjustManagerTest, NumbersAreWrittenAndReadWithAPointInAGermanLocale) {
    // A German locale built for this test: the machine need not have one installed.
    QTemporaryDir locales;
    const QString target = locales.filePath(QStringLiteral("de_DE.UTF-8"));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), target});
    if (!localedef.waitForFinished(60000) || !QFileInfo(target).isDir()) {
        GTEST_SKIP() << "cannot build a German locale here";
    }
    qputenv("LOCPATH", locales.path().toUtf8());
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    char check[16];
    std::snprintf(check, sizeof check, "%.2f", 1.5);
    EXPECT_STREQ(check, "1,50") << "the C library's locale is German";

    Host host(storedLine(storedText("true", kSide, "true")));
    auto m = model(host);
    // The stored text uses points and is still parsed under the comma locale.
    EXPECT_DOUBLE_EQ(m->getSimplexXScale(), 101.5);
    EXPECT_DOUBLE_EQ(m->getSimplexXPosition(), 1.5);
    m->saveCurrentValueAtPPD();
    EXPECT_EQ(host.settings.at("ZEScaleAdjSimX1"), "101.50");
    EXPECT_EQ(host.settings.at("ZEPosAdjSimY1"), "-1.0");
    // The stored text the model builds writes its numbers with points, independent of the locale.
    EXPECT_TRUE(m->storedText().startsWith(QLatin1String("true,101.50,99.00,1.5,-1.0,0.25,")));
    double value = 0.0;
    EXPECT_TRUE(Manager::doubleFromString(QStringLiteral("1.25"), &value));
    EXPECT_DOUBLE_EQ(value, 1.25);

    std::setlocale(LC_ALL, "C");
    qunsetenv("LOCPATH");
}

// USER names the preference folder under the test environment's root. With minor 5, saving writes
// ZEP_PRTPOSADJ_<queue>.prefs instead of the PPD attribute. The inner scope ends the model before
// the file is read.
TEST_F(PrintPositionAdjustManagerTest, OnTheOlderSystemTheValuesLiveInTheUsersPreferenceFile) {
    TestEnvironment environment;
    qputenv("USER", "ann");
    const QString folder =
        environment.quorRoot() + QStringLiteral("/Users/ann/Library/Preferences");
    ASSERT_TRUE(QDir().mkpath(folder));
    Host host({}, QStringLiteral("orvq"));
    {
        auto m = model(host, 5);
        m->setAdjustEnable(true);
        m->setDuplexLongBackSkew(-0.3);
        m->setAPResetAdjEnable(false);
        m->saveCurrentValueAtPPD();
    }
    QFile file(folder + QStringLiteral("/ZEP_PRTPOSADJ_orvq.prefs"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file holds 27 fields (26 commas): the switch, then simplex and long-edge front neutral
    // values, then the long-edge back group ending in -0.30, then both short-edge groups neutral.
    // The last field reads true although setAPResetAdjEnable(false) was called.
    EXPECT_TRUE(text.startsWith("true,100.00,100.00,0.0,0.0,0.00,"));
    EXPECT_TRUE(text.endsWith(",-0.30,100.00,100.00,0.0,0.0,0.00,100.00,100.00,0.0,0.0,0.00,true"))
        << text.toStdString();
    EXPECT_EQ(text.count(','), 26);
    // A fresh model on the same queue reads the value back from the file.
    EXPECT_DOUBLE_EQ(model(host, 5)->getDuplexLongBackSkew(), -0.3);
    // The filter's attribute is not read on that system.
    Host stored(storedLine(storedText("true", kSide, "true")), QStringLiteral("other"));
    // At minor 5 a stored PPD line is not consulted, so the switch stays off.
    EXPECT_FALSE(model(stored, 5)->getPosAdjIsEnable());
}

// A user of "..", "ann/..", or an empty name, and a queue containing "../", each yield an empty
// path instead of one outside the user's folder.
TEST_F(PrintPositionAdjustManagerTest, PreferenceFileNamesStayInsideTheUsersFolder) {
    TestEnvironment environment;
    for (const auto& [user, queue] : {std::pair{"..", "orvq"}, std::pair{"ann/..", "orvq"},
                                      std::pair{"ann", "../../etc/x"}, std::pair{"", "orvq"}}) {
        qputenv("USER", user);
        Host host({}, QLatin1String(queue));
        EXPECT_TRUE(model(host, 5)->preferenceFilePath().isEmpty()) << user << " " << queue;
    }
    qputenv("USER", "ann");
    Host host({}, QStringLiteral("orvq"));
    EXPECT_EQ(model(host, 5)->preferenceFilePath(),
              environment.quorRoot() +
                  QStringLiteral("/Users/ann/Library/Preferences/ZEP_PRTPOSADJ_orvq.prefs"));
}

// pt and pt-BR select the pt-BR folder, while pt-PT and de-DE fall back to en.
TEST(PrintPositionAdjustManagerParts, LanguageAndNumberHelpers) {
    auto bundle = posAdjBundle();
    ASSERT_TRUE(bundle);
    for (const auto& [language, folder] : {std::pair{"pt", "pt-BR"}, std::pair{"pt-BR", "pt-BR"},
                                           std::pair{"pt-PT", "en"}, std::pair{"de-DE", "en"}}) {
        auto lang = Manager::languageBundleFor(*bundle, QLatin1String(language));
        EXPECT_EQ(lang->language(), QLatin1String(folder)) << language;
    }
    EXPECT_EQ(Manager::languageBundleFor(*bundle, "pt")
                  ->localizedString(QStringLiteral("PanelName"), QString()),
              QStringLiteral("Ajuste de Posição"));

    bool flag = true;
    // Switch text is matched case-insensitively; "yes" is refused.
    EXPECT_TRUE(Manager::boolFromString(QStringLiteral("FaLsE"), &flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(Manager::boolFromString(QStringLiteral("yes"), &flag));
    EXPECT_FALSE(flag);
    struct Number {
        const char* text;
        bool ok;
        double value;
    };
    // doubleFromString accepts leading whitespace, a sign, a leading point, an exponent and
    // trailing text after a number. It refuses text with no digits, infinity and empty text.
    for (const Number& n : {Number{"  \n-1.5", true, -1.5}, Number{"+.5", true, 0.5},
                            Number{"100.25abc", true, 100.25}, Number{"1e1", true, 10.0},
                            Number{"abc", false, 0}, Number{"-", false, 0}, Number{".", false, 0},
                            Number{"inf", false, 0}, Number{"", false, 0}}) {
        double value = 0.0;
        EXPECT_EQ(Manager::doubleFromString(QLatin1String(n.text), &value), n.ok) << n.text;
        if (n.ok) {
            EXPECT_DOUBLE_EQ(value, n.value) << n.text;
        }
    }
    // Halves go away from zero: -1.25 becomes -1.3 and 100.005 becomes 100.01.
    EXPECT_DOUBLE_EQ(Manager::roundWithDigits(-1.25, 1), -1.3);
    EXPECT_DOUBLE_EQ(Manager::roundWithDigits(100.005, 2), 100.01);
    // The expected points lie below the exact 72/25.4-point products (5.669… and -2.834…), so
    // mmToPoint cuts downward where roundWithDigits would round.
    EXPECT_DOUBLE_EQ(Manager::mmToPoint(2.0, 2), 5.66);
    EXPECT_DOUBLE_EQ(Manager::mmToPoint(-1.0, 1), -2.9);
}
