#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QSystemTrayIcon;
class RunLoopThread;

// One notification for the user: title, informative text and a sound ("" for none).
struct UserNotification {
    QString title;
    QString informativeText;
    QString soundName = defaultSoundName();
    // Notifications that share a key replace each other on screen (the stages of one job);
    // empty: the notification stands on its own.
    QString replaceKey = {};

    // The desktop's standard sound for an incoming message.
    static QString defaultSoundName() { return QStringLiteral("message-new-instant"); }
};

// The desktop's user-notification service: org.freedesktop.Notifications on the session bus,
// falling back to the status item's tray message when no service answers. deliver() returns at
// once and may be called from any thread; the notifier's own thread talks to the bus, so a
// slow or missing service never holds up the caller, and notifications keep their order.
class UserNotifier {
public:
    enum class Route {
        NotificationService, // the service accepted it
        TrayMessage,         // no service answered; shown as the tray icon's message
        NotShown,            // no service and no tray icon
    };
    struct Record {
        UserNotification notification;
        Route route;
    };
    using Recorder = std::function<void(const Record&)>;

    static UserNotifier& defaultCenter();
    // The product's picture as the notification service takes it (a file address), or an empty
    // text when the bundle has none.
    static QString appIcon();

    UserNotifier();
    ~UserNotifier();
    UserNotifier(const UserNotifier&) = delete;
    UserNotifier& operator=(const UserNotifier&) = delete;

    void deliver(const UserNotification& notification);

    // The status item's icon, used when no notification service answers; it may go away at any
    // time (the notifier holds it weakly). Call on the main thread.
    void setTrayIcon(QSystemTrayIcon* icon);

    // The bus to use. Empty means the address in $QUOR_NOTIFICATION_BUS when that is set, else
    // the user's session bus. Tests point it at a private bus.
    void setBusAddress(const QString& address);

    // Every notification, once its route is decided, goes to the recorder (on the notifier's
    // thread). Tests use it; pass an empty function to remove it.
    void setRecorder(Recorder recorder);

    // Waits, serving the calling thread's events, until every notification handed over before
    // the call has gone its way. False on time-out.
    bool waitUntilDelivered(int timeoutMs = 10000);

    // Ends the notifier's thread; later notifications are delivered on the caller's thread.
    void shutdown();

private:
    struct BusState;

    void deliverNow(const UserNotification& notification);
    bool sendToService(const UserNotification& notification);
    bool showTrayMessage(const UserNotification& notification);

    std::unique_ptr<RunLoopThread> thread_;
    std::unique_ptr<BusState> bus_; // used on the notifier's thread only
    std::mutex mutex_;
    QString busAddress_;
    QPointer<QSystemTrayIcon> trayIcon_;
    bool stopped_ = false;
    Recorder recorder_;
    std::atomic<quint64> handedOver_{0};
    std::atomic<quint64> done_{0};
};
