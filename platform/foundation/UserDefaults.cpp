#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Guarded.h"

#include <QSet>
#include <QSettings>
#include <QVariantMap>

namespace {

template <typename F> auto withSettings(F&& f) {
    QSettings settings(QStringLiteral("Quor"), QStringLiteral("quor-duzidudi"));
    return f(settings);
}

// Keys whose values are secrets in the clear: the password typed in the login window, the
// decrypted stored password, the sign-on page's session value and the service's access token.
const QSet<QString>& memoryOnlyKeys() {
    static const QSet<QString> keys{QStringLiteral("passWord"), QStringLiteral("password"),
                                    QStringLiteral("getPassword"),
                                    QStringLiteral("client_auth_token")};
    return keys;
}

Guarded<QVariantMap>& memoryValues() {
    static Guarded<QVariantMap> values;
    return values;
}

} // namespace

bool UserDefaults::isKeptInMemory(const QString& key) {
    return memoryOnlyKeys().contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) {
    if (isKeptInMemory(key)) {
        return memoryValues().get().value(key, fallback);
    }
    return withSettings([&](QSettings& s) { return s.value(key, fallback); });
}

QString UserDefaults::string(const QString& key) {
    return value(key).toString();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return;
    }
    if (isKeptInMemory(key)) {
        memoryValues().update([&](QVariantMap& values) { values.insert(key, value); });
        // A value an earlier version left on disk goes.
        withSettings([&](QSettings& s) { s.remove(key); });
        return;
    }
    withSettings([&](QSettings& s) { s.setValue(key, value); });
}

void UserDefaults::remove(const QString& key) {
    if (isKeptInMemory(key)) {
        memoryValues().update([&](QVariantMap& values) { values.remove(key); });
    }
    withSettings([&](QSettings& s) { s.remove(key); });
}

bool UserDefaults::contains(const QString& key) {
    if (isKeptInMemory(key)) {
        return memoryValues().get().contains(key);
    }
    return withSettings([&](QSettings& s) { return s.contains(key); });
}

void UserDefaults::synchronize() {
    withSettings([](QSettings& s) { s.sync(); });
}

void UserDefaults::resetMemoryValuesForTesting() {
    memoryValues().set(QVariantMap());
}
