// quor-test-status-watcher <bus address>
//
// A system-tray host for tests: owns org.kde.StatusNotifierWatcher on the given bus, so the
// toolkit shows tray icons as status notifier items there. Each line on standard input asks
// for the items registered so far; the answer is one line, "none" or, per item,
// "<service> status=<Status> pixmaps=<count> sizes=<w>x<h>,..." (the pictures in the order
// sent) joined by " | ". The line "save <folder>" answers the same and also writes each item's
// pictures as they arrived into the folder, as "<item>-<w>x<h>.png" (item counted from 0; a
// size sent again as "<item>-<w>x<h>.<n>.png").
// Prints "ready" once the name is owned; ends when its standard input closes.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStringList>
#include <QtEndian>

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

// The item's pictures as sent: IconPixmap is a list of (width, height, ARGB32 in network byte
// order).
QList<QImage> pixmapsOf(const QVariantMap& properties) {
    QList<QImage> images;
    const QVariant icon = properties.value(QStringLiteral("IconPixmap"));
    if (!icon.canConvert<QDBusArgument>()) {
        return images;
    }
    const QDBusArgument argument = icon.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        argument.beginStructure();
        argument >> width >> height >> data;
        argument.endStructure();
        QImage image(width, height, QImage::Format_ARGB32);
        if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4) {
            images.append(QImage());
            continue;
        }
        qFromBigEndian<quint32>(data.constData(), qsizetype(width) * height, image.bits());
        images.append(image);
    }
    argument.endArray();
    return images;
}

QString describe(QDBusConnection& bus, const QString& service, int index,
                 const QString& saveFolder) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call << QStringLiteral("org.kde.StatusNotifierItem");
    // The item may itself be waiting on the watcher (a toolkit asks whether a tray host is
    // registered right after registering its item): the watcher keeps answering meanwhile, or
    // both would wait out the call's time.
    const QDBusMessage reply = bus.call(call, QDBus::BlockWithGui, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return QStringLiteral("%1 unreadable: %2").arg(service, reply.errorName());
    }
    QVariantMap properties;
    reply.arguments().constFirst().value<QDBusArgument>() >> properties;
    int pixmaps = 0;
    QStringList sizes;
    for (const QImage& image : pixmapsOf(properties)) {
        sizes.append(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()));
        if (image.isNull()) {
            continue;
        }
        ++pixmaps;
        if (!saveFolder.isEmpty()) {
            // A size sent again gets a number of its own.
            const qsizetype repeat = sizes.count(sizes.last());
            image.save(
                QStringLiteral("%1/%2-%3%4.png")
                    .arg(saveFolder)
                    .arg(index)
                    .arg(sizes.last(), repeat > 1 ? QStringLiteral(".%1").arg(repeat) : QString()));
        }
    }
    return QStringLiteral("%1 status=%2 pixmaps=%3 sizes=%4")
        .arg(service, properties.value(QStringLiteral("Status")).toString())
        .arg(pixmaps)
        .arg(sizes.join(QLatin1Char(',')));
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
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        // Lines that arrive while an item is asked wait for the answer before them.
        input.setEnabled(false);
        const auto listenAgain = qScopeGuard([&] { input.setEnabled(true); });
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, count);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            QString saveFolder;
            if (line.startsWith("save ")) {
                saveFolder = QString::fromLocal8Bit(line.mid(5));
                QDir().mkpath(saveFolder);
            }
            QStringList described;
            for (int i = 0; i < watcher.items_.size(); ++i) {
                described.append(describe(bus, watcher.items_.at(i), i, saveFolder));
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
