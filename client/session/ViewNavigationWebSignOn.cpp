// Web single sign-on: the controller reads the signed-in user from the page the school's
// sign-on flow ends on, signs the user in with the service, keeps the page fresh and restarts
// the client after a while, so that no sign-on session outlives its user for long.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/service/WebSignOnValues.h"
#include "client/session/LoginOutlets.h"
#include "client/session/WebSignOnView.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Announcer.h"
#include "platform/foundation/HttpCookieStorage.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QThread>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <utility>

namespace {

// Everything the page is asked in one evaluation, so the address and the two values always
// come from the same document. An element that is missing leaves its key out (undefined).
const char* const kReadPageScript =
    "(function () {"
    "  var r = { href: window.location.href };"
    "  try { r.email = document.getElementById(\"u-email\").innerText; } catch (e) {}"
    "  try { r.cookie = document.getElementById(\"u-cookie\").innerText; } catch (e) {}"
    "  return r;"
    "})()";

// The school's sign-on flow reached its end page, but the page carried no session value.
const char* const kSignOnIncompleteText =
    "The sign-in with your school did not complete. Please sign in again below. If it fails "
    "again, contact your school's IT help desk.";

// Screen readers hear the message once the page has come back.
constexpr int kAnnouncementDelayMs = 1000;

// The timers' lengths are settings with the product's values as defaults, so that a run of
// the whole program under test need not wait ten minutes.
int secondsSetting(const char* key, int fallback) {
    bool ok = false;
    const double value = UserDefaults::string(QString::fromLatin1(key)).toDouble(&ok);
    return ok && value > 0 ? static_cast<int>(value * 1000) : fallback * 1000;
}

int reloadIntervalMs() {
    return secondsSetting("webSignOnReloadSeconds", 60);
}

int restartIntervalMs() {
    return secondsSetting("webSignOnRestartSeconds", 600);
}

QString signOnAddress() {
    return GeneralModel().plistValue(QStringLiteral("schoolShibUrlSession")).toString();
}

QString origin(const QUrl& url) {
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

void forget(QPointer<QTimer>& timer) {
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

void forgetReloadTimer() {
    QPointer<QTimer> timer = SessionFlags::shared().webReloadTimer.get();
    forget(timer);
    SessionFlags::shared().webReloadTimer.set(nullptr);
}

} // namespace

void ViewNavigation::attachWebSignOnView() {
    if (wizardWindow_ == nullptr) {
        return;
    }
    if (auto* web = wizardWindow_->findChild<WebSignOnView*>(QStringLiteral("webview"))) {
        connect(web, &WebSignOnView::loadFinished, this, &ViewNavigation::webView);
    }
}

// The spool poll asks for this at each of its turns. The page is left as it is while a
// sign-in runs, a load is under way, the user is on another host of the sign-on flow (the
// identity provider) or typing into the page: a load then would throw the user out of the
// sign-on. The reload timer the poll stopped is armed again instead.
void ViewNavigation::displayWebView() {
    ScopedTrace trace("ViewNavigation", "displayWebView");
    WebSignOnView* web = wizardWindow_ != nullptr
                             ? wizardWindow_->findChild<WebSignOnView*>(QStringLiteral("webview"))
                             : nullptr;
    QPointer<ViewNavigation> self(this);
    auto leave = [self](const QString& why) {
        Logger::log(QStringLiteral("ViewNavigation:: displayWebView: the page is left as it is: %1")
                        .arg(why));
        UserDefaults::remove(QStringLiteral("schoolShibUrlSession"));
        if (self && SessionFlags::shared().webLoginLoaded.exchange(1) == 0) {
            self->armWebSignOnTimers();
        }
    };
    if (web != nullptr && web->engineView() != nullptr) {
        if (webSignInRunning_) {
            leave(QStringLiteral("a sign-in runs"));
            return;
        }
        if (web->isLoading()) {
            leave(QStringLiteral("a page is loading"));
            return;
        }
        if (!WebSignOnValues::fromSignOnHost(web->url(), QUrl(signOnAddress()))) {
            leave(QStringLiteral("the user is on %1").arg(origin(web->url())));
            return;
        }
    }
    if (web == nullptr) {
        loadSignOnAddress(false, 0);
        return;
    }
    web->userIsTyping([self, leave](bool typing) {
        if (!self) {
            return;
        }
        if (typing) {
            leave(QStringLiteral("the user is typing into it"));
        } else {
            self->loadSignOnAddress(false, 0);
        }
    });
}

void ViewNavigation::webView(bool finished) {
    ScopedTrace trace("ViewNavigation", "webView");
    onLoginWindow([](LoginOutlets& o) { o.stopSpinner("loginProcess"); });
    WebSignOnView* web = wizardWindow_ != nullptr
                             ? wizardWindow_->findChild<WebSignOnView*>(QStringLiteral("webview"))
                             : nullptr;
    if (web == nullptr) {
        return;
    }
    // The padlock follows the page now shown, wherever the web controls are on view.
    onLoginWindow([](LoginOutlets& o) {
        const QWidget* shown = o.get(QStringLiteral("webview"));
        o.setHidden("greenLockIcon", shown == nullptr || shown->isHidden());
    });
    if (!finished) {
        // The timers are armed all the same, so that a page that could not be reached is tried
        // again by the reload.
        trace.log(QStringLiteral("the page did not load: %1").arg(origin(web->url())));
        if (SessionFlags::shared().webLoginLoaded.exchange(1) == 0) {
            armWebSignOnTimers();
        }
        return;
    }
    QPointer<ViewNavigation> self(this);
    web->evaluate(QString::fromLatin1(kReadPageScript), [self](const QVariant& result) {
        if (!self) {
            return;
        }
        ScopedTrace trace("ViewNavigation", "webView: page read");
        const QVariantMap page = result.toMap();
        const QString href = page.value(QStringLiteral("href")).toString();
        self->onLoginWindow([&href](LoginOutlets& o) {
            o.setText("addressBar", QStringLiteral("       %1").arg(href));
        });

        const std::optional<WebSignOnValues::Values> values =
            WebSignOnValues::read(page, QUrl(signOnAddress()));
        if (!values && page.contains(QStringLiteral("email"))) {
            trace.log(QStringLiteral("u-email and u-cookie from %1 ignored: not the school's "
                                     "sign-on host")
                          .arg(origin(QUrl(href))));
        }
        const bool signedIn = values.has_value();
        QString email;
        if (values) {
            email = values->email;
            UserDefaults::setValue(QStringLiteral("getUsername"), email);
            // The session value stays in memory: it is a password to the service.
            self->webSession_ = values->session;
        }

        if (self->feebackcount == 3) {
            self->showExitButton();
            self->feebackcount = 0;
        }
        ++self->feebackcount;

        SessionFlags& flags = SessionFlags::shared();
        if (flags.webLoginLoaded.exchange(1) == 0) {
            self->armWebSignOnTimers();
        }

        if (!signedIn) {
            return;
        }
        if (self->webSignInRunning_) {
            trace.log(QStringLiteral("a web sign-in is running; this one is ignored"));
            self->webSession_.clear();
            return;
        }
        // Without a session value no sign-in starts, so the page stays in view for another try.
        if (!self->webSession_.isEmpty()) {
            if (flags.windowTimer.get()) {
                self->invalidateWindowTimer();
            }
            self->enableBackButton();
            flags.webLoginPageLoaded.setYes();
            UserDefaults::setValue(QStringLiteral("displaynameSession"), email);
        }
        self->shibLoginFlow();
    });
}

void ViewNavigation::shibLoginFlow() {
    ScopedTrace trace("ViewNavigation", "shibLoginFlow");
    const QString user = UserDefaults::string(QStringLiteral("getUsername"));
    const QString session = std::exchange(webSession_, QString());
    UserDefaults::setValue(QStringLiteral("rememberMeSession"), user);
    GeneralModel model;
    const QString address = signOnAddress();

    // The next user starts without the sign-on session of this one.
    model.clearCookies();
    HttpCookieStorage& storage = HttpCookieStorage::shared();
    for (const QNetworkCookie& cookie : storage.cookies()) {
        storage.deleteCookie(cookie);
        // Named, never written out: the value is a sign-on session.
        Logger::log(QStringLiteral("cookie deleted:%1 domain=%2 path=%3")
                        .arg(QString::fromUtf8(cookie.name()), cookie.domain(), cookie.path()));
    }
    // Cookies the engine has not reported yet go too.
    QWebEngineProfile::defaultProfile()->cookieStore()->deleteAllCookies();
    WebSignOnView::removeCachedResponses();

    if (session.isEmpty()) {
        // Signing in with an empty password could only be refused. The school's page comes
        // back empty for another try: the line above it says why and what to do.
        trace.log(QStringLiteral("the page gave no session value for %1; no sign-in").arg(user));
        showWebSignOnIncomplete();
    } else if (webSignInRunning_) {
        trace.log(QStringLiteral("a web sign-in is running; this one is ignored"));
    } else {
        SessionFlags& flags = SessionFlags::shared();
        flags.changeSchool.setYes();
        flags.statusLogin.setYes();
        flags.guestSession.setNo();
        flags.signedOut.store(0);
        CurrentJob::shared().stopCurrentPrint.store(0);
        startWebSignIn(user, session);
    }
    loadSignOnPage(address);
}

// The sign-in takes the jobs that waited for it, as a typed sign-in does, on a thread of its
// own: an authorisation that uploads a job must not hold the window still.
void ViewNavigation::startWebSignIn(const QString& user, const QString& session) {
    ScopedTrace trace("ViewNavigation", "startWebSignIn");
    webSignInRunning_ = true;
    onLoginWindow([](LoginOutlets& o) {
        if (auto* web = o.as<WebSignOnView>(QStringLiteral("webview"))) {
            web->showMessage(QString());
        }
        o.disable({"webview"});
    });
    SessionFlags::shared().loginFailureCount.store(0);
    SharedInstances::shared().sharedLoginModal.set(std::make_shared<LoginModal>(user, session));
    QThread* worker = QThread::create([] { LoginController().loadDataWithOperation(); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QPointer<ViewNavigation> self(this);
    connect(worker, &QThread::finished, this, [self] {
        if (!self) {
            return;
        }
        ScopedTrace done("ViewNavigation", "startWebSignIn: sign-in ended");
        self->webSignInRunning_ = false;
        self->onLoginWindow([](LoginOutlets& o) { o.enable({"webview"}); });
    });
    worker->start();
}

void ViewNavigation::showWebSignOnIncomplete() {
    ScopedTrace trace("ViewNavigation", "showWebSignOnIncomplete");
    const QString text = QString::fromLatin1(kSignOnIncompleteText);
    onLoginWindow([&text](LoginOutlets& o) {
        auto* web = o.as<WebSignOnView>(QStringLiteral("webview"));
        if (web == nullptr) {
            return;
        }
        web->showMessage(text);
        QPointer<QWidget> window(o.window());
        Announcer::announceLater(
            kAnnouncementDelayMs, [window] { return Announcer::focusedElement(window); }, text);
    });
}

void ViewNavigation::loadSignOnPage(const QString& address) {
    onLoginWindow([&address](LoginOutlets& o) {
        o.setText("addressBar", QStringLiteral("       %1").arg(address));
        auto* web = o.as<WebSignOnView>(QStringLiteral("webview"));
        const QUrl url(address);
        if (web != nullptr && url.isValid() && !url.isEmpty()) {
            web->load(url);
        } else if (web != nullptr) {
            Logger::log(QStringLiteral("ViewNavigation:: load: no sign-on address to load"));
        }
    });
}

void ViewNavigation::armWebSignOnTimers() {
    ScopedTrace trace("ViewNavigation", "armWebSignOnTimers");
    if (!cookieClearTimer || !cookieClearTimer->isActive()) {
        forget(cookieClearTimer);
        auto* restart = new QTimer(this);
        restart->setSingleShot(true);
        restart->setInterval(restartIntervalMs());
        connect(restart, &QTimer::timeout, this, &ViewNavigation::clearCookieAfterInterval);
        restart->start();
        cookieClearTimer = restart;
    }
    forgetReloadTimer();
    auto* reload = new QTimer(this);
    reload->setSingleShot(true);
    reload->setInterval(reloadIntervalMs());
    connect(reload, &QTimer::timeout, this, &ViewNavigation::reloadAfterInterval);
    reload->start();
    SessionFlags::shared().webReloadTimer.set(reload);
}

void ViewNavigation::reloadAfterInterval() {
    ScopedTrace trace("ViewNavigation", "reloadAfterInterval");
    const bool visible = isWizardWindowVisible();
    forgetReloadTimer();
    if (!visible) {
        return;
    }
    WebSignOnView* web = wizardWindow_ != nullptr
                             ? wizardWindow_->findChild<WebSignOnView*>(QStringLiteral("webview"))
                             : nullptr;
    if (web == nullptr) {
        return;
    }
    QPointer<ViewNavigation> self(this);
    web->userIsTyping([self](bool typing) {
        if (!self) {
            return;
        }
        if (typing) {
            // A reload would throw away what the user is typing: it comes one interval later.
            Logger::log(QStringLiteral("ViewNavigation:: reloadAfterInterval: the user is typing "
                                       "into the page; the reload is postponed"));
            auto* reload = new QTimer(self.data());
            reload->setSingleShot(true);
            reload->setInterval(reloadIntervalMs());
            connect(reload, &QTimer::timeout, self.data(), &ViewNavigation::reloadAfterInterval);
            reload->start();
            SessionFlags::shared().webReloadTimer.set(reload);
            return;
        }
        if (!self->isWizardWindowVisible()) {
            return;
        }
        const QString address = signOnAddress();
        self->onLoginWindow([](LoginOutlets& o) { o.startSpinner("loginProcess"); });
        WebSignOnView::removeCachedResponses();
        SessionFlags::shared().webLoginLoaded = 0;
        self->loadSignOnPage(address);
    });
}

void ViewNavigation::clearCookieAfterInterval() {
    ScopedTrace trace("ViewNavigation", "clearCookieAfterInterval");
    if (!isWizardWindowVisible()) {
        forget(cookieClearTimer);
        return;
    }
    WebSignOnView* web = wizardWindow_ != nullptr
                             ? wizardWindow_->findChild<WebSignOnView*>(QStringLiteral("webview"))
                             : nullptr;
    const auto restart = [this] {
        GeneralModel().clearCookies();
        relaunchAfterDelay(1.0);
        forget(cookieClearTimer);
    };
    if (web == nullptr) {
        restart();
        return;
    }
    // The restart clears a page nobody uses; it never takes the page from a student who is
    // signing in on it (typing, or away at the school's identity provider): it comes one reload
    // interval later.
    const auto postpone = [this](const QString& why) {
        Logger::log(QStringLiteral("ViewNavigation:: clearCookieAfterInterval: %1; the restart is "
                                   "postponed")
                        .arg(why));
        forget(cookieClearTimer);
        auto* later = new QTimer(this);
        later->setSingleShot(true);
        later->setInterval(reloadIntervalMs());
        connect(later, &QTimer::timeout, this, &ViewNavigation::clearCookieAfterInterval);
        later->start();
        cookieClearTimer = later;
    };
    if (!WebSignOnValues::fromSignOnHost(web->url(), QUrl(signOnAddress()))) {
        postpone(QStringLiteral("the user is on %1").arg(origin(web->url())));
        return;
    }
    QPointer<ViewNavigation> self(this);
    web->userIsTyping([self, restart, postpone](bool typing) {
        if (!self) {
            return;
        }
        if (typing) {
            postpone(QStringLiteral("the user is typing into the page"));
        } else if (self->isWizardWindowVisible()) {
            restart();
        } else {
            forget(self->cookieClearTimer);
        }
    });
}
