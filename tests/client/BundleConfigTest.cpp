/*
 * Checks how QuorReadConfig reads config.properties and LOCA.xml from the bundle's resource folder
 * into BundleConfig::shared(), and which tracking rows it records along the way. The fixture
 * points the resource folder at a temporary directory and installs a TrackingRecorder factory.
 * Each recorder that factory makes appends (state, word) pairs to rows_, and words() joins each
 * pair into one "STATE WORD" string for comparison. resetClientState runs in both SetUp and
 * TearDown, so the shared configuration does not carry over between tests. parseProperties and the
 * defaults of SessionFlags and JobSettings are checked on their own.
 */
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/state/ClientState.h"
#include "client/store/QuorReadConfig.h"
#include "client/store/TrackingRecorder.h"
#include "platform/foundation/Bundle.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Row {
    QString state;
    QString word;
};

// Records only the state and word of each entry. The id and the last two strings are dropped.
class RecordingRecorder : public TrackingRecorder {
public:
    explicit RecordingRecorder(std::vector<Row>* rows) : rows_(rows) {}
    void insertFileTrackingEntry(std::int64_t, const QString& state, const QString& word,
                                 const QString&, const QString&) override {
        rows_->push_back({state, word});
    }

private:
    // Not owned. It points at the fixture's rows_, which must outlive every recorder the factory
    // makes.
    std::vector<Row>* rows_;
};

class BundleConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        Bundle::main().setResourceFolderForTesting(resources_.path());
        // The lambda captures this, so the factory is valid only while the fixture lives.
        TrackingRecorder::setFactory(
            [this] { return std::make_unique<RecordingRecorder>(&rows_); });
    }
    void TearDown() override {
        // Cleared first, so that no recorder made later can write into the fixture's vector after
        // it is destroyed.
        TrackingRecorder::setFactory(nullptr);
        Bundle::main().setResourceFolderForTesting(QString());
        resetClientState();
    }
    void write(const QString& name, const QByteArray& content) {
        ASSERT_TRUE(TestEnvironment::writeFile(resources_.path() + "/" + name, content));
    }
    // Joins each row as "STATE WORD", for example "PROCESSING PROPERTY_FILE_EXIST".
    QStringList words() const {
        QStringList out;
        for (const Row& row : rows_) {
            out << row.state + " " + row.word;
        }
        return out;
    }

    QTemporaryDir resources_;
    std::vector<Row> rows_;
};

TEST(PropertiesParsing, KeysAndValuesAsTheScannerReadsThem) {
    // Each line splits at its first '=', so "a=b=c" gives a → "b=c". Key and value are trimmed of
    // spaces and tabs. A line without '=' becomes a key with an empty value. Lines that are empty,
    // blank, or start with '=' are dropped. A repeated key keeps its last value. That leaves a,
    // spaced, noequals and dup, which are the 4 entries.
    const auto values =
        QuorReadConfig::parseProperties({"a=b=c", "  spaced \t=  value with = sign\t ", "noequals",
                                         "=orphan", "", "   ", "dup=1", "dup=2"});
    EXPECT_EQ(values.value("a"), "b=c");
    EXPECT_EQ(values.value("spaced"), "value with = sign");
    EXPECT_TRUE(values.contains("noequals"));
    EXPECT_EQ(values.value("noequals"), "");
    EXPECT_EQ(values.value("dup"), "2");
    EXPECT_EQ(values.size(), 4);
}

TEST_F(BundleConfigTest, ReadsBothFilesIntoBundleConfig) {
    write("config.properties",
          "extsInParameter=ps\nmaxTriesForUploading = 3\nalwaysDeleteFiles=true\n");
    write("LOCA.xml",
          "<?xml version='1.0' encoding='utf-8'?>\n<Location><Name>Site</Name>"
          "<S id=\"MothershipIP\">10.1.1.1</S><S id=\"PCType\">\n  <Value>LABUSER</Value>\n</S>"
          "<S id=\"Environment\">DEV</S><S id=\"Other\">x</S></Location>");
    // PCType's text sits in a child element with surrounding whitespace and is read as plain
    // "LABUSER". The id "Other" matches no field and is ignored.
    QuorReadConfig().readConfig();
    const BundleConfig& config = BundleConfig::shared();
    EXPECT_EQ(config.extsInParameter.get(), "ps");
    EXPECT_EQ(config.maxTriesForUploading.get(), "3");
    EXPECT_EQ(config.alwaysDeleteFiles.get(), "true");
    // username is absent from both files, so it stays null rather than empty.
    EXPECT_TRUE(config.username.get().isNull());
    EXPECT_EQ(config.Name.get(), "Site");
    EXPECT_EQ(config.MothershipIP.get(), "10.1.1.1");
    EXPECT_EQ(config.PCType.get(), "LABUSER"); // the value lies in a child element
    EXPECT_EQ(config.Environment.get(), "DEV");
    // The rows follow the reading order: the properties file exists and is readable, then the
    // location file exists and is readable.
    EXPECT_EQ(
        words(),
        QStringList({"PROCESSING PROPERTY_FILE_EXIST", "PROCESSING PROPERTY_FILE_CAN_READ",
                     "PROCESSING LOCAL_CONFIG_FILE_EXIST", "PROCESSING LOCAL_CONFIG_CAN_READ"}));

    // With both markers in memory a later call (a job registration) only records the check.
    rows_.clear();
    // Both markers are now in memory, so no file is read again and only the existence check is
    // recorded.
    QuorReadConfig().readConfig();
    EXPECT_EQ(words(), QStringList({"PROCESSING PROPERTY_FILE_EXIST"}));
}

