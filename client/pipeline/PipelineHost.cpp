#include "client/pipeline/PipelineHost.h"

#include "client/service/AnalyticsHit.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/JobSettings.h"
#include "client/state/PrintServerList.h"
#include "client/state/SharedInstances.h"
#include "platform/appkit/UserNotifier.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpPostConnection.h"

PipelineHost::~PipelineHost() = default;

void PipelineHost::sendReportToGoogle(const QString& category, const QString& eventAction,
                                      const QString& screenName) {
    ScopedTrace trace("ViewNavigation", "sendReportToGoogle");
    const AnalyticsHit hit =
        AnalyticsHit::event(AnalyticsHit::currentContext(), category, eventAction, screenName);
    sendHit(hit.body(),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection Successful"),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection could not be made"));
}

void PipelineHost::sendReportToGoogleExceptionType(const QString& exceptionDescription,
                                                   const QString& exceptionType,
                                                   const QString& screenName) {
    ScopedTrace trace("ViewNavigation", "sendReportToGoogle");
    const AnalyticsHit hit = AnalyticsHit::exception(
        AnalyticsHit::currentContext(), exceptionDescription, exceptionType, screenName);
    sendHit(hit.body(),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection Successful"),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection could not be made"));
}

void PipelineHost::sendScreenviewsToGoogle(const QString& screenName) {
    ScopedTrace trace("ViewNavigation", "sendScreenviewsToGoogle");
    const AnalyticsHit hit = AnalyticsHit::screenView(AnalyticsHit::currentContext(), screenName);
    sendHit(hit.body(), QStringLiteral("Connection Successful"),
            QStringLiteral("Connection could not be made"));
}

void PipelineHost::sendHit(const QByteArray& body, const QString& successLine,
                           const QString& failureLine) {
    const HttpPostConnection::Headers headers{
        {"Content-Length", QByteArray::number(body.size())},
        {"Content-Type", "application/x-www-form-urlencoded"},
    };
    // Fire and forget: the reply is not used. The delegate does not refer to this instance,
    // which is often a spare made for this one call and gone before the reply arrives.
    HttpPostConnection::Delegate delegate;
    delegate.didFinishLoading = [] { Logger::log(QStringLiteral("connectionDidFinishLoading")); };
    delegate.didFailWithError = [](const QString& error) {
        Logger::log(QStringLiteral("Error : %1").arg(error));
    };
    std::shared_ptr<HttpPostConnection> made =
        HttpPostConnection::start(AnalyticsHit::collectUrl(), headers, body, std::move(delegate));
    Logger::log(made ? successLine : failureLine);
    connection_.set(std::move(made));
}

void PipelineHost::showNotification(const QString& notificationTitle,
                                    const QString& notificationText) {
    ScopedTrace trace("ViewNavigation", "showNotification");
    trace.log(QStringLiteral("Inputs -> notificationTitle:%1, notificationText:%2")
                  .arg(notificationTitle, notificationText));
    // Only the exact word silences; any other value, or none, keeps notifications on.
    if (UserDefaults::string(QStringLiteral("notificationStatus")) == QLatin1String("OFF")) {
        return;
    }
    // A job on its way is told so once, when the student printed or retried it; a try the
    // client makes on its own is shown in the panel ("Retrying"), not announced again.
    const bool onTheWay = notificationTitle == QLatin1String("Processing") ||
                          notificationTitle == QLatin1String("Uploading");
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (onTheWay && JobRetryWatch::isRetrying(uuid)) {
        trace.log(QStringLiteral("not shown: the client sends job %1 on its own").arg(uuid));
        return;
    }
    if (onTheWay) {
        JobRetryWatch::noteOnTheWayShown(uuid);
    }
    UserNotification notification;
    notification.title = notificationTitle;
    notification.informativeText = notificationText;
    // The stages of the job in flight are one notification that each stage replaces, so the
    // desktop shows where the job is instead of a stack of its past stages.
    static const QStringList jobStages{
        QStringLiteral("Processing"),   QStringLiteral("Uploading"),
        QStringLiteral("Uploaded"),     QStringLiteral("Print uploaded"),
        QStringLiteral("Process"),      QStringLiteral("Upload failed"),
        QStringLiteral("Not sent yet"), QStringLiteral("Print job not sent")};
    if (jobStages.contains(notificationTitle)) {
        notification.replaceKey = QStringLiteral("job:") + JobSettings::shared().docName.get();
    }
    UserNotifier::defaultCenter().deliver(notification);
}

void PipelineHost::transformIPs(const QString& pSIPs) {
    ScopedTrace trace("ViewNavigation", "transformIPs");
    // Empty parts are kept: the upload's server choice counts them as the service sent them.
    PrintServerList::shared().ips.set(pSIPs.isNull() ? QStringList()
                                                     : pSIPs.split(QLatin1Char('^')));
}

namespace {
Guarded<std::function<void()>>& syncingHandler() {
    static Guarded<std::function<void()>> handler;
    return handler;
}
} // namespace

void PipelineHost::setSyncingHandler(std::function<void()> handler) {
    syncingHandler().set(std::move(handler));
}

void PipelineHost::syncing() {
    if (const auto handler = syncingHandler().get()) {
        handler();
    } else {
        Logger::log(QStringLiteral("ViewNavigation:: syncing: no application to run the retry"));
    }
}

std::shared_ptr<PipelineHost> PipelineHost::shared() {
    std::shared_ptr<PipelineHost> host = SharedInstances::shared().sharedViewNavigation.get();
    if (!host) {
        host = newShared();
    }
    return host;
}

std::shared_ptr<PipelineHost> PipelineHost::newShared() {
    auto host = std::make_shared<PipelineHost>();
    SharedInstances::shared().sharedViewNavigation.set(host);
    return host;
}
