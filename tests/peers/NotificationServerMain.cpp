// quor-test-notification-server <bus address> <record file> [--body-markup]
//
// A desktop notification server for tests: owns org.freedesktop.Notifications on the given bus,
// answers like a real one and appends each notification it is sent to the record file as one
// JSON line. Prints "ready" once the name is owned; ends when its standard input closes.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

// With ExportAllSlots, each public slot below becomes a method of the interface named in
// Q_CLASSINFO.
class NotificationsServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    NotificationsServer(QString recordPath, bool bodyMarkup)
        : recordPath_(std::move(recordPath)), bodyMarkup_(bodyMarkup) {}

public slots:
    // "body-markup" is advertised only when the server was started with --body-markup.
    QStringList GetCapabilities() {
        QStringList caps{QStringLiteral("body"), QStringLiteral("sound")};
        if (bodyMarkup_) {
            caps << QStringLiteral("body-markup");
        }
        return caps;
    }

    // Every argument is recorded. replaces_id is widened to qint64 so the whole uint range fits a
    // JSON number.
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout) {
        const QJsonObject record{
            {QStringLiteral("app_name"), app_name},
            {QStringLiteral("replaces_id"), static_cast<qint64>(replaces_id)},
            {QStringLiteral("app_icon"), app_icon},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("body"), body},
            {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
            {QStringLiteral("hints"), QJsonObject::fromVariantMap(hints)},
            {QStringLiteral("expire_timeout"), expire_timeout},
        };
        // The file is opened in append mode on each call, so every notification is written as one
        // complete line. If the open fails, the call is still answered but nothing is recorded.
        QFile file(recordPath_);
        if (file.open(QIODevice::Append)) {
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        }
        // Ids count up from 1, one per Notify call.
        return ++lastId_;
    }

    // Accepts the call and does nothing.
    void CloseNotification(uint) {}

    // Qt D-Bus turns non-const reference parameters into output arguments, so callers receive the
    // name followed by the vendor, version and spec version.
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
        vendor = QStringLiteral("Quor tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("quor-test-notification-server");
    }

private:
    QString recordPath_;
    bool bodyMarkup_;
    uint lastId_ = 0;
};

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <bus address> <record file> [--body-markup]\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("peer"));
    if (!bus.isConnected()) {
        std::fprintf(stderr, "cannot connect to %s\n", qPrintable(args[1]));
        return 1;
    }
    NotificationsServer server(args[2], args.contains(QStringLiteral("--body-markup")));
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    // Standard input is watched only to detect its end. A read of zero bytes or an error quits the
    // event loop, and any data read is discarded.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            app.quit();
        }
    });
    // "ready" is printed only after the name is owned. Flushing is needed because standard output
    // is a pipe, which buffers it.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "NotificationServerMain.moc"
