#include "client/store/GeneralModel.h"
#include "platform/foundation/HttpCookieStorage.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

QStringList cookieDomains() {
    QStringList domains;
    for (const QNetworkCookie& cookie : HttpCookieStorage::shared().cookies()) {
        domains << cookie.domain() + "/" + QString::fromUtf8(cookie.name());
    }
    domains.sort();
    return domains;
}

// Serves the application's events until the engine has reported what was asked of it.
bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

QNetworkCookie cookie(const char* name, const char* domain) {
    QNetworkCookie c(name, "session-value");
    c.setDomain(QString::fromLatin1(domain));
    c.setPath("/");
    return c;
}

TEST(ClearCookies, DeletesExactlyTheCookiesOfTheSchoolDomain) {
    TestEnvironment env;
    // The engine reads this when it starts, at the first page below; as root it refuses to
    // start inside its sandbox.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine's cookie store comes alive with the first page, as with the sign-on view.
    QWebEnginePage page(QWebEngineProfile::defaultProfile());
    bool loaded = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.setHtml("<html><body></body></html>", QUrl("https://blank.invalid/"));
    ASSERT_TRUE(waitFor([&] { return loaded; }));

    HttpCookieStorage& storage = HttpCookieStorage::shared();
    storage.setCookie(cookie("a", ".sso.seven.example"), QUrl("https://sso.seven.example/"));
    storage.setCookie(cookie("b", "seven.example"), QUrl("https://seven.example/"));
    storage.setCookie(cookie("c", "eight.example"), QUrl("https://eight.example/"));
    ASSERT_TRUE(waitFor([] { return cookieDomains().size() == 3; }))
        << cookieDomains().join(" ").toStdString();

    GeneralModel model;
    // No school domain stored: nothing is deleted.
    model.clearCookies();
    EXPECT_EQ(cookieDomains().size(), 3);

    QStringList removedByEngine;
    QObject::connect(
        QWebEngineProfile::defaultProfile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved,
        &page, [&](const QNetworkCookie& c) { removedByEngine << QString::fromUtf8(c.name()); });
    ASSERT_TRUE(model.updatePlistValues({{"schoolDomainSession", "@seven.example"}}));
    model.clearCookies();
    EXPECT_EQ(cookieDomains(), QStringList{".eight.example/c"});
    // The engine itself dropped them.
    EXPECT_TRUE(waitFor([&] { return removedByEngine.size() == 2; }));
    removedByEngine.sort();
    EXPECT_EQ(removedByEngine, (QStringList{"a", "b"}));
    EXPECT_EQ(cookieDomains(), QStringList{".eight.example/c"});

    // A domain text without its "@" names the same school, and no other whose name ends in it.
    storage.setCookie(cookie("d", "seven.example"), QUrl("https://seven.example/"));
    storage.setCookie(cookie("e", "eleven.example"), QUrl("https://eleven.example/"));
    ASSERT_TRUE(waitFor([] { return cookieDomains().size() == 3; }))
        << cookieDomains().join(" ").toStdString();
    ASSERT_TRUE(model.updatePlistValues({{"schoolDomainSession", "seven.example"}}));
    model.clearCookies();
    EXPECT_EQ(cookieDomains(), (QStringList{".eight.example/c", ".eleven.example/e"}));
}

} // namespace
