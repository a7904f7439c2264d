// quor-test-status-watcher <bus address>
//
// A system-tray host for tests: owns org.kde.StatusNotifierWatcher on the given bus, so the
// toolkit shows tray icons as status notifier items there. Each line on standard input asks
// for the items registered so far; the answer is one line, "none" or, per item,
// "<service> status=<Status> pixmaps=<count> size=<w>x<h>" joined by " | ".
// Prints "ready" once the name is owned; ends when its standard input closes.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }
    QStringList items_;

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may register by object path only; its service is then the sender.
        items_.append(service.startsWith(QLatin1Char('/')) ? message.service() : service);
    }
    void RegisterStatusNotifierHost(const QString&) {}
};

namespace {

QString describe(QDBusConnection& bus, const QString& service) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.kde.StatusNotifierItem");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return service + QStringLiteral(" unreadable");
    }
    QVariantMap properties;
    reply.arguments().constFirst().value<QDBusArgument>() >> properties;
    int pixmaps = 0;
    int width = 0;
    int height = 0;
    const QVariant icon = properties.value(QStringLiteral("IconPixmap"));
    if (icon.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = icon.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QByteArray data;
            argument.beginStructure();
            argument >> width >> height >> data;
            argument.endStructure();
            if (!data.isEmpty()) {
                ++pixmaps;
            }
        }
        argument.endArray();
    }
    return QStringLiteral("%1 status=%2 pixmaps=%3 size=%4x%5")
        .arg(service, properties.value(QStringLiteral("Status")).toString())
        .arg(pixmaps)
        .arg(width)
        .arg(height);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s <bus address>\n", argv[0]);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(args[1], QStringLiteral("watcher"));
    Watcher watcher;
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            app.quit();
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] != '\n') {
                continue;
            }
            QStringList described;
            for (const QString& service : std::as_const(watcher.items_)) {
                described.append(describe(bus, service));
            }
            const QString answer = described.isEmpty() ? QStringLiteral("none")
                                                       : described.join(QStringLiteral(" | "));
            std::printf("%s\n", qPrintable(answer));
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "StatusNotifierWatcherMain.moc"
