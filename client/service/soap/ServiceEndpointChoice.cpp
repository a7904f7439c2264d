/*
 * Picks the environment from BundleConfig, maps it to the service endpoint, and builds the
 * print-server endpoint. Each getter writes its result into ServiceEndpoints, where proxies made
 * afterwards read it.
 */
#include "client/service/soap/ServiceEndpointChoice.h"

#include "client/service/ServiceSettings.h"
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/ServiceEndpoints.h"
#include "platform/foundation/ScopedTrace.h"

int ServiceEndpointChoice::getEnvironmentfromLocaxml() {
    ScopedTrace trace("ServiceEndpointChoice", "getEnvironmentfromLocaxml");
    const QString environment = BundleConfig::shared().Environment.get();
    // Matches are exact and case-sensitive: "prod", an empty text or any other value all fall
    // through to PROD below.
    if (environment == QLatin1String("PROD")) {
        return PROD;
    }
    if (environment == QLatin1String("DEV")) {
        return DEV;
    }
    if (environment == QLatin1String("STAGING")) {
        return STAGING;
    }
    if (environment == QLatin1String("TEST")) {
        return TEST;
    }
    return PROD;
}

QString ServiceEndpointChoice::serviceUrl(int environment, bool dr) {
    const QString servicePath = QString::fromLatin1(kServicePath);
    switch (environment) {
    case STAGING:
        return QStringLiteral("https://") + ServiceSettings::stagingHost() + servicePath;
    // Only TEST uses the dr flag, and its URL ends in "/" without the service path; DEV is plain
    // http on localhost.
    case TEST:
        return QStringLiteral("https://") +
               (dr ? ServiceSettings::preStagingAltHost() : ServiceSettings::preStagingHost()) +
               QStringLiteral("/");
    case DEV:
        return QStringLiteral("http://localhost:%1/").arg(ServiceSettings::developmentPort());
    case PROD:
    default:
        return QStringLiteral("https://") + ServiceSettings::productionHost() + servicePath;
    }
}

QString ServiceEndpointChoice::getMainServerUrl(bool dr) {
    ScopedTrace trace("ServiceEndpointChoice", "getMainServerUrl");
    const QString url = serviceUrl(getEnvironmentfromLocaxml(), dr);
    ServiceEndpoints::shared().serverUrl.set(url);
    return url;
}

QString ServiceEndpointChoice::getPrintServerUrl() {
    ScopedTrace trace("ServiceEndpointChoice", "getPrintServerUrl");
    return getPrintServerUrl(AuthReply::shared().pSIPs.get());
}

QString ServiceEndpointChoice::getPrintServerUrl(const QString& printServer) {
    QString url = QStringLiteral("https://") + printServer;
    if (const int port = ServiceSettings::printServerPort(); port != 0) {
        url += QStringLiteral(":%1").arg(port);
    }
    url += QString::fromLatin1(kPrintServerPath);
    // Stored so that the next kestPSWSDL made uses this server.
    ServiceEndpoints::shared().psServerUrl.set(url);
    return url;
}
