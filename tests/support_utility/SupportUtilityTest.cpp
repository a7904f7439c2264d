/*
 * Tests the support utility's window logic and its shell scripts against a private HOME and root,
 * so no real files are touched. The first fixture builds an AppDelegate on a UtilityWindow. It
 * swaps the alert, answer and mail-launch hooks for recorders that fill `alerts` and `launches`,
 * and TearDown puts them back. Each test calls delegate methods (the launch check, log collection,
 * removal), then checks the indicator pictures, alert titles, log text, archives and the mail
 * draft. The second fixture starts the built program as a separate process and polls its log until
 * the launch has finished.
 */
#include "mail/MailDraft.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/NamedImage.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mail/MailComposer.h"
#include "support/TestEnvironment.h"
#include "support_utility/AppDelegate.h"
#include "support_utility/MailController.h"
#include "support_utility/UtilityWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using utility::MailController;

namespace {

// Looks up the passwd entry of the real user id and returns its login name, or an empty string
// when there is no entry; the spool folder is named after it.
QString userName() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// One recorded call to the mail launcher: the program and its arguments, kept so tests can count
// the `--attach` flags and read the final mailto argument.
struct Launch {
    QString program;
    QStringList arguments;
};

// The order the draft's attachments and the launcher's attached paths must follow. The index
// lookups below depend on it: 0 is the utility log, 1 the install log, 2 the client log, 3 the job
// store, 4 the settings and 5 the spool jobs.
const QStringList kAttachmentOrder{"QuorUtilLog.zip",        "installLog.zip", "QuorLog.zip",
                                   "FileTrackingSqlite.zip", "QuorBin.zip",    "PSFile.zip"};

class SupportUtilityTest : public ::testing::Test {
protected:
    // The answerer returns adminAnswer only for the two authorization prompts and 0 for every
    // other alert. The launcher records the call and reports success, so no real mail program
    // starts.
    void SetUp() override {
        Bundle::setMainDeliverable(QStringLiteral("quor-duzidudi-utility"));
        Alerts::setRecorder([this](const Alert& alert) { alerts.append(alert); });
        Alerts::setAnswerer([this](const Alert& alert) {
            return alert.messageText == QStringLiteral("collect Logs?") ||
                           alert.messageText == QStringLiteral("Remove Quor from this computer?")
                       ? adminAnswer
                       : 0;
        });
        MailComposer::setLauncherForTesting(
            [this](const QString& program, const QStringList& arguments, QString*) {
                launches.append({program, arguments});
                return true;
            });
        // The work folder is made before the delegate is constructed.
        QDir().mkpath(Folders::utilityWorkFolder());
        // Members are destroyed in reverse order of declaration, so the delegate goes before the
        // window it points to, and the window before the environment.
        delegate = std::make_unique<AppDelegate>(&window);
    }
    // Clears every hook SetUp installed and sets the delete delay back to 15000, the script
    // timeout back to 0 and the resource folder back to empty, so a shortened value from one test
    // never reaches the next.
    void TearDown() override {
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
        MailComposer::setLauncherForTesting({});
        MailController::setDeleteDelayForTesting(15000);
        AppDelegate::setScriptTimeoutForTesting(0);
        Bundle::main().setResourceFolderForTesting({});
    }

