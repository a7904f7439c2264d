#pragma once

#include "client/store/FileDetail.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "peers/SshdFixture.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/appkit/Alerts.h"
#include "support/ClientRecorders.h"
#include "support/TestEnvironment.h"

#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// The notices that "Field Trip" was not sent and waits for the student's Retry.
int retryNotices(const QStringList& told);

// One upload world per test: a private HOME and job store, a private sshd as the print
// server's SFTP side, the service stand-in as its SOAP side and as the service, the analytics
// collector, and recorders for notifications, alerts and upload progress. The client's upload
// settings point at the sshd (key, known hosts, port, user) and its service settings at the
// stand-in; the print server is "127.0.0.1".
class UploadFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Tests of the registrations alone run without the sshd.
    virtual bool needsSshd() const { return true; }

    // A spool file registered as the job in flight, authorised as file id `fileId` for the
    // print servers `pSIPs`, with a document name and page counts.
    QString startJob(const QString& fileName, const QByteArray& content, qint64 fileId = 1001,
                     const QString& pSIPs = QStringLiteral("127.0.0.1"));
    void setRetries(const QString& maxTries);

    std::optional<FileDetail> jobRow() const;
    QStringList trackingWords() const;
    QStringList notifications();
    QStringList alertTexts();
    // The collector's hits of a type ("event", "exception") as "<ec or exd>|<ea>|<cd>".
    QStringList analytics(const QString& type, int atLeast = 1);
    static QString field(const QJsonObject& request, const QString& name);
    // The local file behind "/uploadarea/<name>" on the sshd.
    QString uploaded(const QString& name) const;

    TestEnvironment env;
    ServiceStandIn standIn;
    AnalyticsCollectorPeer collector;
    SshdFixture sshd;
    QString uuid;
    QString spoolPath;
    // Called with each percentage the upload reports, before it is stored.
    std::function<void(int)> onPercent;
    // (percentage reported, percentage the job's row held at that moment)
    QList<QPair<int, QString>> progress;
    // Every retry delay asked for, in milliseconds; the Clock records them instead of waiting.
    QList<int> sleeps;

private:
    ClientRecorders recorders_;
};
