#pragma once

#include <QString>
#include <QUrl>

// The service's web pages opened in the default browser ("/login", "/user/forgot-password",
// ...). The web site's address is the user default "serviceWebSite" (scheme and host, optionally
// a port), by default the service's public site.
class ServiceWebPages {
public:
    static constexpr const char* kWebSiteKey = "serviceWebSite";
    // The support site (http), the user default "serviceSupportSite", by default the service's.
    static constexpr const char* kSupportSiteKey = "serviceSupportSite";

    static QString webSite();
    static QUrl supportSite();
    // The page at `path` on the web site.
    static QUrl page(const QString& path);
    // Opens that page in the default browser; false when the desktop refused it.
    static bool open(const QString& path);
};