    // Paths below the test's application-support folder, where the client keeps the user's data.
    QString userData(const QString& relative) const {
        return env.applicationSupport() + QLatin1Char('/') + relative;
    }
    // Paths below QUOR_ROOT, so a path such as "usr/bin/..." lands inside the temporary root
    // rather than the machine's /usr.
    QString system(const QString& relative) const {
        return env.quorRoot() + QLatin1Char('/') + relative;
    }
    // Writes the installed program and its two bundled files. The contents are arbitrary bytes:
    // the checks here only look at whether the files exist and what their permissions are.
    void installClient() {
        TestEnvironment::writeFile(system("usr/bin/quor-duzidudi"), "program");
        TestEnvironment::writeFile(system("usr/share/quor-duzidudi/quorPreference.plist"),
                                   "<plist/>");
        TestEnvironment::writeFile(system("usr/share/quor-duzidudi/config.properties"), "a=b");
    }
    // The name of the image the given indicator outlet currently shows, compared against
    // "ok_icon.png" or "cancel_icon.png".
    QString picture(const char* outlet) const {
        return NamedImage::nameOf(window.indicator(outlet));
    }
    QStringList alertTitles() const {
        QStringList titles;
        for (const Alert& alert : alerts) {
            titles.append(alert.messageText);
        }
        return titles;
    }
    // Zip files still in the utility's work folder. After a successful collection they have been
    // moved out, so the list is empty.
    QStringList workArchives() const {
        return QDir(Folders::utilityWorkFolder()).entryList({"*.zip"}, QDir::Files);
    }
    // The list of names an archive holds, and one entry's content.
    static QStringList zipEntries(const QString& zip) {
        // `unzip -Z1` prints one entry name per line, and SkipEmptyParts drops the empty piece
        // after the final newline. The `unzip` program must be on PATH, and waitForFinished uses
        // Qt's default 30-second limit.
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        unzip.waitForFinished();
        return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // `unzip -p` writes the entry's bytes unchanged to standard output, so binary content can be
    // compared exactly.
    static QByteArray zipEntry(const QString& zip, const QString& entry) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
        unzip.waitForFinished();
        return unzip.readAllStandardOutput();
    }
    // A bundle whose scripts are the given texts, for the scripts' failures.
    void useScripts(const QByteArray& sendLog, const QByteArray& remove) {
        // Points the bundle's resource lookups at this folder, so the delegate runs these scripts
        // in place of the bundled ones; TearDown clears the override.
        const QString folder = env.root() + QStringLiteral("/bundle");
        TestEnvironment::writeFile(folder + QStringLiteral("/SendLog.sh"), sendLog);
        TestEnvironment::writeFile(folder + QStringLiteral("/Remove.sh"), remove);
        Bundle::main().setResourceFolderForTesting(folder);
    }

    // Declared first so the private environment exists before the window and the delegate are
    // built.
    TestEnvironment env;
    UtilityWindow window;
    std::unique_ptr<AppDelegate> delegate;
    QList<Alert> alerts;
    QList<Launch> launches;
    // 0 lets the two authorization prompts go ahead; ARefusedPromptRunsNoScript sets 1 to refuse
    // both.
    int adminAnswer = 0;
};

TEST_F(SupportUtilityTest, ShowsWhichFilesArePresentAndLogsTheirPermissions) {
    TestEnvironment::writeFile(userData("QUOR/Quor.bin"), "bin");
    // Owner read and write plus group read is mode 0640, the value expected in the rows below.
    QFile::setPermissions(userData("QUOR/Quor.bin"), QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup);
    TestEnvironment::writeFile(userData("QUOR/Quor.log"), "log");
    installClient();
    QFile::setPermissions(system("usr/bin/quor-duzidudi"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::ExeOther);

    LogCapture log;
    delegate->applicationDidFinishLaunching();

    // Row order must match delegate->paths() index by index. A permissions value of -1 skips the
    // permission-log check for that row.
    const struct {
        const char* outlet;
        QString path;
        bool present;
        int permissions;
    } rows[] = {
        {"binFileIndicatorImageView", userData("QUOR/Quor.bin"), true, 0640},
        {"quorLogIndicatorImageView", userData("QUOR/Quor.log"), true, -1},
        {"databaseIndicatorImageView", userData("FileTracking.sqlite"), false, 0},
        {"applicationIndicatorImageView", system("usr/bin/quor-duzidudi"), true, 0755},
        {"installLogIndicatorImageView", system("var/log/dpkg.log"), false, 0},
    };
    // Exactly five paths, one per indicator row.
    ASSERT_EQ(delegate->paths().size(), 5);
    const QString text = log.text();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].outlet);
        EXPECT_EQ(delegate->paths().at(i), rows[i].path);
        EXPECT_EQ(picture(rows[i].outlet), rows[i].present ? "ok_icon.png" : "cancel_icon.png");
        EXPECT_TRUE(text.contains(
            QStringLiteral("AppDelegate:: checkFileStatus: file is %1present in this path - %2")
                .arg(rows[i].present ? "" : "not ", rows[i].path)));
        if (rows[i].permissions >= 0) {
            // The permissions are octal literals, but arg(int) prints decimal, so the log line
            // must read 416 for 0640 and 493 for 0755.
            EXPECT_TRUE(text.contains(
                QStringLiteral("AppDelegate:: checkFileStatus: Permission of the file - %1 is %2\n")
                    .arg(rows[i].path)
                    .arg(rows[i].permissions)));
        }
    }
    EXPECT_EQ(window.label("version_Label")->text(), QStringLiteral("V 1.0.0"));
    EXPECT_TRUE(text.contains(QStringLiteral("App version is V 1.0.0")));
    // The pictures come from the utility's own bundle.
    EXPECT_FALSE(NamedImage::path(QStringLiteral("ok_icon.png")).isEmpty());
    EXPECT_FALSE(NamedImage::path(QStringLiteral("cancel_icon.png")).isEmpty());
}

