// Web sign-on layouts of the login page: the school's sign-on page in the web view, the switch
// between it and the form, and the moves of the switch button.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/session/WebSignOnView.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QUrl>

namespace {

// A missing or non-numeric "enableGuest" gives 0 through toInt. So every guest == 1 test below
// fails unless the value is exactly 1.
int guestSetting() {
    return UserDefaults::string(QStringLiteral("enableGuest")).toInt();
}

// Each reader of the guest setting removes it after its layout has been posted. A second reader
// before the value is stored again therefore sees 0.
void forgetGuestSetting() {
    UserDefaults::remove(QStringLiteral("enableGuest"));
}

// The web layouts: the page instead of the form. `backButtonStudent`: shown, hidden or left
// (-1); `noAccountImage` shown or hidden. The page has one Back, `backButtonStudent`: the second
// one (`backButHidden`) beside it would only repeat it on a personal computer, and on a lab
// computer, where Back leaves nothing, stand there dead.
void webLayout(LoginOutlets& o, int backButtonStudent, bool noAccountImage) {
    // The page comes into view anew: what the last sign-on left said goes.
    if (auto* web = o.as<WebSignOnView>(QStringLiteral("webview"))) {
        web->showMessage(QString());
    }
    o.hide(LoginOutlets::kCredentialFields);
    o.hide(LoginOutlets::kCredentialControls);
    o.show(LoginOutlets::kWebControls);
    // A value of 1 shows the student Back, 0 hides it, and a negative value leaves it as it was.
    // For example, showSessionLogin passes 0 and showSession passes 1.
    if (backButtonStudent >= 0) {
        o.setHidden("backButtonStudent", backButtonStudent == 0);
    }
    o.hide({"backButHidden"});
    o.hide({"backBut", "SignBut", "shibLogin", "guestPrinting"});
    o.hide({"noAccount", "guestRegistration"});
    o.hide(LoginOutlets::kInternalAccountControls);
    // Only showSessionLogin passes true. Every other web layout hides noAccountImage.
    o.setHidden("noAccountImage", !noAccountImage);
}

// Both load paths clear the cache before loading, so the page comes from the network rather than a
// stored response.
void clearUrlCache() {
    WebSignOnView::removeCachedResponses();
}

} // namespace

// The page with no student Back and with noAccountImage on view.
void ViewNavigation::showSessionLogin() {
    ScopedTrace trace("ViewNavigation", "showSessionLogin");
    onLoginWindow([](LoginOutlets& o) { webLayout(o, 0, true); });
}

// The page with the student Back shown and noAccountImage hidden.
void ViewNavigation::showSession() {
    ScopedTrace trace("ViewNavigation", "showSession");
    onLoginWindow([](LoginOutlets& o) { webLayout(o, 1, false); });
}

// Runs showSession unchanged, including its trace name.
void ViewNavigation::displayShibViews() {
    showSession();
}

// Leaves the student Back as it was and also blanks loginErrors. Otherwise it is the same as
// displaySessionViews.
void ViewNavigation::showShibViews() {
    ScopedTrace trace("ViewNavigation", "showShibViews");
    onLoginWindow([](LoginOutlets& o) {
        webLayout(o, -1, false);
        o.setText("loginErrors", QString());
    });
}

void ViewNavigation::displaySessionViews() {
    ScopedTrace trace("ViewNavigation", "displaySessionViews");
    onLoginWindow([](LoginOutlets& o) { webLayout(o, -1, false); });
}

// clearCache: 0 never, 1 before the spinner starts, 2 after the address bar is set.
void ViewNavigation::loadSignOnAddress(bool spinner, int clearCache) {
    // The address is read once before the post and removed after it returns. A second call with no
    // new address in between finds it empty and only logs.
    const QString address = UserDefaults::string(QStringLiteral("schoolShibUrlSession"));
    onLoginWindow([&](LoginOutlets& o) {
        if (clearCache == 1) {
            clearUrlCache();
        }
        if (spinner) {
            o.startSpinner("loginProcess");
        }
        // The address bar shows seven spaces and then the address, the same padding webView and
        // loadSignOnPage use.
        o.setText("addressBar", QStringLiteral("       %1").arg(address));
        if (clearCache == 2) {
            clearUrlCache();
        }
        auto* web = o.as<WebSignOnView>(QStringLiteral("webview"));
        const QUrl url(address);
        // An empty or invalid address leaves the current page in place. With no web view, nothing
        // loads and nothing is logged.
        if (web != nullptr && url.isValid() && !url.isEmpty()) {
            web->load(url);
        } else if (web != nullptr) {
            Logger::log(QStringLiteral("ViewNavigation:: load: no sign-on address to load"));
        }
    });
    UserDefaults::remove(QStringLiteral("schoolShibUrlSession"));
}

