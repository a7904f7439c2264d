/*
 * Sends desktop notifications over D-Bus from a background run-loop thread, falling back to a
 * tray-icon message. deliver() counts the notification, then queues deliverNow on the thread,
 * which is started on first use. It runs deliverNow on the caller instead when there is no
 * application object or after shutdown. deliverNow tries sendToService, then showTrayMessage,
 * passes the chosen route to the recorder and then counts the notification done.
 * waitUntilDelivered compares that done count with the handed-over count.
 */
#include "platform/appkit/UserNotifier.h"

#include "platform/appkit/NamedImage.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A healthy service answers in milliseconds; a hung one must not hold back later notifications
// for long.
constexpr int kCallTimeoutMs = 5000;
// The product's picture, shown beside each notification.
const QString kAppPicture = QStringLiteral("quor_logo");

// Registered as a post routine, so the default center's thread and bus connection end during
// application teardown.
void stopDefaultCenter() {
    UserNotifier::defaultCenter().shutdown();
}

} // namespace

// Records which bus was last chosen, so a changed address reconnects and clears the cached
// capability.
struct UserNotifier::BusState {
    bool chosen = false;
    QString address;
    QString connectionName;
    // Whether the service renders markup in the body, asked once per connection.
    std::optional<bool> bodyMarkup;
    // The service's id of the last notification sent under each replace key.
    QHash<QString, uint> shownIds;
};

UserNotifier& UserNotifier::defaultCenter() {
    static UserNotifier center;
    return center;
}

UserNotifier::UserNotifier() : bus_(std::make_unique<BusState>()) {}

UserNotifier::~UserNotifier() {
    shutdown();
}

// Counted before queuing, so a waitUntilDelivered that starts after this returns includes this
// notification.
void UserNotifier::deliver(const UserNotification& notification) {
    ++handedOver_;
    {
        std::lock_guard lock(mutex_);
        // With no application instance, or after shutdown, the notification is delivered
        // synchronously on the caller's thread.
        if (QCoreApplication::instance() != nullptr && !stopped_) {
            if (!thread_) {
                thread_ = std::make_unique<RunLoopThread>(QStringLiteral("user-notifications"));
                thread_->startLoop();
                if (this == &defaultCenter()) {
                    // The thread holds a bus connection, which must go before the application.
                    qAddPostRoutine(stopDefaultCenter);
                }
            }
            // The notification is captured by value because the caller's reference may not outlive
            // the queued call.
            thread_->invoke([this, notification] { deliverNow(notification); });
            return;
        }
    }
    deliverNow(notification);
}

void UserNotifier::deliverNow(const UserNotification& notification) {
    Route route = Route::NotificationService;
    if (!sendToService(notification)) {
        route = showTrayMessage(notification) ? Route::TrayMessage : Route::NotShown;
        Logger::log(route == Route::TrayMessage
                        ? QStringLiteral("UserNotifier: no notification service answered; shown "
                                         "as the status item's message: %1")
                              .arg(notification.title)
                        : QStringLiteral("UserNotifier: no notification service answered and no "
                                         "status item; not shown: %1")
                              .arg(notification.title));
    }
    // The recorder is copied under the lock and called outside it, so a recorder that calls
    // setRecorder cannot deadlock.
    Recorder recorder;
    {
        std::lock_guard lock(mutex_);
        recorder = recorder_;
    }
    if (recorder) {
        recorder(Record{notification, route});
    }
    // Counted last, after the recorder, so a waiter that wakes finds the record already made.
    ++done_;
}

