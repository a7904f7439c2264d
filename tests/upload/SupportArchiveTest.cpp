#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/service/StoredPassword.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

// The support mail's archives, made by the script from what a real job left behind: the
// client's log of the job's requests and replies, and the job store with its owners and
// release codes. Nothing in them signs the student in or prints her jobs.
namespace {

const QString kPassword = QStringLiteral("Sesame-Open-42");

QStringList zipEntries(const QString& zip) {
    QProcess unzip;
    // -Z1 lists only the entry names, one per line.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    unzip.waitForFinished();
    return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QByteArray zipEntry(const QString& zip, const QString& entry) {
    QProcess unzip;
    // -p writes the entry's content to standard output.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

// Every value of the owners' columns but those that name the job and its account: the
// credential and session the store keeps for a job.
QStringList ownerSecrets(const QString& storeFile) {
    QStringList values;
    SQLite::Database db(QFile::encodeName(storeFile).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement columns(db, "SELECT name FROM pragma_table_info('JobOwner')");
    QStringList names;
    while (columns.executeStep()) {
        const QString name = QString::fromStdString(columns.getColumn(0).getString());
        if (!QStringList{"uuid", "kind", "user_name", "user_id", "update_dt"}.contains(name)) {
            names << name;
        }
    }
    for (const QString& name : names) {
        SQLite::Statement query(db, "SELECT \"" + name.toStdString() + "\" FROM JobOwner");
        while (query.executeStep()) {
            const QString value = QString::fromStdString(query.getColumn(0).getString());
            // Values under six characters are left out, since so short a value could turn up in an
            // archive by chance.
            if (value.size() >= 6) {
                values << value;
            }
        }
    }
    return values;
}

} // namespace

class SupportArchive : public WholeRoadFixture {};

TEST_F(SupportArchive, CarriesNoPasswordTokenOrReleaseCodeOfAJob) {
    LogCapture log;
    DatabaseController store;
    // Signs a user in and stores a password, so the session values exist for the script to find.
    store.insertUserDetailEntry(QStringLiteral("ann@school.edu"));
    const QString userId = store.getUserInfoDetails(QStringLiteral("ann@school.edu"));
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
    StoredPassword::store(kPassword);
    UserDefaults::setValue(QStringLiteral("userIdSession"), userId);
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                               {"fileId", 7001},
                                                               {"releaseCode", "RCX7001"},
                                                               {"pSIPs", "127.0.0.1"},
                                                               {"pSSelectionLogic", "FIRST"}});

    // A job sent all the way, and one stopped after its registration was sent.
    const QString sentPath = spoolJob(QStringLiteral("sent.ps"), 5);
    ViewNavigation navigation;
    navigation.startPrintJob();
    // Waits up to 120 s for the pipeline to finish the spooled job.
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    std::optional<FileDetail> sent;
    for (const FileDetail& row : allRows()) {
        if (row.file_path == sentPath) {
            sent = row;
        }
    }
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->file_status, "COMPLETED");
    const QString kept = storedJob(QStringLiteral("kept.ps"), QStringLiteral("Y"), userId);
    // The kept job's road carries release code 123456, as the last check confirms, which is why
    // that value is in the secret list.
    ASSERT_NO_FATAL_FAILURE(recordRoad(kept, JobRoadRecord::Step::RegistrationSent, 7002));
    ASSERT_FALSE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());

    // The stored session password is read back here, so whatever form the store keeps it in is
    // searched as well.
    QStringList secrets{kPassword, UserDefaults::string(QStringLiteral("passwordSession")),
                        QStringLiteral("RCX7001"), QStringLiteral("123456")};
    secrets << ownerSecrets(store.storeFile());
    secrets.removeDuplicates();
    // The captured log of this run is written where the script collects the client log.
    ASSERT_TRUE(TestEnvironment::writeFile(Folders::clientLogFile(), log.text().toUtf8()));

    // The archived settings as a provisioning left them: its account's password copied in.
    const QString provisioned = QStringLiteral("Provisioned-Pw-77");
    secrets << provisioned;
    GeneralModel settings;
    ASSERT_TRUE(
        settings.writeDatainPlist(settings.getPlistfilepath(), {{"pcTypeSession", "STUDENT"},
                                                                {"schoolCodeSession", "S1"},
                                                                {"UserNameVal", "ann"},
                                                                {"PasswordVal", provisioned}}));
    settings.refreshStoredPlist();
    // The password must really be in the stored settings before the script runs, so its absence
    // afterwards shows it was removed.
    ASSERT_TRUE(
        TestEnvironment::readFile(GeneralModel::storedPlistFile()).contains(provisioned.toUtf8()));

    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script finds its copy helper through QUOR_SUPPORT_COPY, pointed at the program of that
    // name beside this test's executable.
    environment.insert(QStringLiteral("QUOR_SUPPORT_COPY"),
                       QCoreApplication::applicationDirPath() +
                           QStringLiteral("/quor-support-copy"));
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("/bin/sh"),
                 {TestEnvironment::sourceFolder() +
                  QStringLiteral("/../support_utility/resources/SendLog.sh")});
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    const QString work = Folders::utilityWorkFolder();
    const QStringList archives = QDir(work).entryList({QStringLiteral("*.zip")}, QDir::Files);
    // The script must make exactly six archives.
    ASSERT_EQ(archives.size(), 6);
    QByteArray logged;
    QByteArray storeCopy;
    QByteArray settingsCopy;
    for (const QString& archive : archives) {
        const QString zip = work + QLatin1Char('/') + archive;
        for (const QString& entry : zipEntries(zip)) {
            SCOPED_TRACE((archive + QLatin1Char(':') + entry).toStdString());
            const QByteArray content = zipEntry(zip, entry);
            for (const QString& secret : secrets) {
                // Every secret is searched as UTF-8 bytes in every entry, binary ones included.
                EXPECT_FALSE(content.contains(secret.toUtf8())) << secret.toStdString();
            }
            // Three entries are kept for the checks of what must remain.
            if (entry == QLatin1String("Quor.log")) {
                logged = content;
            } else if (entry == QLatin1String("FileTracking.sqlite")) {
                storeCopy = content;
            } else if (entry == QLatin1String("Quor.bin")) {
                settingsCopy = content;
            }
        }
    }
    // What support needs stays: the log of the registration, the jobs and their owners.
    EXPECT_TRUE(logged.contains("finalizeFileUpload"));
    ASSERT_FALSE(storeCopy.isEmpty());
    QTemporaryDir unpacked;
    const QString copy = unpacked.path() + QStringLiteral("/FileTracking.sqlite");
    ASSERT_TRUE(TestEnvironment::writeFile(copy, storeCopy));
    SQLite::Database db(QFile::encodeName(copy).toStdString(), SQLite::OPEN_READONLY);
    // Both jobs and the one recorded road remain, and the signed-in user's owner row is still
    // there.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM FileDetail").getInt(), 2);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM JobRoad").getInt(), 1);
    EXPECT_EQ(
        db.execAndGet("SELECT COUNT(*) FROM JobOwner WHERE user_name = 'ann@school.edu'").getInt(),
        1);
    // The archived settings are there, but for the password.
    const QVariantMap archived = PropertyList::fromData(settingsCopy).toMap();
    // The settings are read back from the archived property list under $top and then root.
    const QVariantMap root =
        archived.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")).toMap();
    EXPECT_EQ(root.value(QStringLiteral("schoolCodeSession")), "S1");
    EXPECT_EQ(root.value(QStringLiteral("UserNameVal")), "ann");
    EXPECT_FALSE(root.contains(QStringLiteral("PasswordVal")));
    // The user's own store keeps them.
    EXPECT_EQ(DatabaseController().fetchJobRoad(kept)->releaseCode, "123456");
}