void ViewNavigation::loadShibUrl() {
    ScopedTrace trace("ViewNavigation", "loadShibUrl");
    // Cache cleared first, before the spinner starts.
    loadSignOnAddress(true, 1);
}

void ViewNavigation::loadWebUrl() {
    ScopedTrace trace("ViewNavigation", "loadWebUrl");
    // Cache cleared after the address bar is set but still before the load.
    loadSignOnAddress(true, 2);
}

void ViewNavigation::displayWebViewContent() {
    ScopedTrace trace("ViewNavigation", "displayWebViewContent");
    // Only the exact text "STUDENT" enables backBut. backButtonStudent and SignBut are enabled in
    // every case.
    const bool student = GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString() ==
                         QLatin1String("STUDENT");
    onLoginWindow([student](LoginOutlets& o) {
        if (student) {
            o.enable({"backBut"});
        }
        o.enable({"backButtonStudent"});
        o.stopSpinner("loginProcess");
        // The service has answered the sign-in, whatever it said: the form is no longer busy.
        o.stopSpinner("progressingBar");
        TextFlag& loaded = SessionFlags::shared().webLoginPageLoaded;
        // The flag is consumed here. webView sets it once a page gives a session value, so the web
        // controls come back once per sign-in, with loginHeader hidden.
        if (loaded.isYes()) {
            loaded.setNo();
            o.show(LoginOutlets::kWebControls);
            o.hide({"loginHeader"});
        }
        o.enable({"SignBut"});
    });
}

// Switches from the page to the empty form. It shows and clears the credential fields, hides the
// web controls and student Back, then hands keyViewLoop seven names in this order.
void ViewNavigation::goToNonShib() {
    ScopedTrace trace("ViewNavigation", "goToNonShib");
    onLoginWindow([](LoginOutlets& o) {
        o.show(LoginOutlets::kCredentialFields);
        o.hide({"nonShibbolethLogin", "guestPrinting"});
        o.show({"noAccountSession"});
        o.hide({"loginProcess"});
        o.empty(LoginOutlets::kCredentialFields);
        o.hide(LoginOutlets::kWebControls);
        o.hide({"backButtonStudent"});
        o.show(LoginOutlets::kCredentialControls);
        o.keyViewLoop({QStringLiteral("username"), QStringLiteral("password"),
                       QStringLiteral("SignBut"), QStringLiteral("forgotPassword"),
                       QStringLiteral("noAccountSession"), QStringLiteral("shibLogin"),
                       QStringLiteral("helpButton")});
    });
}

void ViewNavigation::nonShibAllignment() {
    ScopedTrace trace("ViewNavigation", "nonShibAllignment");
    onLoginWindow([](LoginOutlets& o) {
        Logger::log(QStringLiteral("lll %1").arg(o.x("nonShibbolethLogin")));
        for (const char* name : {"nonShibbolethLogin", "noAccountSession"}) {
            // Checked per widget. For example, an x of 150 is moved by -100, while an x of 86 or
            // less is left where it is.
            if (o.x(name) > 86) {
                o.moveX(name, -100);
            }
        }
    });
}

void ViewNavigation::shibHideBack() {
    ScopedTrace trace("ViewNavigation", "shibHideBack");
    onLoginWindow([](LoginOutlets& o) {
        o.show({"shibLogin"});
        o.hide({"backBut"});
    });
}

void ViewNavigation::shibHideGuest() {
    ScopedTrace trace("ViewNavigation", "shibHideGuest");
    onLoginWindow([](LoginOutlets& o) {
        o.hide({"guestPrinting"});
        o.show({"backBut"});
    });
}

void ViewNavigation::shibHideNoAccount() {
    ScopedTrace trace("ViewNavigation", "shibHideNoAccount");
    onLoginWindow([](LoginOutlets& o) {
        // Shows the internal-account controls and SignBut, and hides backButHidden, which
        // webLayout also hides.
        o.showInternalAccountControls();
        o.show({"SignBut"});
        o.hide({"backButHidden"});
    });
}