bool UserNotifier::sendToService(const UserNotification& notification) {
    QString address;
    {
        std::lock_guard lock(mutex_);
        address = busAddress_;
    }
    // Example: with no address set and QUOR_NOTIFICATION_BUS unset, address stays empty and the
    // session bus is used below.
    if (address.isEmpty()) {
        address = qEnvironmentVariable("QUOR_NOTIFICATION_BUS");
    }
    BusState& state = *bus_;
    // On the first call, or after the address has changed, any private connection is dropped and
    // the cached capability is forgotten before a new bus is chosen.
    if (!state.chosen || state.address != address) {
        if (!state.connectionName.isEmpty()) {
            QDBusConnection::disconnectFromBus(state.connectionName);
            state.connectionName.clear();
        }
        state.chosen = true;
        state.address = address;
        state.bodyMarkup.reset();
        if (!address.isEmpty()) {
            static std::atomic<int> serial{0};
            // The serial gives each private connection a distinct name.
            state.connectionName = QStringLiteral("quor-user-notifier-%1").arg(++serial);
            QDBusConnection::connectToBus(address, state.connectionName);
        }
    }
    QDBusConnection bus = state.connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                         : QDBusConnection(state.connectionName);
    if (!bus.isConnected()) {
        return false;
    }

    // Capabilities are asked for once per connection; a failed call returns false without caching
    // anything, so the next notification asks again.
    if (!state.bodyMarkup) {
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                    QStringLiteral("GetCapabilities")),
                     QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return false;
        }
        state.bodyMarkup =
            reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
    }

    // A service that renders markup would read "&" or "<" in a document name as markup.
    const QString body = *state.bodyMarkup ? notification.informativeText.toHtmlEscaped()
                                           : notification.informativeText;
    QVariantMap hints;
    if (!notification.soundName.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), notification.soundName);
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // 0 asks the service for a new notification, and a stored id makes it replace that one.
    // Example: the first notification under key "job" sends 0, the service answers 17, and the
    // next one under "job" sends 17.
    const uint replaces =
        notification.replaceKey.isEmpty() ? 0u : state.shownIds.value(notification.replaceKey, 0u);
    // Arguments follow the order Notify expects: app name, replaced id, icon, summary, body,
    // actions (none here), hints and expiry, where -1 leaves the expiry to the service.
    call << QStringLiteral("Quor") << replaces << appIcon() << notification.title << body
         << QStringList() << hints << -1;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // The service may have gone; ask again next time.
        state.bodyMarkup.reset();
        state.shownIds.clear();
        return false;
    }
    // The reply's first argument is the id the service gave this notification.
    if (!notification.replaceKey.isEmpty() && !reply.arguments().isEmpty()) {
        state.shownIds.insert(notification.replaceKey, reply.arguments().constFirst().toUInt());
    }
    return true;
}

// Returns true as soon as the message is posted, before it is shown; the icon is checked again on
// the main thread because it may be deleted in between.
bool UserNotifier::showTrayMessage(const UserNotification& notification) {
    QPointer<QSystemTrayIcon> icon;
    {
        std::lock_guard lock(mutex_);
        icon = trayIcon_;
    }
    if (icon.isNull()) {
        return false;
    }
    MainThread::post([icon, notification] {
        if (icon) {
            const QString picture = NamedImage::path(kAppPicture);
            if (picture.isEmpty()) {
                icon->showMessage(notification.title, notification.informativeText,
                                  QSystemTrayIcon::Information);
            } else {
                icon->showMessage(notification.title, notification.informativeText, QIcon(picture));
            }
        }
    });
    return true;
}

// The service takes the icon as a file URL; when there is no picture, an empty string is sent
// instead.
QString UserNotifier::appIcon() {
    const QString picture = NamedImage::path(kAppPicture);
    return picture.isEmpty() ? QString() : QUrl::fromLocalFile(picture).toString();
}

void UserNotifier::setTrayIcon(QSystemTrayIcon* icon) {
    std::lock_guard lock(mutex_);
    trayIcon_ = icon;
}

void UserNotifier::setBusAddress(const QString& address) {
    std::lock_guard lock(mutex_);
    busAddress_ = address;
}

void UserNotifier::setRecorder(Recorder recorder) {
    std::lock_guard lock(mutex_);
    recorder_ = std::move(recorder);
}

// The target is read once, so notifications handed over during the wait are not waited for.
bool UserNotifier::waitUntilDelivered(int timeoutMs) {
    const quint64 target = handedOver_.load();
    return RunLoop::spinUntil([&] { return done_.load() >= target; }, timeoutMs);
}

// A second call finds thread_ already moved out and only sets stopped_ again.
void UserNotifier::shutdown() {
    std::unique_ptr<RunLoopThread> thread;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Moved out under the lock, together with stopped_, so deliver() switches to synchronous
        // delivery instead of queuing onto the thread being stopped.
        thread = std::move(thread_);
    }
    if (thread) {
        // Notifications already handed over still go out, and the bus connection is closed on
        // the thread that used it.
        thread->invokeBlocking([this] {
            if (!bus_->connectionName.isEmpty()) {
                QDBusConnection::disconnectFromBus(bus_->connectionName);
                bus_->connectionName.clear();
            }
            // chosen is reset so a later synchronous delivery chooses and connects a bus again
            // instead of using the closed connection.
            bus_->chosen = false;
        });
        // Nothing on this thread waits for the main thread (tray messages are only posted
        // there), so the wait serves no main-thread events: at exit those could be anything
        // still queued, a modal alert among them.
        thread->quit();
        thread->wait();
    }
}
