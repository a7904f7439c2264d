#include "platform/foundation/UserDefaults.h"

#include <QSettings>

namespace {
template <typename F> auto withSettings(F&& f) {
    QSettings settings(QStringLiteral("Quor"), QStringLiteral("quor-duzidudi"));
    return f(settings);
}
} // namespace

QVariant UserDefaults::value(const QString& key, const QVariant& fallback) {
    return withSettings([&](QSettings& s) { return s.value(key, fallback); });
}

QString UserDefaults::string(const QString& key) {
    return value(key).toString();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    withSettings([&](QSettings& s) { s.setValue(key, value); });
}

void UserDefaults::remove(const QString& key) {
    withSettings([&](QSettings& s) { s.remove(key); });
}

bool UserDefaults::contains(const QString& key) {
    return withSettings([&](QSettings& s) { return s.contains(key); });
}

void UserDefaults::synchronize() {
    withSettings([](QSettings& s) { s.sync(); });
}