// The label reads Silent when the system-wide file exists, whatever the bundled file is, and
// Manual otherwise. The picture is the ok icon when either file exists and the cancel icon only
// when neither does.
TEST_F(SupportUtilityTest, InstallationTypeFollowsTheSystemWideAndTheBundledPreferenceFiles) {
    const struct {
        bool systemWide;
        bool bundled;
        const char* label;
        const char* picture;
    } cases[] = {
        {true, false, "Silent Installation", "ok_icon.png"},
        {true, true, "Silent Installation", "ok_icon.png"},
        {false, true, "Manual Installation", "ok_icon.png"},
        {false, false, "Manual Installation", "cancel_icon.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + std::string(c.bundled ? " bundled" : ""));
        // Both files are removed first so the previous case's files do not carry into this one.
        QFile::remove(system("etc/quor/com.quor.preference.plist"));
        QFile::remove(system("usr/share/quor-duzidudi/quorPreference.plist"));
        if (c.systemWide) {
            TestEnvironment::writeFile(system("etc/quor/com.quor.preference.plist"), "<plist/>");
        }
        if (c.bundled) {
            TestEnvironment::writeFile(system("usr/share/quor-duzidudi/quorPreference.plist"),
                                       "<plist/>");
        }
        delegate->checkPlistFile();
        // The kind, and what it means.
        const QString shown = window.label("installationTypeLabel")->text();
        // The label holds the kind, then ": ", then an explanation containing one of the two
        // phrases checked next.
        EXPECT_TRUE(shown.startsWith(QString::fromLatin1(c.label) + QStringLiteral(": ")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("chooses the school")) ||
                    shown.contains(QStringLiteral("chose the school")))
            << shown.toStdString();
        EXPECT_EQ(picture("plistFileIndicatorImageView"), QString::fromLatin1(c.picture));
    }
}

// Without a mail program there is no mail client to open: the user is told where the draft
// is, and its folder opens.
TEST_F(SupportUtilityTest, WithoutAMailProgramSendLogsSaysWhereTheDraftIs) {
    TestEnvironment::writeFile(userData("QUOR/Quor.log"), "2026-12-13 client log line\n");
    // A short delete delay so the staging cleanup happens within the test.
    MailController::setDeleteDelayForTesting(200);
    // The launcher fails and reports its reason through the error pointer, which leads the
    // delegate to the "saved as a draft" alert.
    MailComposer::setLauncherForTesting([](const QString&, const QStringList&, QString* error) {
        *error = QStringLiteral("No mail program is set up on this computer.");
        return false;
    });
    QList<QUrl> opened;
    UrlOpener::setOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    delegate->collectLogFiles();
    // The opener is reset straight after the call so the recording lambda, which captures the
    // local list by reference, does not outlive it.
    UrlOpener::setOpener({});

    EXPECT_EQ(alertTitles(),
              (QStringList{"collect Logs?", "The support mail is saved as a draft"}));
    ASSERT_FALSE(delegate->lastDraftPath().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(delegate->lastDraftPath()));
    EXPECT_TRUE(alerts.last().informativeText.contains(delegate->lastDraftPath()));
    ASSERT_EQ(opened.size(), 1);
    // What opens is the folder holding the draft, not the draft file itself.
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QFileInfo(delegate->lastDraftPath()).absolutePath()));
}

