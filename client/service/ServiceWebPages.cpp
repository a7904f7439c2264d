/*
 * Reads the web and support site addresses from user defaults, falling back to built-in sites when
 * a default is empty. It builds page URLs by joining the site with a path and hands them to the
 * desktop's URL opener.
 */
#include "client/service/ServiceWebPages.h"

#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"

namespace {
const QString kDefaultWebSite = QStringLiteral("https://www.quor.example");
const QString kDefaultSupportSite = QStringLiteral("http://support.quor.example");
} // namespace

QString ServiceWebPages::webSite() {
    const QString site = UserDefaults::string(QLatin1String(kWebSiteKey));
    return site.isEmpty() ? kDefaultWebSite : site;
}

QUrl ServiceWebPages::supportSite() {
    const QString site = UserDefaults::string(QLatin1String(kSupportSiteKey));
    return QUrl(site.isEmpty() ? kDefaultSupportSite : site);
}

QUrl ServiceWebPages::page(const QString& path) {
    QString site = webSite();
    while (site.endsWith(QLatin1Char('/'))) {
        site.chop(1);
    }
    return QUrl(site + path);
}

bool ServiceWebPages::open(const QString& path) {
    return UrlOpener::open(page(path));
}
