#pragma once

#include "platform/foundation/Guarded.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class HttpPostConnection;

// What the job's road asks of the application controller: user notifications, analytics hits,
// the print-server list and the retry of unuploaded jobs. The controller is a PipelineHost; where
// the road has none at hand it makes a spare one, which does the same without windows. So the
// road never includes the application above it. Callable on any instance and from any thread.
class PipelineHost {
public:
    PipelineHost() = default;
    virtual ~PipelineHost();
    PipelineHost(const PipelineHost&) = delete;
    PipelineHost& operator=(const PipelineHost&) = delete;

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

    // Splits the print-server text of the last authorisation at every "^" into
    // PrintServerList ips.
    void transformIPs(const QString& pSIPs);

    // Retry of the signed-in user's unuploaded jobs. The application controller runs it on a
    // thread of its own; a spare hands it to the handler the application installed.
    virtual void syncing();
    static void setSyncingHandler(std::function<void()> handler);

    // The shared host (SharedInstances), made as a spare when none is held.
    static std::shared_ptr<PipelineHost> shared();
    // A new spare that also becomes the shared host.
    static std::shared_ptr<PipelineHost> newShared();

private:
    void sendHit(const QByteArray& body, const QString& successLine, const QString& failureLine);

    Guarded<std::shared_ptr<HttpPostConnection>> connection_;
};
