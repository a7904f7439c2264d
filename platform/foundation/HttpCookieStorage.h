#pragma once

#include "platform/foundation/Guarded.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QWebEngineProfile;

// The cookies of the web view, in place of the platform's shared HTTP cookie storage. It
// follows one web engine profile's cookie store: the web view's once that is set, the default
// profile until then. The engine reports its cookies as they come and go; this keeps the list.
// May be used from any thread: the engine itself is driven on the main thread.
class HttpCookieStorage : public QObject {
    Q_OBJECT
public:
    static HttpCookieStorage& shared();

    // Follows the profile of the web view from now on.
    void setProfile(QWebEngineProfile* profile);
    // The cookies the store holds as far as the engine has reported them.
    QList<QNetworkCookie> cookies();
    void setCookie(const QNetworkCookie& cookie, const QUrl& origin = QUrl());
    void deleteCookie(const QNetworkCookie& cookie);

private:
    HttpCookieStorage();
    // Main thread only.
    void follow(QWebEngineProfile* profile);
    void attachDefaultProfile();

    QPointer<QWebEngineProfile> profile_;
    QMetaObject::Connection added_;
    QMetaObject::Connection removed_;
    Guarded<QList<QNetworkCookie>> cookies_;
};