TEST_F(SupportUtilityTest, CollectedLogsReachTheSupportMailAsSixArchives) {
    const QByteArray clientLog = "2026-12-13 client log line\n";
    TestEnvironment::writeFile(userData("QUOR/Quor.log"), clientLog);
    // The archived settings, with a provisioning password copied in.
    const QVariantMap archivedSettings{
        {"$archiver", "QuorKeyedArchiver"},
        {"$version", 1},
        {"$top", QVariantMap{{"root", QVariantMap{{"pcTypeSession", "STUDENT"},
                                                  {"PasswordVal", "Provisioned-Pw-77"}}}}}};
    // The QUOR folder is made before the binary property list is written into it.
    QDir().mkpath(userData("QUOR"));
    ASSERT_TRUE(PropertyList::writeFile(userData("QUOR/Quor.bin"), archivedSettings,
                                        PropertyList::Format::Binary));
    // A job store: the script archives a copy of it.
    QProcess store;
    // Uses the sqlite3 command-line tool to create a real database with one table; the tool must
    // be on PATH, and the test allows it 10 seconds.
    store.start(
        QStringLiteral("sqlite3"),
        {userData("FileTracking.sqlite"), QStringLiteral("CREATE TABLE FileDetail (uuid TEXT);")});
    ASSERT_TRUE(store.waitForFinished(10000));
    ASSERT_EQ(store.exitCode(), 0) << store.readAllStandardError().toStdString();
    TestEnvironment::writeFile(Folders::utilityLogFile(), "utility log line\n");
    TestEnvironment::writeFile(system("var/log/dpkg.log"), "install quor-duzidudi\n");
    // The spool folder depends on the login name, so a job is placed where the script looks for
    // this user.
    TestEnvironment::writeFile(Folders::spoolFolder(userName()) + "/job.ps", "%!PS");
    MailController::setDeleteDelayForTesting(200);

    LogCapture log;
    delegate->collectLogFiles();

    // The expected text holds a backslash followed by n (escaped in the source), not a newline
    // character.
    EXPECT_TRUE(log.text().contains(QStringLiteral("Log of the SendLog script:\\n")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Send log script completed")));
    EXPECT_EQ(alertTitles(), (QStringList{"collect Logs?", "Open Mail"}));
    EXPECT_EQ(alerts.last().informativeText,
              QStringLiteral("Open the mail client to send the email"));
    // Staged, then gone from the work folder.
    EXPECT_TRUE(workArchives().isEmpty());
    // All six archives have moved from the work folder to the staging folder.
    EXPECT_EQ(QDir(Folders::utilityStagingFolder()).entryList(QDir::Files).size(), 6);

    const MailDraft draft = MailDraft::readFile(delegate->lastDraftPath());
    ASSERT_TRUE(draft.valid) << delegate->lastDraftPath().toStdString();
    EXPECT_EQ(draft.headers.value("to"), "support@quor.example");
    EXPECT_EQ(draft.headers.value("subject"), "Quor Print App configuration information and logs");
    EXPECT_FALSE(draft.headers.contains("from"));
    EXPECT_EQ(draft.text,
              QStringLiteral("Team,\n    Please check the attachment to resolve my issue "));
    // Each attachment must begin with the four bytes checked here, and the names must come in
    // kAttachmentOrder.
    QStringList names;
    for (const auto& attachment : draft.attachments) {
        names.append(attachment.fileName);
        EXPECT_TRUE(attachment.data.startsWith("PK\x03\x04")) << attachment.fileName.toStdString();
    }
    EXPECT_EQ(names, kAttachmentOrder);

    // The archives hold the real files.
    const QString unpacked = env.root() + QStringLiteral("/unpacked");
    QDir().mkpath(unpacked);
    // Writes attachment `index` to disk under its own name so `unzip` can read it. The indexes
    // follow kAttachmentOrder, so archive(2) is QuorLog.zip and archive(4) is QuorBin.zip.
    const auto archive = [&](int index) {
        const QString path = unpacked + QLatin1Char('/') + names.value(index);
        TestEnvironment::writeFile(path, draft.attachments.value(index).data);
        return path;
    };
    EXPECT_EQ(zipEntry(archive(2), "Quor.log"), clientLog);
    EXPECT_EQ(zipEntry(archive(1), "dpkg.log"), QByteArray("install quor-duzidudi\n"));
    // Only the start is checked, because more lines may follow the one written here.
    EXPECT_TRUE(zipEntry(archive(0), "QuorUtil.log").startsWith("utility log line\n"));
    EXPECT_EQ(zipEntries(archive(3)), QStringList{"FileTracking.sqlite"});
    EXPECT_EQ(zipEntries(archive(5)), QStringList{"job.ps"});
    // The archived settings without the password.
    const QByteArray mailedSettings = zipEntry(archive(4), "Quor.bin");
    EXPECT_FALSE(mailedSettings.contains("Provisioned-Pw-77"));
    const QVariantMap mailedRoot =
        PropertyList::fromData(mailedSettings).toMap().value("$top").toMap().value("root").toMap();
    EXPECT_EQ(mailedRoot, (QVariantMap{{"pcTypeSession", "STUDENT"}}));

    ASSERT_EQ(launches.size(), 1);
    // The mailto target is the last argument, and each of the six archives is passed after its own
    // `--attach`.
    EXPECT_EQ(launches[0].arguments.last(), QStringLiteral("mailto:support@quor.example"));
    EXPECT_EQ(launches[0].arguments.count(QStringLiteral("--attach")), 6);

    // The staging folder goes after the delay; the draft stays.
    QDeadlineTimer deadline(10000);
    while (QFileInfo::exists(Folders::utilityStagingFolder()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    EXPECT_FALSE(QFileInfo::exists(Folders::utilityStagingFolder()));
    EXPECT_TRUE(QFileInfo::exists(delegate->lastDraftPath()));
    // What the mail program was handed lives with the draft, for a mail sent much later.
    const QStringList attached = MailDraft::attachedPaths(launches[0].arguments);
    ASSERT_EQ(attached.size(), 6);
    for (int i = 0; i < attached.size(); ++i) {
        SCOPED_TRACE(attached[i].toStdString());
        // Dropping the draft path's last four characters gives the folder that holds the attached
        // copies; they must survive the staging cleanup.
        EXPECT_EQ(QFileInfo(attached[i]).absolutePath(), delegate->lastDraftPath().chopped(4));
        EXPECT_EQ(QFileInfo(attached[i]).fileName(), kAttachmentOrder[i]);
        EXPECT_EQ(TestEnvironment::readFile(attached[i]), draft.attachments.value(i).data);
        EXPECT_TRUE(MailDraft::ownerOnly(attached[i]));
    }
    EXPECT_TRUE(MailDraft::ownerOnly(delegate->lastDraftPath().chopped(4)));
}

TEST_F(SupportUtilityTest, ArchivesAreTheUsersAloneAndWaitingJobsCarryNoSecrets) {
    // Keeps the permission, setuid, setgid and sticky bits (07777). On a failed stat it returns
    // 010000, which no masked mode can equal, so a missing path fails the comparison.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                       : 010000u;
    };
    // A job as the filter wrote it into the spool folder: an account password and a PIN in
    // its header, then the document (bytes a text tool must leave alone).
    const QByteArray document =
        QByteArray("%!PS-Adobe-3.0\n(PASSWORD=\"kept\") show\n") + QByteArray("\x01\xff\0\n", 4);
    const QByteArray job = QByteArray("\x1b%-12345X@PJL JOB\n") +
                           "@PJL ZEPACCESSCONTROL ACCOUNT=\"8f9a\" PASSWORD=\"Sesame-42\" TYPE=2\n"
                           "\x1b%-12345X@PJL ZEPSECURE PASSWORD=4321\n"
                           "@PJL ENTER LANGUAGE=POSTSCRIPT\n" +
                           document;
    TestEnvironment::writeFile(Folders::spoolFolder(userName()) + "/job42.ps", job);
    TestEnvironment::writeFile(userData("QUOR/Quor.log"), "log line\n");
    MailController::setDeleteDelayForTesting(60000);

    // The script on its own, under the usual umask: its folder and archives are private.
    const mode_t saved = ::umask(022);
    QProcess script;
    // Runs the bundled SendLog script directly with /bin/sh, bypassing the delegate and its
    // prompt, and allows it 60 seconds.
    script.start(QStringLiteral("/bin/sh"),
                 {Bundle::main().pathForResource(QStringLiteral("SendLog"), QStringLiteral("sh"))});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    EXPECT_EQ(mode(Folders::utilityWorkFolder()), 0700u);
    ASSERT_EQ(workArchives().size(), 6);
    for (const QString& name : workArchives()) {
        EXPECT_EQ(mode(Folders::utilityWorkFolder() + QLatin1Char('/') + name), 0600u)
            << name.toStdString();
    }
    const QByteArray masked =
        zipEntry(Folders::utilityWorkFolder() + QStringLiteral("/PSFile.zip"), "job42.ps");
    // Only the two password values become four asterisks, quotes kept where they were. Every other
    // byte, including the binary document, is unchanged.
    EXPECT_EQ(masked, QByteArray("\x1b%-12345X@PJL JOB\n") +
                          "@PJL ZEPACCESSCONTROL ACCOUNT=\"8f9a\" PASSWORD=\"****\" TYPE=2\n"
                          "\x1b%-12345X@PJL ZEPSECURE PASSWORD=****\n"
                          "@PJL ENTER LANGUAGE=POSTSCRIPT\n" +
                          document);
    // The job itself is left as it was.
    EXPECT_EQ(TestEnvironment::readFile(Folders::spoolFolder(userName()) + "/job42.ps"), job);

    // Staged for the mail: the same modes.
    delegate->collectLogFiles();
    ::umask(saved);
    // collectLogFiles also ran under umask 022, so the staged copies must keep the private modes
    // too.
    const QString staging = Folders::utilityStagingFolder();
    EXPECT_EQ(mode(staging), 0700u);
    const QStringList staged = QDir(staging).entryList(QDir::Files);
    EXPECT_EQ(staged.size(), 6);
    for (const QString& name : staged) {
        EXPECT_EQ(mode(staging + QLatin1Char('/') + name), 0600u) << name.toStdString();
    }
    const MailDraft draft = MailDraft::readFile(delegate->lastDraftPath());
    ASSERT_EQ(draft.attachments.size(), 6);
    // The last attachment is PSFile.zip, and it must carry the job.
    EXPECT_FALSE(draft.attachments.last().data.isEmpty());
    const QByteArray mailed = zipEntry(staging + QStringLiteral("/PSFile.zip"), "job42.ps");
    EXPECT_FALSE(mailed.contains("Sesame-42"));
    EXPECT_FALSE(mailed.contains("4321"));
}

// No user files are written here. Each missing source becomes a text note inside its archive, for
// example QuorLog.zip holds only QuorLog.zip.txt.
TEST_F(SupportUtilityTest, MissingFilesAreCollectedAsNotesAndASecondRequestKeepsWhatIsStaged) {
    MailController::setDeleteDelayForTesting(60000);
    delegate->collectLogFiles();
    const MailDraft first = MailDraft::readFile(delegate->lastDraftPath());
    ASSERT_EQ(first.attachments.size(), 6);
    const QString staged = Folders::utilityStagingFolder() + QStringLiteral("/QuorLog.zip");
    EXPECT_EQ(zipEntries(staged), QStringList{"QuorLog.zip.txt"});
    EXPECT_TRUE(zipEntry(staged, "QuorLog.zip.txt").contains("Quor.log was not found"));

    // Within the delay the staged archives are not copied again.
    TestEnvironment::writeFile(staged, "kept");
    TestEnvironment::writeFile(userData("QUOR/Quor.log"), "new log");
    delegate->collectLogFiles();
    EXPECT_EQ(TestEnvironment::readFile(staged), QByteArray("kept"));
    // The script's new archives are still cleared from the work folder even though staging is
    // skipped.
    EXPECT_TRUE(workArchives().isEmpty());
    const MailDraft second = MailDraft::readFile(delegate->lastDraftPath());
    ASSERT_EQ(second.attachments.size(), 6);
    EXPECT_EQ(second.attachments[2].data, QByteArray("kept"));
}

TEST_F(SupportUtilityTest, RemovalTakesTheInstalledClientAwayAndShowsIt) {
    installClient();
    TestEnvironment::writeFile(system("etc/quor/com.quor.preference.plist"), "<plist/>");
    // An autostart entry in the private HOME, which the removal must delete.
    TestEnvironment::writeFile(env.home() + "/.config/autostart/quor-duzidudi.desktop",
                               "[Desktop Entry]");
    TestEnvironment::writeFile(userData("QUOR/Quor.log"), "log");
    // Runs the launch check first so the window starts in the installed state that the removal
    // must change.
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(picture("applicationIndicatorImageView"), QStringLiteral("ok_icon.png"));
    ASSERT_TRUE(window.label("installationTypeLabel")->text().startsWith("Silent Installation:"));

    LogCapture log;
    delegate->removeOldAppAction();

    EXPECT_TRUE(log.text().contains(QStringLiteral("Log of the Remove script:\\n")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Remove script completed")));
    // The user is told the removal happened, not only shown changed marks.
    EXPECT_EQ(alertTitles(), (QStringList{"Remove Quor from this computer?", "Quor was removed"}));
    // The user's own data stays for the support mail, and the user is told where it is.
    for (const QString& kept :
         {Folders::clientFolder(), Folders::jobStoreFile(), UserDefaults::fileName()}) {
        EXPECT_TRUE(alerts.last().informativeText.contains(kept))
            << alerts.last().informativeText.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(system("usr/bin/quor-duzidudi")));
    EXPECT_FALSE(QFileInfo::exists(system("usr/share/quor-duzidudi")));
    EXPECT_FALSE(QFileInfo::exists(system("etc/quor")));
    EXPECT_FALSE(QFileInfo::exists(env.home() + "/.config/autostart/quor-duzidudi.desktop"));
    EXPECT_TRUE(QFileInfo::exists(userData("QUOR/Quor.log")));
    // The window shows the state after the removal.
    EXPECT_EQ(picture("applicationIndicatorImageView"), QStringLiteral("cancel_icon.png"));
    EXPECT_EQ(picture("plistFileIndicatorImageView"), QStringLiteral("cancel_icon.png"));
    EXPECT_TRUE(window.label("installationTypeLabel")->text().startsWith("Manual Installation:"));
}

TEST_F(SupportUtilityTest, ARefusedPromptRunsNoScript) {
    installClient();
    // Refuses both prompts. Each refusal logs "Authorization failed", and no script runs, so no
    // "script:" line appears in the log.
    adminAnswer = 1;
    LogCapture log;
    delegate->collectLogFiles();
    delegate->authToRemove();

    EXPECT_EQ(log.text().count(QStringLiteral("Authorization failed")), 2);
    EXPECT_FALSE(log.text().contains(QStringLiteral("script:")));
    EXPECT_EQ(alertTitles(), (QStringList{"collect Logs?", "Remove Quor from this computer?"}));
    EXPECT_TRUE(workArchives().isEmpty());
    EXPECT_TRUE(launches.isEmpty());
    EXPECT_TRUE(delegate->lastDraftPath().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(system("usr/bin/quor-duzidudi")));
}

TEST_F(SupportUtilityTest, WithoutTheCompletionLineNothingMoreHappens) {
    installClient();
    delegate->applicationDidFinishLaunching();
    const struct {
        const char* name;
        QByteArray script;
    } cases[] = {
        {"silent failure", "echo 'zip: error'\nexit 1\n"},
        {"never ends", "echo started\nexec sleep 30\n"},
    };
    // A short script timeout, so the "never ends" case, whose script sleeps 30 seconds, is cut off
    // rather than waited out.
    AppDelegate::setScriptTimeoutForTesting(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts are cleared for each case; `launches` is not, since neither case should add to
        // it.
        alerts.clear();
        // The removal script "removes" the program but never says it completed.
        useScripts(c.script, "rm -f \"$QUOR_ROOT/usr/bin/quor-duzidudi\"\n" + c.script);
        LogCapture log;
        delegate->collectLogFiles();
        delegate->authToRemove();
        // The removal that did not finish says so.
        EXPECT_EQ(alertTitles(), (QStringList{"collect Logs?", "Remove Quor from this computer?",
                                              "Quor could not be removed"}));
        EXPECT_TRUE(launches.isEmpty());
        EXPECT_TRUE(delegate->lastDraftPath().isEmpty());
        // No reload: the window still shows the program that is gone.
        EXPECT_EQ(picture("applicationIndicatorImageView"), QStringLiteral("ok_icon.png"));
        EXPECT_TRUE(log.text().contains(QStringLiteral("Log of the SendLog script:\\n")));
    }
}

// The fake script writes only two archives into QUORUtility under the XDG data folder, so each of
// the four missing archives raises one "Error" alert. The draft still goes out with the two that
// exist, in order.
TEST_F(SupportUtilityTest, ArchivesTheScriptDidNotLeaveAreReportedAndLeftOut) {
    // Only two of the six archives are made.
    useScripts("d=\"${XDG_DATA_HOME:-$HOME/.local/share}/QUORUtility\"\n"
               "echo a > \"$d/QuorLog.zip\"\necho b > \"$d/PSFile.zip\"\n"
               "echo 'Send log script completed'\n",
               "exit 0\n");
    delegate->collectLogFiles();

    const QStringList titles = alertTitles();
    EXPECT_EQ(titles.count(QStringLiteral("Error")), 4);
    EXPECT_EQ(titles.first(), QStringLiteral("collect Logs?"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Open Mail")));
    const MailDraft draft = MailDraft::readFile(delegate->lastDraftPath());
    ASSERT_TRUE(draft.valid);
    EXPECT_EQ(draft.headers.value("to"), "support@quor.example");
    ASSERT_EQ(draft.attachments.size(), 2);
    EXPECT_EQ(draft.attachments[0].fileName, QStringLiteral("QuorLog.zip"));
    EXPECT_EQ(draft.attachments[1].fileName, QStringLiteral("PSFile.zip"));
}

} // namespace

namespace {

// The real program, offscreen, in the test's own HOME and root.
class UtilityProgram : public ::testing::Test {
protected:
    // Kills the program if a test left it running, then waits so no process outlives the fixture.
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }
    // Starts it and waits until the launch has been logged (in the log file or, when that
    // could not be made, on standard error).
    bool launch(const std::function<QByteArray()>& logText) {
        // Polls `logText` for up to 20 seconds. Each pass waits up to 50 ms for output and appends
        // standard error to `standardError`, which the second test's lambda reads. Returns false
        // when the deadline passes.
        program.start(TestEnvironment::binaryFolder() + QStringLiteral("/quor-duzidudi-utility"),
                      {});
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (logText().contains("AppDelegate:: applicationDidFinishLaunching: ends")) {
                return true;
            }
            program.waitForReadyRead(50);
            standardError += program.readAllStandardError();
        }
        return false;
    }

    TestEnvironment env;
    QProcess program;
    QByteArray standardError;
};

TEST_F(UtilityProgram, LogsIntoItsOwnWorkFolderReadableByTheUserAlone) {
    ASSERT_TRUE(launch([] { return TestEnvironment::readFile(Folders::utilityLogFile()); }));
    const QFileInfo log(Folders::utilityLogFile());
    // The log file must be readable and writable by its owner and unreadable by group and others.
    EXPECT_TRUE(log.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_TRUE(TestEnvironment::readFile(log.filePath())
                    .contains("AppDelegate:: checkFileStatus: file is not present in this path - " +
                              Folders::installedClientProgram().toUtf8()));
}

TEST_F(UtilityProgram, AWorkFolderThatCannotBeMadeIsLoggedAndTheUtilityGoesOn) {
    // A plain file where the work folder belongs makes creating the folder fail, so the error can
    // only appear on standard error.
    TestEnvironment::writeFile(Folders::utilityWorkFolder(), "a file in the way");
    ASSERT_TRUE(launch([this] { return standardError; }));
    EXPECT_TRUE(standardError.contains("Error: Create QUOR folder failed " +
                                       Folders::utilityWorkFolder().toUtf8()));
}

} // namespace
