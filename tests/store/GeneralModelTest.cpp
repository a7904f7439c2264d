/*
 * Exercises GeneralModel's settings storage: a per-user plist copied from a bundle default unless
 * a system-wide plist exists, a keyed archive refreshed from that plist, restoring a lost plist
 * from the archive, and UserDefaults. SettingsTest points the bundle at a temporary folder holding
 * a known default and resets client state and in-memory defaults around each test, so every test
 * starts alike. The thread tests write while other threads read, and count any read that misses a
 * key or finds nothing. The damage tests plant crafted files and expect them renamed with a
 * ".damaged" suffix and the defaults used. A last test runs a separate probe process to see what
 * survives on disk.
 */
#include "client/store/GeneralModel.h"
#include "client/state/ClientState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Every test's bundle holds this map, so a read equal to it shows the defaults were used.
const QVariantMap kDefaultPlist{{"pcTypeSession", ""}, {"TimeoutSession", 5}};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the bundle is set up, so nothing a previous test stored leaks into the
        // per-user copy made on first use.
        resetClientState();
        UserDefaults::resetMemoryValuesForTesting();
        ASSERT_TRUE(
            PropertyList::writeFile(bundle_.path() + "/quorPreference.plist", kDefaultPlist));
        // Every GeneralModel built after this copies its default from bundle_, not the real
        // bundle; TearDown undoes this with an empty path.
        Bundle::main().setResourceFolderForTesting(bundle_.path());
    }
    void TearDown() override {
        Bundle::main().setResourceFolderForTesting(QString());
        UserDefaults::resetMemoryValuesForTesting();
        resetClientState();
    }
    // These are the three files the tests inspect directly: the per-user plist, the system-wide
    // plist that overrides it when present, and the archive.
    QString perUser() const { return env_.applicationSupport() + "/QUOR/quorPreference.plist"; }
    QString systemWide() const { return env_.quorRoot() + "/etc/quor/com.quor.preference.plist"; }
    QString archive() const { return env_.applicationSupport() + "/QUOR/Quor.bin"; }
    // Writes "Quor.bin" holding the dictionary, as a refresh would have left it.
    void archiveOf(const QVariantMap& dictionary) {
        GeneralModel model;
        // The plist is written first because refreshStoredPlist builds the archive from it; the
        // check after confirms the archive now exists.
        ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(), dictionary));
        model.refreshStoredPlist();
        ASSERT_TRUE(QFileInfo::exists(archive()));
    }

    TestEnvironment env_;
    QTemporaryDir bundle_;
};

TEST_F(SettingsTest, PerUserPlistIsCopiedFromTheBundleDefault) {
    GeneralModel model;
    EXPECT_EQ(model.getPlistfilepath(), perUser());
    ASSERT_TRUE(QFileInfo::exists(perUser()));
    // The first read gives exactly the bundle default, and plistDictionary holds the same map
    // afterwards.
    EXPECT_EQ(model.getPlistValue(), std::optional(kDefaultPlist));
    EXPECT_EQ(model.plistDictionary, kDefaultPlist);

    // An existing per-user plist is never overwritten by the default.
    ASSERT_TRUE(model.updatePlistValues({{"pcTypeSession", "STUDENT"}}));
    // A fresh model must still see STUDENT; had construction copied the default again, it would
    // read the empty pcTypeSession.
    EXPECT_EQ(GeneralModel().plistValue("pcTypeSession"), "STUDENT");
}

TEST_F(SettingsTest, SystemWidePlistWinsForReadsAndWrites) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(systemWide()).absolutePath()));
    ASSERT_TRUE(PropertyList::writeFile(systemWide(), QVariantMap{{"pcTypeSession", "LABUSER"}}));
    GeneralModel model;
    model.getPlistfilepath();
    // The second call gives the same system-wide path as the first, so the choice is stable once
    // made.
    EXPECT_EQ(model.getPlistfilepath(), systemWide());
    EXPECT_EQ(model.plistValue("pcTypeSession"), "LABUSER");
    ASSERT_TRUE(model.updatePlistValues({{"LabTimeout", 90}}));
    EXPECT_EQ(PropertyList::readFile(systemWide()).toMap().value("LabTimeout").toInt(), 90);
    // The write went to the system-wide file, and no per-user copy was made at all.
    EXPECT_FALSE(QFileInfo::exists(perUser()));
}

