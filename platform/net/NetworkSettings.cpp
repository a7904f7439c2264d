/*
 * Reads the client's network settings from UserDefaults and turns each into a usable value,
 * falling back to a default when the stored one is missing, unparsable or out of range.
 * plainHttpRefusal builds on plainHttpAllowed and sslConfiguration builds on caFile, so a TLS
 * configuration taken from here always verifies its peer.
 */
#include "platform/net/NetworkSettings.h"

#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"

#include <QSslCertificate>

#include <cmath>

QString NetworkSettings::caFile() {
    return UserDefaults::string(QString::fromLatin1(kCaFileKey)).trimmed();
}

int NetworkSettings::soapRequestTimeoutMs() {
    bool ok = false;
    const double seconds = UserDefaults::value(QString::fromLatin1(kSoapTimeoutKey)).toDouble(&ok);
    // Example: a stored 2.5 gives 2500 ms, while 0, -1, text that is no number, infinity or
    // anything above 3600 seconds falls back to 60000 ms.
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
        return 60 * 1000;
    }
    // A tiny positive value such as 0.0004 seconds truncates to 0 ms; std::max turns it into 1 ms.
    return std::max(1, static_cast<int>(seconds * 1000));
}

qint64 NetworkSettings::soapReplyMaxBytes() {
    bool ok = false;
    const qint64 bytes =
        UserDefaults::value(QString::fromLatin1(kSoapReplyMaxBytesKey)).toLongLong(&ok);
    // Zero, negative or unparsable values give the 8 MiB default; a large positive value is taken
    // as it is, with no upper bound.
    return ok && bytes > 0 ? bytes : kDefaultSoapReplyMaxBytes;
}

bool NetworkSettings::plainHttpAllowed() {
    return UserDefaults::value(QString::fromLatin1(kPlainHttpKey)).toBool();
}

QString NetworkSettings::plainHttpRefusal(const QUrl& url) {
    // Only the http scheme, in any letter case, can be refused here; https and every other scheme
    // get an empty answer.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
        plainHttpAllowed()) {
        return QString();
    }
    return QStringLiteral("refused to send to %1 over plain http: the service is reached over "
                          "https only")
        .arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
}

QSslConfiguration NetworkSettings::sslConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString file = caFile();
    if (!file.isEmpty()) {
        const QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(file, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        // A missing, unreadable or empty file yields no certificates; adding the empty list
        // changes nothing, so requests still go out against the system's authorities.
        if (certificates.isEmpty()) {
            Logger::log(QStringLiteral("NetworkSettings:: sslConfiguration: no certificate in "
                                       "the CA file %1; only the system's authorities are trusted")
                            .arg(file));
        }
        configuration.addCaCertificates(certificates);
    }
    return configuration;
}
