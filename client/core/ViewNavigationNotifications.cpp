#include "client/core/ViewNavigation.h"

#include "platform/appkit/UserNotifier.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

void ViewNavigation::showNotification(const QString& notificationTitle,
                                      const QString& notificationText) {
    ScopedTrace trace("ViewNavigation", "showNotification");
    trace.log(QStringLiteral("Inputs -> notificationTitle:%1, notificationText:%2")
                  .arg(notificationTitle, notificationText));
    // Only the exact word silences; any other value, or none, keeps notifications on.
    if (UserDefaults::string(QStringLiteral("notificationStatus")) == QLatin1String("OFF")) {
        return;
    }
    UserNotification notification;
    notification.title = notificationTitle;
    notification.informativeText = notificationText;
    UserNotifier::defaultCenter().deliver(notification);
}
