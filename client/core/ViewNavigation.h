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

public:
    // --- Paper-size gates and print start (ViewNavigationPrintStart.cpp). They work on the
    // job in flight (CurrentJob, JobSettings) on the calling thread (the poll thread or a
    // background thread); the authorisation they start runs the rest of the pipeline before
    // they return.

    // PDF-queue job: refuses paper sizes the service or the school does not accept, else
    // starts the print.
    void checkingPdfPapersize();
    // PostScript-queue job: refuses paper sizes the service does not accept, else starts the
    // print.
    void checkingR450Papersize();
    // Refusal of a PDF-queue job: its rows and spool files are removed and the user is told
    // with an alert carrying `message`.
    void clearPSFiles(const QString& message);
    // Stamps the job with the school and computer type, and authorises it with the stored
    // credentials of the signed-in user.
    void startPrintProcess();

    // Splits the print-server text of the last authorisation at every "^" into
    // PrintServerList ips (ViewNavigationServers.cpp).
    void transformIPs(const QString& pSIPs);
    // --- end of paper-size gates and print start
};
