#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

TestEnvironment::TestEnvironment() {
    QDir().mkpath(home());
    QDir().mkpath(quorRoot());
    setVariable("HOME", home().toUtf8());
    setVariable("XDG_DATA_HOME", QByteArray());
    setVariable("XDG_CONFIG_HOME", QByteArray());
    setVariable("XDG_CACHE_HOME", QByteArray());
    setVariable("QUOR_ROOT", quorRoot().toUtf8());
    // Notifications and analytics hits stay on this machine unless a test points them at its
    // own peers: a bus that does not exist, and a loopback port nobody listens on.
    setVariable("QUOR_NOTIFICATION_BUS", "unix:path=" + dir_.path().toUtf8() + "/no-bus");
    setVariable("QUOR_ANALYTICS_COLLECTOR", "http://127.0.0.1:9");
    // Likewise the login manager and the session bus (the login-item helper), and the runtime
    // folder that holds the one-running-client lock, so no test meets a real client's.
    setVariable("QUOR_LOGIND_BUS", "unix:path=" + dir_.path().toUtf8() + "/no-bus");
    setVariable("QUOR_SESSION_BUS", "unix:path=" + dir_.path().toUtf8() + "/no-bus");
    const QString runtime = dir_.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setVariable("XDG_RUNTIME_DIR", runtime.toUtf8());
    // QSettings settles its user folder once per process; point it at this HOME.
    const QString config = home() + QStringLiteral("/.config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    // The service's REST interface too: a page that loads from it (the school list) meets a
    // loopback port nobody listens on unless the test starts the stand-in.
    QSettings(QStringLiteral("Quor"), QStringLiteral("quor-duzidudi"))
        .setValue(QStringLiteral("restApiBaseAddress"),
                  QStringLiteral("https://127.0.0.1:9/rest/"));
}

TestEnvironment::~TestEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

void TestEnvironment::setVariable(const char* name, const QByteArray& value) {
    if (saved_.find(name) == saved_.end()) {
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    if (value.isEmpty()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

QString TestEnvironment::home() const {
    return dir_.path() + QStringLiteral("/home");
}

QString TestEnvironment::quorRoot() const {
    return dir_.path() + QStringLiteral("/root");
}

QString TestEnvironment::applicationSupport() const {
    return home() + QStringLiteral("/.local/share");
}

bool TestEnvironment::writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray TestEnvironment::readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestEnvironment::binaryFolder() {
    return QStringLiteral(QUOR_TEST_BINARY_DIR "/bin");
}

QString TestEnvironment::sourceFolder() {
    return QStringLiteral(QUOR_TEST_SOURCE_DIR);
}
