/*
 * Decides whether a sign-on page's values may be used and, if so, returns its e-mail and session,
 * both trimmed.
 */
#include "client/service/WebSignOnValues.h"

bool WebSignOnValues::fromSignOnHost(const QUrl& page, const QUrl& signOn) {
    const QString https = QStringLiteral("https");
    return page.isValid() && signOn.isValid() && page.scheme() == https &&
           signOn.scheme() == https && !signOn.host().isEmpty() &&
           page.host().compare(signOn.host(), Qt::CaseInsensitive) == 0 &&
           page.port(443) == signOn.port(443);
}

std::optional<WebSignOnValues::Values> WebSignOnValues::read(const QVariantMap& page,
                                                             const QUrl& signOn) {
    if (!page.contains(QStringLiteral("email")) ||
        !fromSignOnHost(QUrl(page.value(QStringLiteral("href")).toString()), signOn)) {
        return std::nullopt;
    }
    // A page without "cookie" gives an empty session rather than none.
    return Values{page.value(QStringLiteral("email")).toString().trimmed(),
                  page.value(QStringLiteral("cookie")).toString().trimmed()};
}
