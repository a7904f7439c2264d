// A second process for the settings tests: prints the plist, the archived copy and the user
// defaults as JSON ("dump"), after running the start-up restore first ("restore").
#include "client/store/GeneralModel.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Anything but exactly one argument, dump or restore, exits with 2, so a caller can tell
    // misuse from a finished run (0).
    if (args.size() != 2 || (args[1] != "dump" && args[1] != "restore")) {
        std::fprintf(stderr, "usage: settings_probe dump|restore\n");
        return 2;
    }
    GeneralModel model;
    if (args[1] == "restore") {
        model.restorePlistFromArchive();
    }
    QVariantMap defaults;
    // Keys come from this application's QSettings store, but each value is read through
    // UserDefaults.
    const QStringList keys = QSettings("Quor", "quor-duzidudi").allKeys();
    for (const QString& key : keys) {
        defaults.insert(key, UserDefaults::value(key));
    }
    // These names are looked up one by one and added only when UserDefaults holds them, so an
    // absent one leaves no entry.
    for (const char* secret : {"passWord", "password", "getPassword", "client_auth_token"}) {
        if (UserDefaults::contains(secret)) {
            defaults.insert(secret, UserDefaults::value(secret));
        }
    }
    // A missing plist or archive prints as an empty object rather than being left out of the JSON.
    const QVariantMap out{{"plist", model.getPlistValue().value_or(QVariantMap())},
                          {"archive", model.getStoredDataFromDisk().value_or(QVariantMap())},
                          {"defaults", defaults}};
    std::fputs(QJsonDocument(QJsonObject::fromVariantMap(out)).toJson().constData(), stdout);
    return 0;
}
