/*
 * Reads the service's host names, ports and password passphrase from the user defaults. A blank
 * text setting falls back to its built-in value, and a port setting is used only when it reads as
 * an integer from 0 to 65535.
 */
#include "client/service/ServiceSettings.h"

#include "platform/foundation/UserDefaults.h"

namespace {
QString textSetting(const char* key, const char* fallback) {
    const QString value = UserDefaults::string(QString::fromLatin1(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

int portSetting(const char* key, int fallback) {
    bool ok = false;
    const int value = UserDefaults::value(QString::fromLatin1(key)).toInt(&ok);
    // A port setting that is not an integer, or lies outside 0 to 65535, gives the fallback: 70000
    // for the development port yields 8080.
    return ok && value >= 0 && value <= 65535 ? value : fallback;
}
} // namespace

QString ServiceSettings::stagingHost() {
    return textSetting(kStagingHostKey, "ws-staging.quorprint.net");
}

QString ServiceSettings::productionHost() {
    return textSetting(kProductionHostKey, "ws.quorprint.net");
}

QString ServiceSettings::preStagingHost() {
    return textSetting(kPreStagingHostKey, "ws-prestaging.quorprint.net");
}

QString ServiceSettings::preStagingAltHost() {
    return textSetting(kPreStagingAltHostKey, "ws-prestaging-dr.quorprint.net");
}

int ServiceSettings::developmentPort() {
    return portSetting(kDevelopmentPortKey, 8080);
}

int ServiceSettings::printServerPort() {
    return portSetting(kPrintServerPortKey, 0);
}

QString ServiceSettings::serviceNamespace() {
    // Unlike the hosts and ports, the namespace is fixed, and no setting can change it.
    return QStringLiteral("http://kest.quorprint.net/");
}

QString ServiceSettings::passwordPassphrase() {
    // Every stored password was written under this passphrase; changing it makes them
    // unreadable, so the setting only exists to keep the value out of the code.
    return textSetting(kPassphraseKey, "quorkeypwd");
}
