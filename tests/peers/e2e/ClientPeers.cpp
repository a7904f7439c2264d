#include "peers/e2e/ClientPeers.h"

#include "client/pipeline/upload/UploadSettings.h"
#include "client/service/AnalyticsHit.h"
#include "client/service/ServiceSettings.h"
#include "client/service/StoredPassword.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>

namespace {

// Returns false so a caller can return its result directly; a null error just drops the reason.
bool fail(QString* error, const QString& why) {
    if (error != nullptr) {
        *error = why;
    }
    return false;
}

} // namespace

// fileId_ lies in 1001..101000, e.g. 1,700,000,042 seconds gives 1001 + 42 = 1043; the release
// code is RC plus the clock's last six millisecond digits, zero-padded, e.g. RC000042.
ClientPeers::ClientPeers()
    : sshd_(std::make_unique<SshdFixture>()),
      printServer_(std::make_unique<ServiceStandIn>(ServiceStandIn::Transport::Tls)),
      service_(std::make_unique<ServiceStandIn>(ServiceStandIn::Transport::Tls)),
      fileId_(1001 + QDateTime::currentSecsSinceEpoch() % 100000),
      releaseCode_(QStringLiteral("RC%1").arg(QDateTime::currentMSecsSinceEpoch() % 1000000, 6, 10,
                                              QLatin1Char('0'))) {}

ClientPeers::~ClientPeers() = default;

bool ClientPeers::start(const Options& options, QString* error) {
    QString why;
    // This is checked before any peer starts, so nothing has been launched when sshd cannot run
    // here.
    if (!SshdFixture::canRun(&why)) {
        return fail(error, why);
    }
    if (!sshd_->start(&why)) {
        return fail(error, QStringLiteral("sshd: ") + why);
    }
    if (!printServer_->start(&why) || !service_->start(&why)) {
        return fail(error, QStringLiteral("service stand-in: ") + why);
    }
    // The collector is made here rather than in the constructor and checked at once; its error
    // text becomes the reason.
    collector_ = std::make_unique<AnalyticsCollectorPeer>();
    if (!collector_->isRunning()) {
        return fail(error, QStringLiteral("analytics collector: ") + collector_->error());
    }
    setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                       {"fileId", fileId_},
                                                       {"releaseCode", releaseCode_},
                                                       {"pSIPs", "127.0.0.1"},
                                                       {"pSSelectionLogic", "RANDOM"}});

    // The print servers' SOAP port at one TLS stand-in, the production service (the environment
    // the shipped location file names) at the other; both have the same test CA, which the
    // client trusts. The print server's SFTP side is the sshd.
    printServer_->configureClient();
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kProductionHostKey),
                           service_->authority());
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector_->address());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPrivateKeyFileKey),
                           sshd_->clientKeyFile());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kKnownHostsFileKey),
                           sshd_->knownHostsFile());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kPortKey), sshd_->port());
    UserDefaults::setValue(QString::fromLatin1(UploadSettings::kUserNameKey), sshd_->userName());
    // A student's own computer, signed in at its school earlier.
    if (options.signedIn) {
        UserDefaults::setValue(QStringLiteral("usernameSession"), userName());
        UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
        StoredPassword::store(QStringLiteral("demo password"));
        // The sign-in values are flushed before the GeneralModel writes its plist.
        UserDefaults::synchronize();
        GeneralModel model;
        // The client folder is made first so the plist has a directory to go in.
        QDir().mkpath(Folders::clientFolder());
        if (!model.writeDatainPlist(model.getPlistfilepath(), studentPreferences())) {
            return fail(error, QStringLiteral("cannot write the preference plist"));
        }
        model.storePlistDataToLocalDisk();
    }
    UserDefaults::synchronize();
    // The spool folder is made whether or not a student is signed in.
    spoolFolder_ = Folders::spoolFolder(GeneralModel::userName());
    if (!QDir().mkpath(spoolFolder_)) {
        return fail(error, QStringLiteral("cannot make the spool folder ") + spoolFolder_);
    }
    return true;
}

QVariantMap ClientPeers::studentPreferences() {
    return {
        {QStringLiteral("pcTypeSession"), QStringLiteral("STUDENT")},
        {QStringLiteral("schoolCodeSession"), QStringLiteral("SCH01")},
        {QStringLiteral("schoolNameSession"), QStringLiteral("Lakeside School")},
        {QStringLiteral("schoolTypeSession"), QStringLiteral("INTERNAL")},
        {QStringLiteral("schoolDomainSession"), QStringLiteral("@school.edu")},
        {QStringLiteral("LabUserType"), QStringLiteral("Non-AD")},
        {QStringLiteral("enableGuestSession"), 0},
    };
}

void ClientPeers::setReply(const QString& operation, const QJsonValue& plan) {
    printServer_->setReply(operation, plan);
    service_->setReply(operation, plan);
}

QJsonObject ClientPeers::description() const {
    return {{"spoolFolder", spoolFolder_},
            {"uploadArea", sshd_->uploadArea()},
            {"sshdPort", sshd_->port()},
            {"servicePort", service_->port()},
            {"printServerPort", printServer_->port()},
            {"fileId", fileId_},
            {"releaseCode", releaseCode_}};
}
