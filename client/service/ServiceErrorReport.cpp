/*
 * Sends a reportError call through a new KestWSService, first choosing a service endpoint if none
 * has been chosen yet, and logs the reply's text or description when it arrives.
 */
#include "client/service/ServiceErrorReport.h"

#include "client/service/soap/KestWSService.h"
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/AuthReply.h"
#include "client/state/ServiceEndpoints.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/SoapReply.h"

void ServiceErrorReport::send(const QString& reason) {
    // The file id comes from the shared authorisation reply, which holds the job in flight.
    send(AuthReply::shared().fileId.load(), reason);
}

void ServiceErrorReport::send(std::int64_t jobFileId, const QString& reason) {
    ScopedTrace trace("ServiceErrorReport", "send");
    if (ServiceEndpoints::shared().serverUrl.get().isEmpty()) {
        // No service call chose an endpoint yet in this process.
        ServiceEndpointChoice::getMainServerUrl(ServiceEndpoints::shared().dr.load());
    }
    const std::unique_ptr<KestWSService> service = KestWSService::service();
    service->setLogging(true);
    // Only the low 32 bits of the id are sent: an id of 4294967297 (2^32 + 1) goes out as 1.
    const auto fileId = static_cast<qint32>(jobFileId);
    service->reportError(
        &ServiceErrorReport::reportErrorHandler, fileId,
        QStringLiteral("Program Version %1: Error %2")
            .arg(AppVersionNumber::sharedInstanceWelcome().getVersionNumber(), reason),
        QString(QLatin1String("")), QString(QLatin1String("")));
}

void ServiceErrorReport::reportErrorHandler(const SoapReply& reply) {
    Logger::log(QStringLiteral("reportError returned the value: %1")
                    .arg(reply.isText() ? reply.text() : reply.description()));
}
