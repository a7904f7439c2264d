/*
 * Fixture shared by the authorisation tests. SetUp resets the client's shared state, starts
 * standIn and the analytics collector, writes student preferences, swaps uploads, sleeps and
 * alerts for recording versions, and subscribes to the posted notifications the tests inspect;
 * TearDown undoes these and resets the state again. The helpers register jobs, set retry settings
 * and forward lookups to ClientRecorders. The fields written by callbacks are guarded by mutexes
 * because the pipeline can call them from its own threads.
 */
#include "AuthFixture.h"

#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/service/AnalyticsHit.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "peers/e2e/ClientPeers.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

// Records each call as path#counter, for example a.pdf#2, and answers compressSucceeds, so a test
// can make compression fail.
bool RecordingUploadStep::compressFile(const QString& filePath, int counter) {
    std::lock_guard lock(mutex);
    compressed << QStringLiteral("%1#%2").arg(filePath).arg(counter);
    return compressSucceeds;
}

// Counts the upload and always reports success.
bool RecordingUploadStep::sftpUploadFile() {
    std::lock_guard lock(mutex);
    ++uploads;
    return true;
}

void AuthFixture::SetUp() {
    // Reset first so state left by an earlier test cannot leak in; TearDown repeats it.
    resetClientState();
    AuthHandOffs::shared().reset();
    QString error;
    ASSERT_TRUE(standIn.start(&error)) << error.toStdString();
    standIn.configureClient();
    ASSERT_TRUE(collector.isRunning()) << collector.error().toStdString();
    // Analytics hits go to the local collector, where analytics reads them back.
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector.address());
    writePreferences();
    setRetries(QStringLiteral("3"));

    // The factory hands out the same upload object each time, so its record covers every upload
    // step the pipeline creates.
    UploadStep::setFactory([step = upload] { return step; });
    // Login pauses are recorded in sleeps instead of waited out.
    LoginController::setSleeper([this](int seconds) { sleeps << seconds; });
    // The registrations' retry pauses pass no real time either.
    Clock::setSleeperForTesting([](int) {});
    recorders_.install();
    // Every alert is answered with its first button and no box is shown.
    Alerts::setAnswerer([](const Alert&) { return 0; });
    // Notes the hide-views flag as it stands when enableViews is posted.
    observers_.emplace_back(QStringLiteral("enableViews"),
                            [this](const QString&, const QVariantMap&) {
                                std::lock_guard lock(mutex_);
                                viewCommands << SessionFlags::shared().insatnceToHideViews.get();
                            });
    for (const char* name :
         {"uploadNotify", "updateMenuIcon", "loginToFirstIntro", "loginasLabUser"}) {
        observers_.emplace_back(QString::fromLatin1(name),
                                [this](const QString& n, const QVariantMap&) {
                                    std::lock_guard lock(mutex_);
                                    posted << n;
                                });
    }
}

void AuthFixture::TearDown() {
    // Observers go first, so nothing is recorded while the rest is undone.
    observers_.clear();
    UploadStep::setFactory({});
    LoginController::setSleeper({});
    Clock::setSleeperForTesting({});
    // Puts the compression retry delay back to 1000 ms, since tests may shorten it.
    LoginUtil::setCompressionRetryDelayMs(1000);
    LoginController::setNetworkCheck({});
    recorders_.remove();
    Alerts::setAnswerer({});
    AuthHandOffs::shared().reset();
    resetClientState();
}

void AuthFixture::writePreferences(const QVariantMap& extra) {
    QVariantMap plist = ClientPeers::studentPreferences();
    // Extra keys replace the student preference of the same name or are added.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        plist.insert(it.key(), it.value());
    }
    GeneralModel model;
    ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(), plist));
}

void AuthFixture::storeSignedInUser(const QString& userName, const QString& password) {
    UserDefaults::setValue(QStringLiteral("usernameSession"), userName);
    StoredPassword::store(password);
}

// Writes the job file under spool, registers it in the store and marks it taken with status Y,
// answering the current job's uuid.
QString AuthFixture::registerJob(const QString& fileName, const QByteArray& content) {
    const QString path = env.root() + "/spool/" + fileName;
    EXPECT_TRUE(TestEnvironment::writeFile(path, content));
    DatabaseController store;
    store.addNewFileDetails(path);
    // Taken by the pipeline, as the poll takes a signed-in user's job.
    store.updateStatusIn(CurrentJob::shared().currentUuid.get(), QStringLiteral("Y"));
    CurrentJob::shared().currentFilePath.set(path);
    // Registration reads the bundle configuration, whose environment and tries are not ours.
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    // Puts the tries back to three, overriding any earlier setRetries in the test.
    setRetries(QStringLiteral("3"));
    return CurrentJob::shared().currentUuid.get();
}

void AuthFixture::setRetries(const QString& maxTries, const QString& delaySeconds) {
    // Each call also sets the environment to PROD, so retry settings always come with it.
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    BundleConfig::shared().maxTriesForUploading.set(maxTries);
    BundleConfig::shared().timeDelayForRetriesInSec.set(delaySeconds);
}

std::optional<FileDetail> AuthFixture::jobRow(const QString& uuid) const {
    return ClientRecorders::jobRow(uuid);
}

QStringList AuthFixture::trackingWords(const QString& uuid) const {
    return ClientRecorders::trackingWords(uuid);
}

QStringList AuthFixture::notifications() {
    return recorders_.notifications();
}

QStringList AuthFixture::alertTexts() {
    return recorders_.alertTexts();
}

QString AuthFixture::field(const QJsonObject& request, const QString& name) {
    return ClientRecorders::field(request, name);
}

// Asks the collector for hits of the given type, passing atLeast on to ClientRecorders.
QStringList AuthFixture::analytics(const QString& type, int atLeast) {
    return ClientRecorders::analytics(collector, type, atLeast);
}
