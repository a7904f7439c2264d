#include "AuthFixture.h"

#include "client/core/AnalyticsHit.h"
#include "client/core/AuthHandOffs.h"
#include "client/core/DatabaseController.h"
#include "client/core/GeneralModel.h"
#include "client/core/LoginController.h"
#include "client/core/LoginUtil.h"
#include "client/core/StoredPassword.h"
#include "client/core/state/ClientState.h"
#include "platform/appkit/UserNotifier.h"
#include "platform/foundation/UserDefaults.h"

#include <QXmlStreamReader>

bool RecordingUploadStep::compressFile(const QString& filePath, int counter) {
    std::lock_guard lock(mutex);
    compressed << QStringLiteral("%1#%2").arg(filePath).arg(counter);
    return compressSucceeds;
}

bool RecordingUploadStep::sftpUploadFile() {
    std::lock_guard lock(mutex);
    ++uploads;
    return true;
}

void AuthFixture::SetUp() {
    resetClientState();
    AuthHandOffs::shared().reset();
    QString error;
    ASSERT_TRUE(standIn.start(&error)) << error.toStdString();
    standIn.configureClient();
    ASSERT_TRUE(collector.isRunning()) << collector.error().toStdString();
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector.address());
    writePreferences();
    setRetries(QStringLiteral("3"));

    UploadStep::setFactory([step = upload] { return step; });
    LoginController::setSleeper([this](int seconds) { sleeps << seconds; });
    Alerts::setRecorder([this](const Alert& alert) {
        std::lock_guard lock(mutex_);
        alerts_ << alert;
    });
    Alerts::setAnswerer([](const Alert&) { return 0; });
    UserNotifier::defaultCenter().setRecorder([this](const UserNotifier::Record& record) {
        std::lock_guard lock(mutex_);
        notifications_ << record.notification.title + "|" + record.notification.informativeText;
    });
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
    observers_.clear();
    UploadStep::setFactory({});
    LoginController::setSleeper({});
    LoginUtil::setCompressionRetryDelayMs(1000);
    LoginController::setNetworkCheck({});
    Alerts::setRecorder({});
    Alerts::setAnswerer({});
    UserNotifier::defaultCenter().setRecorder({});
    AuthHandOffs::shared().reset();
    resetClientState();
}

void AuthFixture::writePreferences(const QVariantMap& extra) {
    QVariantMap plist{
        {QStringLiteral("pcTypeSession"), QStringLiteral("STUDENT")},
        {QStringLiteral("schoolCodeSession"), QStringLiteral("SCH01")},
        {QStringLiteral("schoolNameSession"), QStringLiteral("Lakeside School")},
        {QStringLiteral("schoolTypeSession"), QStringLiteral("INTERNAL")},
        {QStringLiteral("schoolDomainSession"), QStringLiteral("@school.edu")},
        {QStringLiteral("LabUserType"), QStringLiteral("Non-AD")},
        {QStringLiteral("enableGuestSession"), 0},
    };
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
    setRetries(QStringLiteral("3"));
    return CurrentJob::shared().currentUuid.get();
}

void AuthFixture::setRetries(const QString& maxTries, const QString& delaySeconds) {
    BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
    BundleConfig::shared().maxTriesForUploading.set(maxTries);
    BundleConfig::shared().timeDelayForRetriesInSec.set(delaySeconds);
}

std::optional<FileDetail> AuthFixture::jobRow(const QString& uuid) const {
    const std::vector<FileDetail> rows = DatabaseController().fetchFileDetails(uuid);
    return rows.empty() ? std::nullopt : std::optional<FileDetail>(rows.front());
}

QStringList AuthFixture::trackingWords(const QString& uuid) const {
    QStringList words;
    for (const FileTracking& row : DatabaseController().fetchFileTracking(uuid)) {
        words << row.file_status;
    }
    return words;
}

QStringList AuthFixture::notifications() {
    UserNotifier::defaultCenter().waitUntilDelivered();
    std::lock_guard lock(mutex_);
    return notifications_;
}

QStringList AuthFixture::alertTexts() {
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const Alert& alert : alerts_) {
        texts << alert.messageText;
    }
    return texts;
}

QString AuthFixture::field(const QJsonObject& request, const QString& name) {
    QXmlStreamReader reader(request.value(QStringLiteral("body")).toString());
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            return reader.readElementText();
        }
    }
    return QString();
}

QStringList AuthFixture::analytics(const QString& type, int atLeast) {
    collector.waitForRequests(atLeast, 10000);
    QStringList hits;
    for (const AnalyticsCollectorPeer::Request& request : collector.requests()) {
        QMap<QString, QString> form;
        for (const auto& [name, value] : request.form) {
            form.insert(name, value);
        }
        if (form.value(QStringLiteral("t")) != type) {
            continue;
        }
        hits << (type == QLatin1String("exception")
                     ? form.value(QStringLiteral("exd")) + "|" + form.value(QStringLiteral("exf"))
                     : form.value(QStringLiteral("ec")) + "|" + form.value(QStringLiteral("ea"))) +
                    "|" + form.value(QStringLiteral("cd"));
    }
    return hits;
}