TEST_F(SettingsTest, MissingDefaultLeavesNoPlistAndReadsAsNone) {
    // A folder with no default makes the copy fail. The path stays the per-user one, but no file
    // exists, so reads give nullopt and an invalid QVariant.
    Bundle::main().setResourceFolderForTesting(env_.root() + "/no-bundle");
    GeneralModel model;
    EXPECT_EQ(model.getPlistfilepath(), perUser());
    EXPECT_FALSE(QFileInfo::exists(perUser()));
    EXPECT_EQ(model.getPlistValue(), std::nullopt);
    EXPECT_FALSE(model.plistValue("pcTypeSession").isValid());
}

TEST_F(SettingsTest, EveryKeyTypeRoundTripsThroughPlistAndArchive) {
    const QVariantMap values{
        {"pcTypeSession", "STUDENT"},
        {"schoolNameSession", QString::fromUtf8("École Ünïcode & <Sons>")},
        {"schoolDomainSession", "@school.example"},
        {"TimeoutSession", 15},
        {"LabTimeout", 60},
        {"enableGuestSession", 1},
        {"printPromptSession", 0},
        {"pdfAllowedPaperSizes", "LETTER,LEGAL"},
    };
    ASSERT_TRUE(GeneralModel().updatePlistValues(values));
    // The per-user plist is written as XML text.
    EXPECT_TRUE(TestEnvironment::readFile(perUser()).startsWith("<?xml"));

    GeneralModel model;
    const QVariantMap plist = model.getPlistValue().value();
    for (auto it = values.begin(); it != values.end(); ++it) {
        EXPECT_EQ(plist.value(it.key()).toString(), it.value().toString())
            << it.key().toStdString();
        // Only int-valued keys come back as LongLong. For example, TimeoutSession 15 reads back as
        // LongLong 15, while "LETTER,LEGAL" stays a string.
        const bool number = it.value().typeId() == QMetaType::Int;
        EXPECT_EQ(plist.value(it.key()).typeId() == QMetaType::LongLong, number)
            << it.key().toStdString();
    }
    EXPECT_EQ(plist.value("TimeoutSession").toInt(), 15);
    // updatePlistValues also refreshed the archive, so it reads back equal to the plist.
    EXPECT_EQ(model.getStoredDataFromDisk(), std::optional(plist));
    // The archive is not a copy of the plist's text: it is our keyed archive.
    EXPECT_EQ(PropertyList::readFile(archive()).toMap().value("$archiver"), "QuorKeyedArchiver");

    // Once the archive is removed, getStoredDataFromDisk answers nullopt instead of stale data.
    model.removeStorePlistFileFromLocalDisk();
    EXPECT_FALSE(QFileInfo::exists(archive()));
    EXPECT_EQ(model.getStoredDataFromDisk(), std::nullopt);
}

