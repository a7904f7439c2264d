#pragma once

#include "client/core/FileDetail.h"
#include "platform/foundation/Guarded.h"

#include <QObject>
#include <QString>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class HttpPostConnection;
class QThread;
class RunLoopThread;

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

    // --- Spool poll and job intake (ViewNavigationPoll.cpp).

    // Starts the poll thread: its own event loop with the repeating poll timer.
    void startPollThread();
    void stopPollThread();
    // Body of the poll thread: arms the repeating timer that runs startPrintJob.
    void doPrintJob();
    // One poll of the spool folder. A poll never starts while one runs on the poll thread.
    void startPrintJob();
    // Printer determination and the paper-size gate for the job in CurrentJob.
    virtual void startOperation();
    // Retry of the signed-in user's unuploaded jobs, on a background thread of its own.
    void syncing();
    void doSyncingOperation();
    // The rows of the last retry.
    std::vector<FileDetail> fetchedRecordsArray() const;

    // Poll timer interval; tests shorten it instead of waiting for the real 3.0 s.
    static void setPollIntervalForTesting(int milliseconds);
    static int pollInterval();

    // "no" while a lab user is signed in (set by the inactivity sign-out).
    Guarded<QString> checkLogoutScreen;

    // --- Window and session operations the poll asks for. They act on the interface objects
    // of the controller made at start-up; a spare controller has none, so they change nothing
    // on screen. Declared virtual so that the windows built later plug in here.
    QWidget* wizardWindow() const { return wizardWindow_; }
    void setWizardWindow(QWidget* window) { wizardWindow_ = window; }

    virtual void bringWindowForward();
    virtual bool isWizardWindowVisible();
    virtual void closeWizardWindow();
    virtual void relaunchAfterDelay(double seconds);
    virtual void displaySessionViews();
    virtual void displayLabUserViewStartOPeration();
    virtual void showGuestPrinting();
    virtual void hideGuestPrinting();
    virtual void showProgressBar();
    virtual void displayWebView();
    virtual void emptyUserNameAndPassword();
    virtual void showCompleteAlertInDelegate();
    virtual void showPrintAlert();
    virtual void guestPrint();
    virtual void updateNormalIcon();

private:
    void runSessionSchoolViews();
    void sendHit(const QByteArray& body, const QString& successLine, const QString& failureLine);

    Guarded<std::shared_ptr<HttpPostConnection>> connection_;
    // --- end of notifications and analytics

    // The wizard window of the controller made at start-up; spare controllers have none.
    QPointer<QWidget> wizardWindow_;

    std::unique_ptr<RunLoopThread> pollThread_;
    std::unique_ptr<QThread> syncThread_;
    std::atomic<bool> pollRunning_{false};
    // When the previous poll began: a job that arrived while a long pipeline run kept the
    // poll away is still taken although it is older than the age window.
    std::optional<QDateTime> previousPollStart_;
    Guarded<std::vector<FileDetail>> fetchedRecordsArray_;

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
