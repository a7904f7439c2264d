/*
 * Unit tests for the plug-in support classes. StringsTable parses .strings text into key/value
 * pairs. PluginBundle reads a bundle folder's identity, localized strings and resource paths.
 * PluginFolder takes bundle names from a PPD and loads a module only from its own folder. The
 * tests feed a PpdFile into PluginFolder::bundleNamesFromPpd, then check that load accepts only
 * installed bundles of this host and that name checks refuse path-like input.
 */
#include "platform/printdialog/PluginBundle.h"
#include "platform/printdialog/PluginFolder.h"
#include "platform/printdialog/PpdFile.h"
#include "platform/printdialog/StringsTable.h"
#include "printdialog/PpdFixtures.h"

#include <gtest/gtest.h>

TEST(StringsTable, ReadsKeysValuesCommentsAndEscapes) {
    QString error;
    // The input covers a leading UTF-8 byte-order mark, a block comment, a line comment, a key
    // with a space, escaped quotes, a \n escape and a \U escape. Two entries must come out of it.
    const auto table = StringsTable::parse("\xEF\xBB\xBF/* c */ \"a\" = \"1\";\n// line\n"
                                           "\"b c\"=\"say \\\"hi\\\"\\n\\U00e9\";",
                                           &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->size(), 2);
    EXPECT_EQ(table->value("a"), QString("1"));
    // The \U escape must give the same character as the two UTF-8 bytes in the expected string.
    EXPECT_EQ(table->value("b c"), QString::fromUtf8("say \"hi\"\n\xC3\xA9"));
    // A key that is not in the table gives a result that tests as false, not an empty string.
    EXPECT_FALSE(table->value("missing"));

    // The bad inputs, in order, lack the final semicolon, lack '=', leave a string open and leave
    // a comment open. Each must fail with an error that begins with the line it happened on.
    for (const char* bad : {"\"a\" = \"1\"", "\"a\" \"1\";", "\"a\" = \"1;", "/* open"}) {
        EXPECT_FALSE(StringsTable::parse(bad, &error)) << bad;
        EXPECT_TRUE(error.startsWith("line ")) << error.toStdString();
    }
}

TEST(PluginBundle, ReadsInfoStringsAndResourcesRelativeToItsFolder) {
    QString error;
    const auto bundle = PluginBundle::open(
        QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/pde/TestFrame.plugin"), &error);
    ASSERT_TRUE(bundle) << error.toStdString();
    EXPECT_EQ(bundle->name(), "TestFrame");
    EXPECT_EQ(bundle->shortVersion(), "2.5.1");
    EXPECT_EQ(bundle->identifier(), "com.tessel.test.frame");
    EXPECT_TRUE(bundle->executablePath().endsWith("TestFrame.plugin/TestFrame.so"));
    EXPECT_EQ(bundle->language(), "en");
    // The second argument is a fallback, returned only when the key is absent.
    EXPECT_EQ(bundle->localizedString("TestPanelTitle", "x"), "Frame \"Test\" Panel");
    // Here the key is present with an empty value, so the empty value wins over the fallback " ".
    EXPECT_EQ(bundle->localizedString("qualityText", " "), "");
    EXPECT_EQ(bundle->localizedString("nothing", " "), " ");
    EXPECT_TRUE(
        bundle->resourcePath("Localizable.strings").endsWith("en.lproj/Localizable.strings"));
    // A resource name that leads out of the bundle's resource folder gives an empty path instead
    // of a file outside it.
    EXPECT_TRUE(bundle->resourcePath("../Info.plist").isEmpty());
    EXPECT_TRUE(bundle->imagePath("none").isEmpty());

    // A folder that is not a plug-in bundle fails to open.
    EXPECT_FALSE(PluginBundle::open(QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/ppd"), &error));
}

TEST(PluginFolder, TakesOnlyBundleNamesFromThePpd) {
    QString error;
    const auto ppd = PpdFile::openFile(pdeFixturePpd(kFullPpd), &error);
    ASSERT_TRUE(ppd) << error.toStdString();
    // Names come out in PPD order. NotOurs is listed even though it is not installed, because only
    // load checks whether a bundle is present.
    EXPECT_EQ(PluginFolder::bundleNamesFromPpd(ppd->get()),
              (QStringList{"ZEPPSPrtOpt", "NotOurs"}));
    EXPECT_TRUE(PluginFolder::bundleNamesFromPpd(nullptr).isEmpty());

    // The refused names are the empty name, "..", a hidden name, names with separators or a parent
    // step, a name with a space and a name with a control character.
    for (const char* bad : {"", "..", ".hidden", "a/b", "../ZEPPSPrtOpt", "a b", "x\n"}) {
        EXPECT_FALSE(PluginFolder::isValidBundleName(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_TRUE(PluginFolder::isValidBundleName("ZEPPSPrtOpt"));
}

TEST(PluginFolder, LoadsOnlyModulesFromItsOwnFolder) {
    const PluginFolder folder(PluginFolder::defaultFolder());
    EXPECT_TRUE(folder.folder().endsWith("lib/quor-printdialog")) << folder.folder().toStdString();
    QString error;
    auto loaded = folder.load("ZEPPSPrtOpt", &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(loaded->bundle().identifier(), "com.zepwork.print.pde.PrinterSetting");

    // A bundle that is not installed, a relative path and an absolute path all fail, and each
    // leaves an error message.
    for (const char* name : {"NotOurs", "../quor-printdialog/ZEPPSPrtOpt", "/tmp/ZEPPSPrtOpt"}) {
        EXPECT_FALSE(folder.load(QString::fromUtf8(name), &error)) << name;
        EXPECT_FALSE(error.isEmpty());
    }
    // A bundle folder that is not a plug-in of this host is refused.
    const PluginFolder fixtures(QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/pde"));
    // TestFrame opens as a bundle, as the test above shows, but load still refuses it because its
    // module is not one of this host's. The error says so.
    EXPECT_FALSE(fixtures.load("TestFrame", &error));
    EXPECT_TRUE(error.contains("module")) << error.toStdString();
}
