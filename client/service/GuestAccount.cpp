/*
 * Reads the guest account's email and password from trimmed user defaults, falling back to
 * built-in values when a setting is missing or blank.
 */
#include "client/service/GuestAccount.h"

#include "platform/foundation/UserDefaults.h"

namespace {
QString textSetting(const char* key, const char* fallback) {
    const QString value = UserDefaults::string(QString::fromLatin1(key)).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
} // namespace

QString GuestAccount::email() {
    return textSetting(kEmailKey, "guestprint@quorprint.net");
}

QString GuestAccount::password() {
    return textSetting(kPasswordKey, "quorguestpr_7413");
}
