#include "client/core/ViewNavigation.h"

#include "client/core/AnalyticsHit.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/HttpPostConnection.h"

void ViewNavigation::sendReportToGoogle(const QString& category, const QString& eventAction,
                                        const QString& screenName) {
    ScopedTrace trace("ViewNavigation", "sendReportToGoogle");
    const AnalyticsHit hit =
        AnalyticsHit::event(AnalyticsHit::currentContext(), category, eventAction, screenName);
    sendHit(hit.body(),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection Successful"),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection could not be made"));
}

void ViewNavigation::sendReportToGoogleExceptionType(const QString& exceptionDescription,
                                                     const QString& exceptionType,
                                                     const QString& screenName) {
    ScopedTrace trace("ViewNavigation", "sendReportToGoogle");
    const AnalyticsHit hit = AnalyticsHit::exception(
        AnalyticsHit::currentContext(), exceptionDescription, exceptionType, screenName);
    sendHit(hit.body(),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection Successful"),
            QStringLiteral("ViewNavigation:: sendReportToGoogle: Connection could not be made"));
}

void ViewNavigation::sendScreenviewsToGoogle(const QString& screenName) {
    ScopedTrace trace("ViewNavigation", "sendScreenviewsToGoogle");
    const AnalyticsHit hit = AnalyticsHit::screenView(AnalyticsHit::currentContext(), screenName);
    sendHit(hit.body(), QStringLiteral("Connection Successful"),
            QStringLiteral("Connection could not be made"));
}

void ViewNavigation::sendHit(const QByteArray& body, const QString& successLine,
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