// The settings are written while another thread reads them (the poll's, the store's, the
// pipeline's all do): the reader never meets a write half done, so it never sets the settings
// aside as damaged, which replaced the school and computer type with the defaults for good.
TEST_F(SettingsTest, AReadDuringAWriteNeverMeetsHalfTheSettingsOrSetsThemAside) {
    // 200 extra keys of 64 characters each (12,800 characters of values) make each write large, so
    // the reader has more chances to meet one in progress.
    QVariantMap settings{{"pcTypeSession", "STUDENT"}, {"schoolCodeSession", "S1"}};
    for (int i = 0; i < 200; ++i) {
        settings.insert(QStringLiteral("key%1").arg(i), QString(64, QLatin1Char('x')));
    }
    const QString path = GeneralModel().getPlistfilepath();
    ASSERT_TRUE(GeneralModel().writeDatainPlist(path, settings));
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        // The reader goes on until writing stops and at least 200 reads are done, so the count is
        // meaningful even if the writes finish quickly.
        while (writing.load() || reads.load() < 200) {
            // A read that finds no settings at all is as wrong as one that finds half.
            const std::optional<QVariantMap> read = GeneralModel().getPlistValue();
            // schoolCodeSession is in every write, so its absence, or no map at all, can only come
            // from a read that met a write midway or found the file missing.
            if (!read || read->value("schoolCodeSession") != "S1") {
                ++partial;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        settings.insert(QStringLiteral("round"), i);
        ASSERT_TRUE(GeneralModel().writeDatainPlist(path, settings));
    }
    writing = false;
    reader.join();
    EXPECT_EQ(partial.load(), 0) << "of " << reads.load() << " reads";
    // Nothing was set aside and no ".damaged" file exists, so no read judged the plist damaged.
    EXPECT_TRUE(GeneralModel::takeFilesSetAside().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path + ".damaged"));
    // The last of the 300 rounds wrote round 299.
    EXPECT_EQ(GeneralModel().getPlistValue()->value("round"), 299);
}