void ViewNavigation::showLabUserLogin() {
    ScopedTrace trace("ViewNavigation", "showLabUserLogin");
    // Read before the post so the lambda gets a copy. The setting is removed after the post
    // returns.
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        o.show({"nonShibbolethLogin"});
        // guestPrinting is shown only for a guest value of exactly 1. guestShift still gets 0 or
        // any other value.
        if (guest == 1) {
            o.show({"guestPrinting"});
        }
        o.guestShift("nonShibbolethLogin", guest);
        o.hide({"noAccountSession"});
    });
    forgetGuestSetting();
}

void ViewNavigation::labUserButtonAllignment() {
    ScopedTrace trace("ViewNavigation", "labUserButtonAllignment");
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        // Like showLabUserLogin, but it also shows noAccountImage and hides the student Back.
        o.show({"nonShibbolethLogin", "noAccountImage"});
        o.guestShift("nonShibbolethLogin", guest);
        if (guest == 1) {
            o.show({"guestPrinting"});
        }
        o.hide({"noAccountSession", "backButtonStudent"});
    });
    forgetGuestSetting();
}

void ViewNavigation::displayLabUserViewStartOPeration() {
    ScopedTrace trace("ViewNavigation", "displayLabUserViewStartOPeration");
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        o.show({"nonShibbolethLogin"});
        o.guestShift("nonShibbolethLogin", guest);
    });
    forgetGuestSetting();
}

void ViewNavigation::sessionViewInGuest() {
    ScopedTrace trace("ViewNavigation", "sessionViewInGuest");
    const int guest = guestSetting();
    // Only the guest shift, with no widget shown or hidden.
    onLoginWindow([guest](LoginOutlets& o) { o.guestShift("nonShibbolethLogin", guest); });
    forgetGuestSetting();
}

void ViewNavigation::shibLoginButtonAllignment() {
    ScopedTrace trace("ViewNavigation", "shibLoginButtonAllignment");
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        o.show({"nonShibbolethLogin", "noAccountImage"});
        o.guestShift("nonShibbolethLogin", guest);
    });
    forgetGuestSetting();
}

// The table maps the second "shibLoginButtonAllignment" row here, under the first pass's trace
// name. When the first pass ran just before, it already removed enableGuest, so guest reads 0
// unless the value was stored again.
void ViewNavigation::shibLoginButtonAllignmentSecondPass() {
    ScopedTrace trace("ViewNavigation", "shibLoginButtonAllignment");
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        o.show({"nonShibbolethLogin", "noAccountImage"});
        const int x = o.x("nonShibbolethLogin");
        Logger::log(QStringLiteral("lll %1").arg(x));
        // With x 150 and guest 1, x becomes 50. With x 40 and guest 0, x becomes 140. An x of
        // exactly 86, or any other mix such as x 150 with guest 0, leaves it unmoved.
        if (x > 86 && guest == 1) {
            o.setX("nonShibbolethLogin", x - 100);
        } else if (x < 86 && guest == 0) {
            o.setX("nonShibbolethLogin", x + 100);
        }
    });
    forgetGuestSetting();
}

void ViewNavigation::shibAllignment() {
    ScopedTrace trace("ViewNavigation", "shibAllignment");
    onLoginWindow([](LoginOutlets& o) { o.directoryShift("nonShibbolethLogin"); });
}

void ViewNavigation::hideAccountSession() {
    ScopedTrace trace("ViewNavigation", "hideAccountSession");
    onLoginWindow([](LoginOutlets& o) { o.hide({"noAccountSession"}); });
}

void ViewNavigation::showBackButton() {
    ScopedTrace trace("ViewNavigation", "showBackButton");
    onLoginWindow([](LoginOutlets& o) { o.show({"backButtonStudent"}); });
}

void ViewNavigation::hideBackButtonStudent() {
    ScopedTrace trace("ViewNavigation", "hideBackButtonStudent");
    onLoginWindow([](LoginOutlets& o) { o.hide({"backButtonStudent"}); });
}

// webView shows this when its feebackcount reaches 3, then counts from 0 again.
void ViewNavigation::showExitButton() {
    ScopedTrace trace("ViewNavigation", "showExitButton");
    onLoginWindow([](LoginOutlets& o) { o.show({"exitBut"}); });
}

// webView calls this once a page gave a session value, before the sign-in starts. It hides the
// timer and its cancel, disables the student Back and hides the page while the sign-in runs.
void ViewNavigation::enableBackButton() {
    ScopedTrace trace("ViewNavigation", "enableBackButton");
    onLoginWindow([](LoginOutlets& o) {
        o.hide({"timerLabel", "cancelTimerButton"});
        o.disable({"backButtonStudent"});
        o.hide({"webview"});
    });
}
