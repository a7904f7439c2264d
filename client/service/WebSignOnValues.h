#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// What the school's web sign-on page hands the client once a user has signed on there: the
// e-mail and the session value of the page's "u-email" and "u-cookie" elements.
class WebSignOnValues {
public:
    // The e-mail and session count only from a page of the school's own sign-on host over
    // https: any other page could hand the client a user of its choosing.
    static bool fromSignOnHost(const QUrl& page, const QUrl& signOn);

    struct Values {
        QString email;   // trimmed
        QString session; // trimmed; a password to the service
    };
    // The values of a page read ("href", and "email" and "cookie" when the page has the
    // elements): none when the page has no e-mail or is not of the sign-on host.
    static std::optional<Values> read(const QVariantMap& page, const QUrl& signOn);
};
