#include "UploadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/MySFtpProgress.h"
#include "client/pipeline/upload/UploadSettings.h"
#include "client/service/AnalyticsHit.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <QRegularExpression>

void UploadFixture::SetUp() {
    QString why;
    // Checked before any reset or start, so a skipped test changes nothing in the client.
    if (needsSshd() && !SshdFixture::canRun(&why)) {
        GTEST_SKIP() << why.toStdString();
    }
    resetClientState();
    // A quit or restart an earlier test ran (a guest print's end, the web sign-on's restart)
    // closed the pipeline to new work, as it does at the end of a real run.
    PipelineExecutor::shared().acceptWorkAgainForTesting();
    if (needsSshd()) {
        ASSERT_TRUE(sshd.start(&why)) << why.toStdString();
    }
    ASSERT_TRUE(standIn.start(&why)) << why.toStdString();
    standIn.configureClient();
    ASSERT_TRUE(collector.isRunning()) << collector.error().toStdString();
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector.address());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPrivateKeyFileKey),
                           sshd.clientKeyFile());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kKnownHostsFileKey),
                           sshd.knownHostsFile());
    // Without an sshd the port is 22; such tests only exercise the registrations and never
    // connect.
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey),
                           needsSshd() ? sshd.port() : 22);
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kUserNameKey), sshd.userName());
    GeneralModel model;
    ASSERT_TRUE(
        model.writeDatainPlist(model.getPlistfilepath(),
                               {{QStringLiteral("pcTypeSession"), QStringLiteral("STUDENT")},
                                {QStringLiteral("schoolCodeSession"), QStringLiteral("SCH01")}}));
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    setRetries(QStringLiteral("3"));
    BundleConfig::shared().alwaysDeleteFiles.set(QStringLiteral("false"));

    recorders_.install();
    // Retry pauses return at once and are only recorded, so a run of tries is checked as e.g.
    // {2000, 4000, 8000, 16000} without waiting 30 s.
    Clock::setSleeperForTesting([this](int milliseconds) { sleeps << milliseconds; });
    // Every alert gets answer 1 unless a test installs its own answerer.
    Alerts::setAnswerer([](const Alert&) { return 1; });
    MySFtpProgress::setObserverForTesting([this](int percent) {
        // The row is read at the moment of the report, so each pair shows whether the stored
        // percentage lags the reported one; with no row the stored value is empty.
        const auto row = jobRow();
        progress.append({percent, row ? row->file_status_percentage : QString()});
        // The test hook runs after the report is recorded, so a hook that kills sessions or
        // requests a cancel still leaves that percentage in `progress`.
        if (onPercent) {
            onPercent(percent);
        }
    });
}

void UploadFixture::TearDown() {
    // The hooks capture this fixture, so they are cleared before the state reset and before the
    // fixture is destroyed.
    MySFtpProgress::setObserverForTesting({});
    recorders_.remove();
    Clock::setSleeperForTesting({});
    Alerts::setAnswerer({});
    resetClientState();
}

void UploadFixture::setRetries(const QString& maxTries) {
    BundleConfig::shared().maxTriesForUploading.set(maxTries);
    // The shipped delay: the Clock records it, no test waits for it.
    BundleConfig::shared().timeDelayForRetriesInSec.set(QStringLiteral("1"));
}

QString UploadFixture::startJob(const QString& fileName, const QByteArray& content, qint64 fileId,
                                const QString& pSIPs) {
    spoolPath = env.root() + QStringLiteral("/spool/") + fileName;
    EXPECT_TRUE(TestEnvironment::writeFile(spoolPath, content));
    DatabaseController store;
    // Registering the file sets CurrentJob's current uuid, which is read back next as this job's
    // key.
    store.addNewFileDetails(spoolPath);
    uuid = CurrentJob::shared().currentUuid.get();
    store.updateStatusIn(uuid, QStringLiteral("Y"));
    // Registration reads the bundle configuration; the test's own values go back on top.
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    setRetries(QStringLiteral("3"));
    BundleConfig::shared().alwaysDeleteFiles.set(QStringLiteral("false"));

    AuthReply& reply = AuthReply::shared();
    reply.fileId.store(fileId);
    reply.releaseCode.set(QStringLiteral("RC1234"));
    reply.pSIPs.set(pSIPs);
    reply.pSSelectionLogic.set(QStringLiteral("FIRST"));
    reply.updateAvailable.set(QStringLiteral("false"));
    // This ties the fixture's file id and document name to the row before the job settings below
    // are filled.
    store.updateFileId(fileId, uuid, QStringLiteral("Field Trip"), spoolPath);
    ViewNavigation().transformIPs(pSIPs);
    CurrentJob::shared().currentFilePath.set(spoolPath);
    JobSettings& settings = JobSettings::shared();
    settings.docName.set(QStringLiteral("Field Trip"));
    settings.totalPages.set(QStringLiteral("2"));
    settings.numCopies.set(QStringLiteral("1"));
    settings.quantity.set(QStringLiteral("1"));
    settings.cMode.set(QStringLiteral("BlackAndWhite"));
    settings.duplexMode.set(QStringLiteral("Duplex"));
    settings.duplexType.set(QStringLiteral("DuplexNoTumble"));
    settings.driverName.set(QStringLiteral("ZEPPS3"));
    settings.defPageSize.set(QStringLiteral("Letter"));
    return spoolPath;
}

std::optional<FileDetail> UploadFixture::jobRow() const {
    return ClientRecorders::jobRow(uuid);
}

QStringList UploadFixture::trackingWords() const {
    return ClientRecorders::trackingWords(uuid);
}

QStringList UploadFixture::notifications() {
    return recorders_.notifications();
}

QStringList UploadFixture::alertTexts() {
    return recorders_.alertTexts();
}

QStringList UploadFixture::analytics(const QString& type, int atLeast) {
    return ClientRecorders::analytics(collector, type, atLeast);
}

QString UploadFixture::field(const QJsonObject& request, const QString& name) {
    return ClientRecorders::field(request, name);
}

QString UploadFixture::uploaded(const QString& name) const {
    // For "4242.prn.zip" this gives the sshd's upload area followed by "/4242.prn.zip".
    return sshd.uploadArea() + QLatin1Char('/') + name;
}

// The notices that "Field Trip" was not sent and waits for the student's Retry.
int retryNotices(const QStringList& told) {
    // Compiled once and anchored at both ends, so a line matches only as a whole notice, whatever
    // reason stands between the colon and "Retry".
    static const QRegularExpression notice(
        QStringLiteral("^Print job not sent\\|\u201cField Trip\u201d was not sent: .+\\. Retry "
                       "it from the Quor menu to print it\\.$"));
    int found = 0;
    for (const QString& line : told) {
        // Each matching line counts once, so two identical notices give 2.
        found += notice.match(line).hasMatch() ? 1 : 0;
    }
    return found;
}