TEST_F(BundleConfigTest, EscapedConfigurationInsideASoapBodyIsRead) {
    write("config.properties", "extsInParameter=ps\n");
    // The location file may arrive as escaped markup inside a SOAP body. It is unescaped before
    // the S elements are read.
    write("LOCA.xml", "<soapenv:Body>&lt;Location&gt;&lt;S id=\"MothershipIP\"&gt;1.2.3.4&lt;/S&gt;"
                      "&lt;S id=\"Environment\"&gt;PROD&lt;/S&gt;&lt;/Location&gt;</soapenv:Body>");
    QuorReadConfig().readConfig();
    EXPECT_EQ(BundleConfig::shared().MothershipIP.get(), "1.2.3.4");
    EXPECT_EQ(BundleConfig::shared().Environment.get(), "PROD");
}

TEST_F(BundleConfigTest, EmptyFileCountsAsReadAndAMissingMarkerMeansReadAgain) {
    write("config.properties", "");
    // An empty properties file still counts as readable, but it sets no field, so extsInParameter
    // stays null.
    QuorReadConfig().readConfig();
    EXPECT_TRUE(words().contains("PROCESSING PROPERTY_FILE_CAN_READ"));
    EXPECT_TRUE(BundleConfig::shared().extsInParameter.get().isNull());

    write("config.properties", "maxTriesForUploading=5\n");
    rows_.clear();
    // The empty file left no marker in memory, so this call reads the file again and picks up the
    // new value.
    QuorReadConfig().readConfig();
    EXPECT_TRUE(words().contains("PROCESSING PROPERTY_FILE_CAN_READ"));
    EXPECT_EQ(BundleConfig::shared().maxTriesForUploading.get(), "5");
}

TEST_F(BundleConfigTest, MissingFilesAreRecordedAsFailures) {
    // With no properties file, only that failure is recorded, and the location file is not checked
    // at all.
    QuorReadConfig().readConfig();
    EXPECT_EQ(words(), QStringList({"FAILED PROPERTY_FILE_NOT_EXIST"}));

    write("config.properties", "extsInParameter=ps\n");
    rows_.clear();
    // The properties file is applied even when the location file is missing.
    QuorReadConfig().readConfig();
    EXPECT_TRUE(words().contains("FAILED LOCAL_CONFIG_FILE_NOT_EXIST"));
    EXPECT_EQ(BundleConfig::shared().extsInParameter.get(), "ps");
}

TEST(SessionFlagsTest, AFlagNeverSetBehavesLikeNo) {
    // A flag that was never set answers false to both isYes and isNo. JobSettings fields start
    // from fixed defaults, and duplexType has none, so it is null.
    SessionFlags flags;
    EXPECT_FALSE(flags.changeSchool.isYes());
    EXPECT_FALSE(flags.changeSchool.isNo());
    flags.changeSchool.setYes();
    EXPECT_TRUE(flags.changeSchool.isYes());
    JobSettings settings;
    EXPECT_EQ(settings.cMode.get(), "BlackAndWhite");
    EXPECT_EQ(settings.defPageSize.get(), "LETTER");
    EXPECT_TRUE(settings.duplexType.get().isNull());
}

} // namespace

TEST_F(BundleConfigTest, TheShippedLocationFileNamesAnHttpsServiceOnly) {
    // The location file that ships is the one in the source tree's resources.
    Bundle::main().setResourceFolderForTesting(TestEnvironment::sourceFolder() +
                                               QStringLiteral("/../client/resources"));
    QuorReadConfig().readConfig();
    // Checked first, so that the URL check below is not passing on an empty configuration.
    ASSERT_FALSE(BundleConfig::shared().Environment.get().isEmpty());
    // Both values of the dr argument must give an https address.
    for (const bool dr : {false, true}) {
        const QString url = ServiceEndpointChoice::getMainServerUrl(dr);
        EXPECT_TRUE(url.startsWith(QLatin1String("https://"))) << url.toStdString();
    }
}
