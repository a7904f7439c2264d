#include "client/pipeline/upload/UploadSettings.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace {
QString textSetting(const char* key) {
    return UserDefaults::string(QString::fromLatin1(key)).trimmed();
}
} // namespace

QString UploadSettings::privateKeyFile() {
    const QString path = textSetting(kPrivateKeyFileKey);
    return path.isEmpty()
               ? Bundle::main().pathForResource(QStringLiteral("id_rsa"), QStringLiteral("prod"))
               : path;
}

QString UploadSettings::knownHostsFile() {
    const QString path = textSetting(kKnownHostsFileKey);
    return path.isEmpty() ? Bundle::main().pathForResource(QStringLiteral("known_hosts"),
                                                           QStringLiteral("prod"))
                          : path;
}

int UploadSettings::port() {
    bool ok = false;
    const int value = UserDefaults::value(QString::fromLatin1(kPortKey)).toInt(&ok);
    return ok && value > 0 && value <= 65535 ? value : 22;
}

QString UploadSettings::userName() {
    const QString name = textSetting(kUserNameKey);
    return name.isEmpty() ? QStringLiteral("kestquor") : name;
}
