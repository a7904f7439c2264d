/*
 * Mirrors one web engine profile's cookie store into a list that callers on any thread can read.
 * Each call that touches the engine goes through MainThread::run, which returns only after the
 * work has run. follow() moves the cookieAdded and cookieRemoved connections to a new profile's
 * store, and their handlers keep cookies_ in step with it. Until setProfile() is called, the first
 * cookies(), setCookie() or deleteCookie() call attaches the default profile, once an application
 * object exists.
 */
#include "platform/foundation/HttpCookieStorage.h"

#include "platform/foundation/MainThread.h"

#include <QCoreApplication>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

HttpCookieStorage::HttpCookieStorage() = default;

HttpCookieStorage& HttpCookieStorage::shared() {
    // A function-local static, so the lambda runs only once and every thread gets the same
    // instance.
    static HttpCookieStorage* instance = [] {
        HttpCookieStorage* storage = nullptr;
        // Born on the main thread with the engine it follows; the application owns it.
        MainThread::run([&storage] {
            storage = new HttpCookieStorage();
            storage->setParent(QCoreApplication::instance());
        });
        return storage;
    }();
    return *instance;
}

void HttpCookieStorage::setProfile(QWebEngineProfile* profile) {
    MainThread::run([this, profile] { follow(profile); });
}

void HttpCookieStorage::attachDefaultProfile() {
    // Does nothing once a profile is followed. It also does nothing before QCoreApplication
    // exists, because defaultProfile() needs an application.
    if (profile_.isNull() && QCoreApplication::instance() != nullptr) {
        follow(QWebEngineProfile::defaultProfile());
    }
}

void HttpCookieStorage::follow(QWebEngineProfile* profile) {
    // Passing the same profile again, or null, leaves the current connections and the list
    // untouched.
    if (profile == profile_.data() || profile == nullptr) {
        return;
    }
    QObject::disconnect(added_);
    QObject::disconnect(removed_);
    // The old profile's cookies are dropped before the new store reports its own.
    cookies_.set({});
    profile_ = profile;
    QWebEngineCookieStore* store = profile->cookieStore();
    added_ = connect(
        store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
            cookies_.update([&](QList<QNetworkCookie>& list) {
                // A cookie with the same identifier replaces the earlier entry instead of adding a
                // second one.
                list.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
                list.append(cookie);
            });
        });
    removed_ = connect(
        store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
            cookies_.update([&](QList<QNetworkCookie>& list) {
                list.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
            });
        });
    // A persistent profile reports the cookies it already holds.
    store->loadAllCookies();
}

QList<QNetworkCookie> HttpCookieStorage::cookies() {
    MainThread::run([this] { attachDefaultProfile(); });
    // Read on the calling thread; the list holds only what the engine has reported so far.
    return cookies_.get();
}

void HttpCookieStorage::setCookie(const QNetworkCookie& cookie, const QUrl& origin) {
    MainThread::run([&] {
        attachDefaultProfile();
        if (profile_) {
            profile_->cookieStore()->setCookie(cookie, origin);
        }
    });
}

void HttpCookieStorage::deleteCookie(const QNetworkCookie& cookie) {
    MainThread::run([&] {
        attachDefaultProfile();
        if (profile_) {
            profile_->cookieStore()->deleteCookie(cookie);
        }
    });
    // Removed from the list at once instead of waiting for cookieRemoved, so a cookies() call
    // right after this no longer shows the cookie.
    cookies_.update([&](QList<QNetworkCookie>& list) {
        list.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    });
}
