#pragma once

#include "client/pipeline/upload/UploadStep.h"
#include "client/store/FileDetail.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/ClientRecorders.h"
#include "support/TestEnvironment.h"

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>

// The compression and upload step, recorded instead of run.
class RecordingUploadStep : public UploadStep {
public:
    bool compressFile(const QString& filePath, int counter) override;
    bool sftpUploadFile() override;

    std::mutex mutex;
    QStringList compressed; // "<path>#<counter>"
    int uploads = 0;
    bool compressSucceeds = true;
    bool diskFull = false;
    bool compressionFoundDiskFull() const override { return diskFull; }
};

// One authorisation world per test: a private HOME and store, the service stand-in with the
// client pointed at it, the analytics collector, a signed-in school in the preference plist,
// and recorders for alerts, notifications, view commands, retry delays and the upload step.
class AuthFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Preference plist of a personal computer at school "SCH01" (domain "@school.edu"), with
    // the given keys on top.
    void writePreferences(const QVariantMap& extra = {});
    // The user as signed in earlier: user name and stored password in the user defaults.
    void storeSignedInUser(const QString& userName, const QString& password);
    // Copies content into a spool file and registers it as a job; the job is in flight after.
    QString registerJob(const QString& fileName, const QByteArray& content);
    // The bundle's retry settings (registration reads the bundle configuration again).
    void setRetries(const QString& maxTries, const QString& delaySeconds = QStringLiteral("0"));

    std::optional<FileDetail> jobRow(const QString& uuid) const;
    QStringList trackingWords(const QString& uuid) const;
    // "title|text" of every user notification so far.
    QStringList notifications();
    QStringList alertTexts();
    // Text of the first element of that name in a recorded request's body.
    static QString field(const QJsonObject& request, const QString& name);
    // The collector's hits of that type ("event", "exception"), as "<ec or exd>|<ea>|<cd>".
    QStringList analytics(const QString& type, int atLeast);

    TestEnvironment env;
    ServiceStandIn standIn;
    AnalyticsCollectorPeer collector;
    std::shared_ptr<RecordingUploadStep> upload = std::make_shared<RecordingUploadStep>();
    QList<int> sleeps;
    QStringList viewCommands;
    QStringList posted; // named notifications of interest

private:
    std::mutex mutex_;
    ClientRecorders recorders_;
    std::vector<NotificationObserver> observers_;
};
