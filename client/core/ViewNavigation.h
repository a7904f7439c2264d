#pragma once

#include "platform/foundation/Guarded.h"

#include <QObject>
#include <QString>

#include <memory>

class HttpPostConnection;

// The application controller. The one made at start-up drives the windows; "spare" instances
// made by plain construction carry no interface objects, and their operations change only
// process-wide state, settings, the store, the log, notifications and requests.
class ViewNavigation : public QObject {
    Q_OBJECT
public:
    explicit ViewNavigation(QObject* parent = nullptr);
    ~ViewNavigation() override;

    // Trims the client's log to the lines of its last four days (see ViewNavigationLogs.cpp).
    void clearLogFiles();

    // --- User notifications and analytics hits (ViewNavigationNotifications.cpp,
    // ViewNavigationAnalytics.cpp). Callable on any instance and from any thread.

    // Shows a desktop notification unless the user switched notifications "OFF".
    void showNotification(const QString& notificationTitle, const QString& notificationText);

    // Event hit.
    void sendReportToGoogle(const QString& category, const QString& eventAction,
                            const QString& screenName);
    // Exception hit: the description becomes "exd", the fatal flag "exf".
    void sendReportToGoogleExceptionType(const QString& exceptionDescription,
                                         const QString& exceptionType, const QString& screenName);
    // Screen-view hit.
    void sendScreenviewsToGoogle(const QString& screenName);

    // The last hit's connection; a new hit replaces it without cancelling the earlier one.
    std::shared_ptr<HttpPostConnection> connection() const { return connection_.get(); }

private:
    void sendHit(const QByteArray& body, const QString& successLine, const QString& failureLine);

    Guarded<std::shared_ptr<HttpPostConnection>> connection_;
    // --- end of notifications and analytics
};
