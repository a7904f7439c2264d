/*
 * Reads each SFTP setting from the user defaults on every call and falls back to a built-in value
 * when the entry is missing, blank or out of range.
 */
#include "client/pipeline/upload/UploadSettings.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {
QString textSetting(const char* key) {
    // The value is trimmed, so an entry of only spaces counts as unset.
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
    // A non-number, 0, a negative value or anything above 65535 gives 22.
    return ok && value > 0 && value <= 65535 ? value : 22;
}

QString UploadSettings::userName() {
    const QString name = textSetting(kUserNameKey);
    return name.isEmpty() ? QStringLiteral("kestquor") : name;
}

namespace {
double secondsSetting(const char* key, double fallback) {
    bool ok = false;
    const double value = UserDefaults::value(QString::fromLatin1(key)).toDouble(&ok);
    // Negative or non-numeric entries take the fallback; 0 is kept.
    return ok && value >= 0 ? value : fallback;
}
} // namespace

int UploadSettings::retryPauseMs(int failedTries) {
    const double first = secondsSetting(kRetryFirstSecondsKey, 2.0);
    const double limit = secondsSetting(kRetryLimitSecondsKey, 16.0);
    double pause = first;
    // With the defaults, failedTries 3 doubles twice, from 2 to 8 s, giving 8000; at 5 the loop
    // stops at 16 and the limit caps it.
    for (int i = 1; i < failedTries && pause < limit; ++i) {
        pause *= 2;
    }
    return static_cast<int>(std::min(pause, limit) * 1000);
}

int UploadSettings::uploadTries(int configuredTries) {
    bool ok = false;
    const int value = UserDefaults::value(QString::fromLatin1(kUploadTriesKey)).toInt(&ok);
    // The largest of 1, the configured tries and the setting, which counts as 5 when unset or not
    // positive.
    return std::max({1, configuredTries, ok && value > 0 ? value : 5});
}
