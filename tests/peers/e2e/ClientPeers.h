#pragma once

#include "peers/AnalyticsCollectorPeer.h"
#include "peers/SshdFixture.h"
#include "peers/service/ServiceStandIn.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <memory>

// Every peer the real client needs for a print job on this machine, and the client's settings
// in the current HOME (and QUOR_ROOT) pointing at them: a private sshd as the print server's
// SFTP side, the service stand-in twice over TLS (the production service the shipped location
// file names, and the print server's SOAP endpoint; the client trusts their test CA) and the
// analytics collector. Unless told otherwise, a student is signed in at a school on this computer.
// Everything stops when the object goes.
class ClientPeers {
public:
    struct Options {
        // False leaves the client never set up (no school, no sign-in).
        bool signedIn = true;
    };

    ClientPeers();
    ~ClientPeers();
    ClientPeers(const ClientPeers&) = delete;
    ClientPeers& operator=(const ClientPeers&) = delete;

    // Starts the peers and writes the settings; false with the reason when a peer cannot run.
    bool start(const Options& options, QString* error);
    // The preferences of a student's own computer set up at the tests' school (internal
    // sign-in, no guest printing).
    static QVariantMap studentPreferences();

    SshdFixture& sshd() { return *sshd_; }
    // The service: generateID and finalizeFileUpload arrive here.
    ServiceStandIn& service() { return *service_; }
    // The print server's SOAP side: finalizePSFileUpload arrives here.
    ServiceStandIn& printServer() { return *printServer_; }
    AnalyticsCollectorPeer& collector() { return *collector_; }

    // The signed-in user's spool folder (made by start()).
    QString spoolFolder() const { return spoolFolder_; }
    QString userName() const { return QStringLiteral("ann@school.edu"); }
    // The file id and release code every generateID is answered with, until told otherwise.
    qint64 fileId() const { return fileId_; }
    QString releaseCode() const { return releaseCode_; }

    // The next replies of an operation, at both stand-ins (see service_standin.py).
    void setReply(const QString& operation, const QJsonValue& plan);
    // The ports and folders, for whoever drives the client.
    QJsonObject description() const;

private:
    std::unique_ptr<SshdFixture> sshd_;
    std::unique_ptr<ServiceStandIn> printServer_;
    std::unique_ptr<ServiceStandIn> service_;
    std::unique_ptr<AnalyticsCollectorPeer> collector_;
    QString spoolFolder_;
    qint64 fileId_ = 0;
    QString releaseCode_;
};