// Settings saved on two threads at once (a set-up screen's save beside the sign-in's, a
// restore, an archive refresh), with a third reading: every save keeps what the other wrote,
// the school and computer type are never dropped, and neither reads nor the archive ever
// vanish.
TEST_F(SettingsTest, SavesOnTwoThreadsKeepEachOthersKeysAndReadsNeverFindNoSettings) {
    GeneralModel first;
    ASSERT_TRUE(first.writeDatainPlist(
        first.getPlistfilepath(), {{"pcTypeSession", "STUDENT"}, {"schoolCodeSession", "S1"}}));
    // The archive exists before the threads start, so archiveMissing counts only disappearances
    // caused during the saves.
    first.refreshStoredPlist();
    constexpr int kRounds = 250;
    std::atomic<int> writersLeft{2};
    std::atomic<int> lost{0};
    std::atomic<int> missing{0};
    std::atomic<int> archiveMissing{0};
    std::atomic<int> reads{0};
    // Each writer owns one key: after its own save it must read back what it saved, and the
    // other's save may never take it back to an older value.
    auto writer = [&](const QString& key) {
        for (int i = 1; i <= kRounds; ++i) {
            // Each save changes one key. A save built on a stale copy of the file would put back
            // the other writer's older value or drop the school keys, and that round counts as
            // lost.
            const bool written = GeneralModel().updatePlistValues({{key, i}});
            const std::optional<QVariantMap> read = GeneralModel().getPlistValue();
            if (!written || !read || read->value(key).toInt() != i ||
                read->value("schoolCodeSession") != "S1" ||
                read->value("pcTypeSession") != "STUDENT") {
                ++lost;
            }
        }
        --writersLeft;
    };
    std::thread reader([&] {
        // The reader runs until both writers are done and at least 100 reads have happened.
        while (writersLeft.load() > 0 || reads.load() < 100) {
            const std::optional<QVariantMap> read = GeneralModel().getPlistValue();
            if (!read || read->value("schoolCodeSession") != "S1") {
                ++missing;
            }
            if (!GeneralModel().getStoredDataFromDisk()) {
                ++archiveMissing;
            }
            ++reads;
        }
    });
    std::thread timeout([&] { writer(QStringLiteral("TimeoutSession")); });
    std::thread guest([&] { writer(QStringLiteral("enableGuestSession")); });
    timeout.join();
    guest.join();
    reader.join();
    EXPECT_EQ(lost.load(), 0) << "of " << 2 * kRounds << " saves";
    EXPECT_EQ(missing.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(archiveMissing.load(), 0) << "of " << reads.load() << " reads";
    const QVariantMap last = GeneralModel().getPlistValue().value_or(QVariantMap());
    // Each writer's last round is kRounds (250), so both keys end there, and the archive must
    // equal this final plist.
    EXPECT_EQ(last.value("TimeoutSession"), kRounds);
    EXPECT_EQ(last.value("enableGuestSession"), kRounds);
    EXPECT_EQ(GeneralModel().getStoredDataFromDisk(), last);
    EXPECT_TRUE(GeneralModel::takeFilesSetAside().isEmpty());
}

TEST_F(SettingsTest, DamagedSettingsFilesAreSetAsideAndTheDefaultsUsed) {
    // 100,000 nested arrays make a plist that the reader rejects as "nested deeper than" its
    // limit.
    QByteArray deep = "<plist>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<array>";
    }
    // An archive whose root array holds itself.
    const QByteArray looping = QByteArray("bplist00\xA1\x00", 10) + QByteArray(1, 8) +
                               QByteArray(6, '\0') + char(1) + char(1) +
                               QByteArray("\0\0\0\0\0\0\0\x01", 8) + QByteArray(8, '\0') +
                               QByteArray("\0\0\0\0\0\0\0\x0A", 8);
    // The first call creates the per-user plist and its folder; the damaged bytes then replace it.
    GeneralModel().getPlistfilepath();
    ASSERT_TRUE(TestEnvironment::writeFile(perUser(), deep));
    ASSERT_TRUE(TestEnvironment::writeFile(archive(), looping));

    LogCapture log;
    GeneralModel model;
    // The damaged plist is moved aside with its bytes intact and the default is copied in, so the
    // read gives kDefaultPlist.
    EXPECT_EQ(model.getPlistValue(), std::optional(kDefaultPlist));
    EXPECT_EQ(TestEnvironment::readFile(perUser() + ".damaged"), deep);
    // The looping archive reads as none and is moved to ".damaged", leaving nothing at the archive
    // path.
    EXPECT_EQ(model.getStoredDataFromDisk(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(archive()));
    EXPECT_EQ(TestEnvironment::readFile(archive() + ".damaged"), looping);
    // The start-up restore meets the same files without harm.
    ASSERT_TRUE(TestEnvironment::writeFile(archive(), looping));
    // Restore meets the same looping archive again and must leave the default plist in place.
    model.restorePlistFromArchive();
    EXPECT_EQ(model.getPlistValue(), std::optional(kDefaultPlist));
    // The log must name each file's reason for being set aside.
    EXPECT_TRUE(log.text().contains("is damaged (nested deeper than")) << log.text().toStdString();
    EXPECT_TRUE(
        log.text().contains("is damaged (binary plist with an object that contains itself"));
}

TEST_F(SettingsTest, APlistThatRefersToOneLongTextOverAndOverIsSetAside) {
    // The binary writer keeps equal texts once: 9,990 references to one 4,000-byte text make a
    // small file that a reader following every reference would copy 9,990 times.
    const QVariantMap wide{
        {QStringLiteral("schoolNameSession"), QVariantList(9990, QString(4000, QLatin1Char('a')))}};
    // The file must be under 100 KB, so the rejection comes from the expanded size, about 40 MB
    // (9,990 × 4,000 bytes), not from the file size.
    const QByteArray bytes = PropertyList::toData(wide, PropertyList::Format::Binary);
    ASSERT_LT(bytes.size(), 100 * 1024);
    GeneralModel().getPlistfilepath();
    ASSERT_TRUE(TestEnvironment::writeFile(perUser(), bytes));

    LogCapture log;
    GeneralModel model;
    EXPECT_EQ(model.getPlistValue(), std::optional(kDefaultPlist));
    EXPECT_EQ(TestEnvironment::readFile(perUser() + ".damaged"), bytes);
    EXPECT_TRUE(log.text().contains("once its references are followed"))
        << log.text().toStdString();
}

TEST_F(SettingsTest, AnUnwritablePlistAnswersNo) {
    const QString nowhere = env_.root() + "/missing-folder/quorPreference.plist";
    for (const char* type : {"LABUSER", "STUDENT"}) {
        // The write must fail for a folder that does not exist, whichever computer type is set.
        BundleConfig::shared().PCType = QString::fromLatin1(type);
        EXPECT_FALSE(GeneralModel().writeDatainPlist(nowhere, {{"a", "b"}})) << type;
    }
    // A value a plist cannot hold is refused before anything is written.
    EXPECT_FALSE(GeneralModel().writeDatainPlist(
        perUser(), QVariantMap{{"bad", QVariant::fromValue(QSize())}}));
}

// restored means the plist takes the archive's values, defaultsSet means the sign-in defaults take
// the archived user name and password, and archiveLeft means the archive file still exists
// afterwards.
struct RestoreCase {
    const char* name;
    QVariantMap plist; // empty: the plist file is lost
    QVariantMap archived;
    bool restored;
    bool defaultsSet;
    bool archiveLeft;
};

class RestoreTest : public SettingsTest, public ::testing::WithParamInterface<RestoreCase> {};

const QVariantMap kStudentArchive{
    {"pcTypeSession", "STUDENT"},
    {"schoolCodeSession", "SC7"},
    {"schoolNameSession", "Seven"},
    {"schoolTypeSession", "INTERNAL"},
    {"schoolDomainSession", "@seven.example"},
    {"TimeoutSession", 10},
    {"enableGuestSession", 1},
    {"pdfAllowedPaperSizes", "A4"},
    {"UserNameVal", "kim"},
    {"PasswordVal", "ZW5jcnlwdGVk"},
};

// Returns a copy with pcTypeSession replaced, for cases that differ only in computer type.
QVariantMap withType(QVariantMap map, const char* type) {
    map.insert("pcTypeSession", QString::fromLatin1(type));
    return map;
}

TEST_P(RestoreTest, LostPlistIsRefilledFromQuorBin) {
    const RestoreCase& c = GetParam();
    // The archive is written first; the plist is then removed or overwritten so that it differs
    // from the archive.
    archiveOf(c.archived);
    GeneralModel model;
    if (c.plist.isEmpty()) {
        ASSERT_TRUE(QFile::remove(perUser()));
    } else {
        ASSERT_TRUE(model.writeDatainPlist(perUser(), c.plist));
    }

    model.restorePlistFromArchive();

    const QVariantMap plist = GeneralModel().getPlistValue().value_or(QVariantMap());
    if (c.restored) {
        EXPECT_EQ(plist.value("pcTypeSession"), c.archived.value("pcTypeSession"));
        EXPECT_EQ(plist.value("schoolCodeSession"), "SC7");
        EXPECT_EQ(plist.value("TimeoutSession").toInt(), 10);
        EXPECT_EQ(plist.value("enableGuestSession").toInt(), 1);
        // Not restored: the paper sizes, and the archive-only sign-in values.
        EXPECT_NE(plist.value("pdfAllowedPaperSizes"), "A4");
        EXPECT_FALSE(plist.contains("UserNameVal"));
        EXPECT_FALSE(plist.contains("PasswordVal"));
        EXPECT_EQ(GeneralModel().getStoredDataFromDisk(), std::optional(plist));
    } else {
        // Without a restore, the plist keeps its own values and never gets the archive's school
        // code.
        EXPECT_NE(plist.value("schoolCodeSession"), "SC7");
    }
    EXPECT_EQ(QFileInfo::exists(archive()), c.archiveLeft);
    // When defaultsSet is true, UserNameVal fills both usernameSession and displaynameSession, and
    // PasswordVal fills passwordSession; otherwise all three stay empty.
    EXPECT_EQ(UserDefaults::string("usernameSession"), c.defaultsSet ? "kim" : "");
    EXPECT_EQ(UserDefaults::string("displaynameSession"), c.defaultsSet ? "kim" : "");
    EXPECT_EQ(UserDefaults::string("passwordSession"), c.defaultsSet ? "ZW5jcnlwdGVk" : "");
}

// Five cases: a lost plist, or one whose type is empty, is refilled from a STUDENT archive and the
// defaults are set. A LABUSER archive refills the plist but not the defaults. An unknown type
// restores nothing and removes the archive. A plist that already has a type is kept, along with
// the archive.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreTest,
    ::testing::Values(
        RestoreCase{"StudentPlistLost", {}, kStudentArchive, true, true, true},
        RestoreCase{
            "EmptyTypeCountsAsLost", {{"pcTypeSession", ""}}, kStudentArchive, true, true, true},
        RestoreCase{"LabUserLeavesDefaultsAlone",
                    {},
                    withType(kStudentArchive, "LABUSER"),
                    true,
                    false,
                    true},
        RestoreCase{"UnknownTypeOnlyDropsTheArchive",
                    {},
                    withType(kStudentArchive, "OTHER"),
                    false,
                    false,
                    false},
        RestoreCase{"PlistWithTypeIsKept",
                    {{"pcTypeSession", "LABUSER"}},
                    kStudentArchive,
                    false,
                    false,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, SpoolFolderListingAndEmptying) {
    const QString spool = Folders::spoolFolder(GeneralModel::userName());
    // The spool folder is per user, under the environment's root.
    EXPECT_EQ(spool, env_.quorRoot() + "/var/spool/QuorQueue/" + GeneralModel::userName());
    for (const char* name :
         {"job.ps", "doc.pdf.ps.metadata", "doc.pdf", "notes.txt", ".hidden.ps", "sub/inner.ps"}) {
        ASSERT_TRUE(TestEnvironment::writeFile(spool + "/" + name, "x"));
    }
    const QString outside = env_.root() + "/outside.ps";
    ASSERT_TRUE(TestEnvironment::writeFile(outside, "keep"));
    ASSERT_TRUE(QFile::link(env_.root() + "/", spool + "/link-to-root"));

    // Only files directly in the folder whose names contain ".ps" are listed, hidden ones
    // included; the subfolder's file, the link and the other names are not.
    QStringList jobs = GeneralModel().getPSfile();
    jobs.sort();
    EXPECT_EQ(jobs, (QStringList{".hidden.ps", "doc.pdf.ps.metadata", "job.ps"}));

    // Emptying removes everything in the folder, the subfolder and link included, but does not
    // follow the link: outside.ps, reachable through it, survives.
    GeneralModel().deletePsFile();
    EXPECT_TRUE(
        QDir(spool).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(GeneralModel().getPSfile().isEmpty());
}

TEST_F(SettingsTest, UserDefaultsKeepEveryKeyTypeAndNoSecretOnDisk) {
    UserDefaults::setValue("usernameSession", "kim@seven.example");
    UserDefaults::setValue("tableViewDataText", QStringList{"/spool/a.ps", "/spool/b.ps"});
    UserDefaults::setValue("fileCountSession", 4);
    const struct {
        const char* key;
        const char* secret;
    } secrets[] = {{"passWord", "typed-secret"},
                   {"password", "decrypted-secret"},
                   {"getPassword", "sso-cookie-secret"},
                   {"client_auth_token", "token-secret"}};
    for (const auto& s : secrets) {
        // These keys are held in memory only: they read back through UserDefaults, yet are never
        // written to the settings file.
        UserDefaults::setValue(s.key, s.secret);
        EXPECT_TRUE(UserDefaults::contains(s.key));
        EXPECT_EQ(UserDefaults::string(s.key), s.secret);
    }
    // synchronize writes the stored keys to the QSettings file checked below.
    UserDefaults::synchronize();

    EXPECT_EQ(UserDefaults::string("usernameSession"), "kim@seven.example");
    EXPECT_EQ(UserDefaults::value("tableViewDataText").toStringList(),
              (QStringList{"/spool/a.ps", "/spool/b.ps"}));
    EXPECT_EQ(UserDefaults::value("fileCountSession").toInt(), 4);

    const QString file = QSettings("Quor", "quor-duzidudi").fileName();
    // The file must lie under the test home, so the test never touches a real user's settings.
    ASSERT_TRUE(file.startsWith(env_.home())) << file.toStdString();
    const QByteArray onDisk = TestEnvironment::readFile(file);
    EXPECT_TRUE(onDisk.contains("kim@seven.example"));
    for (const auto& s : secrets) {
        EXPECT_FALSE(onDisk.contains(s.secret)) << s.key;
    }

    // Setting nil removes, for stored and in-memory keys alike.
    UserDefaults::setValue("usernameSession", QVariant());
    UserDefaults::setValue("passWord", QVariant());
    EXPECT_FALSE(UserDefaults::contains("usernameSession"));
    EXPECT_FALSE(UserDefaults::contains("passWord"));
}

// A second process (the probe) sees what this one stored, and restores a lost plist from the
// archive this one left, as the client does at its next start.
TEST_F(SettingsTest, PlistArchiveAndDefaultsSurviveARestart) {
    // An empty resource folder restores the real bundle default, which the probe process also
    // uses.
    Bundle::main().setResourceFolderForTesting(QString()); // the real bundle default
    ASSERT_TRUE(GeneralModel().updatePlistValues(
        {{"pcTypeSession", "STUDENT"}, {"schoolCodeSession", "SC7"}, {"TimeoutSession", 12}}));
    UserDefaults::setValue("usernameSession", "kim");
    UserDefaults::setValue("uniqueIdData", QStringList{"U1", "U2"});
    UserDefaults::setValue("uploadCountSession", 3);
    UserDefaults::setValue("passWord", "typed-secret");
    UserDefaults::synchronize();

    auto probe = [](const QString& command) {
        QProcess process;
        // The probe takes "dump" or "restore" and prints JSON with plist, archive and defaults
        // maps.
        process.start(TestEnvironment::binaryFolder() + "/settings_probe", {command});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object().toVariantMap();
    };

    QVariantMap seen = probe("dump");
    EXPECT_EQ(seen.value("plist").toMap().value("schoolCodeSession"), "SC7");
    EXPECT_EQ(seen.value("plist").toMap().value("TimeoutSession").toInt(), 12);
    EXPECT_EQ(seen.value("archive").toMap().value("pcTypeSession"), "STUDENT");
    const QVariantMap defaults = seen.value("defaults").toMap();
    EXPECT_EQ(defaults.value("usernameSession"), "kim");
    EXPECT_EQ(defaults.value("uniqueIdData").toStringList(), (QStringList{"U1", "U2"}));
    EXPECT_EQ(defaults.value("uploadCountSession").toInt(), 3);
    // passWord was set, but being in memory only, it never reaches the second process.
    EXPECT_FALSE(defaults.contains("passWord"));

    // With the plist gone, the probe's restore rebuilds it from the archive, as the client does at
    // start-up.
    ASSERT_TRUE(QFile::remove(perUser()));
    seen = probe("restore");
    EXPECT_EQ(seen.value("plist").toMap().value("pcTypeSession"), "STUDENT");
    EXPECT_EQ(seen.value("plist").toMap().value("schoolCodeSession"), "SC7");
    EXPECT_EQ(seen.value("archive").toMap().value("schoolCodeSession"), "SC7");
    // Reading the file in this process shows the probe wrote the restored plist back to disk.
    EXPECT_EQ(PropertyList::readFile(perUser()).toMap().value("TimeoutSession").toInt(), 12);
}

} // namespace
