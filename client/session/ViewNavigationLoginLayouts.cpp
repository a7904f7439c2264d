// User-name and password layouts of the login page by school type and computer type, and the
// moves of the account buttons between their two positions.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/NamedImage.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// The guest setting the poster left: "1" when guest printing is offered (missing counts as 0).
int guestSetting() {
    // Text that is not a whole number also comes back as 0, so only a stored "1" counts as
    // offered.
    return UserDefaults::string(QStringLiteral("enableGuest")).toInt();
}

void forgetGuestSetting() {
    // Each layout below that reads the setting calls this once it has used it, so a later layout
    // reads 0 until the setting is written again.
    UserDefaults::remove(QStringLiteral("enableGuest"));
}

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

} // namespace

// Shows the credential fields and controls with empty fields, and hides the web controls and both
// back buttons; the guest and registration buttons are left as they were.
void ViewNavigation::showInternalLogin() {
    ScopedTrace trace("ViewNavigation", "showInternalLogin");
    onLoginWindow([](LoginOutlets& o) {
        o.show(LoginOutlets::kCredentialFields);
        o.empty(LoginOutlets::kCredentialFields);
        o.show(LoginOutlets::kCredentialControls);
        o.hide(LoginOutlets::kWebControls);
        o.hide({"backButtonStudent", "backBut"});
    });
}

void ViewNavigation::setADLogin() {
    ScopedTrace trace("ViewNavigation", "setADLogin");
    // Unlike showInternalLogin, this also hides the web sign-in, guest printing, registration and
    // no-account controls, so only the user-name and password form is left.
    onLoginWindow([](LoginOutlets& o) {
        o.show(LoginOutlets::kCredentialFields);
        o.empty(LoginOutlets::kCredentialFields);
        o.show(LoginOutlets::kCredentialControls);
        o.hide(LoginOutlets::kWebControls);
        o.hide({"backButtonStudent", "backButHidden", "backBut", "shibLogin", "guestPrinting",
                "guestRegistration", "noAccountImage", "dontHaveAccountLabel"});
    });
}

void ViewNavigation::displayViewForADLogin() {
    // Same layout as setADLogin; its trace is the only one written.
    setADLogin();
}

void ViewNavigation::hibeShibLoginView() {
    ScopedTrace trace("ViewNavigation", "hibeShibLoginView");
    // Leaves the credential fields as they are (neither shown nor emptied) and keeps the regular
    // back button, unlike setADLogin.
    onLoginWindow([](LoginOutlets& o) {
        o.show(LoginOutlets::kCredentialControls);
        o.hide(LoginOutlets::kWebControls);
        o.hide({"backButtonStudent", "backButHidden", "shibLogin", "guestPrinting",
                "guestRegistration"});
    });
}

void ViewNavigation::showFederatedLogin() {
    ScopedTrace trace("ViewNavigation", "showFederatedLogin");
    // The setting is read inside the lambda and removed after onLoginWindow returns, so this
    // layout takes the guest position only if the lambda has run by then.
    onLoginWindow([](LoginOutlets& o) {
        o.showFederatedAccountControls();
        o.guestShift("guestRegistration", guestSetting());
    });
    forgetGuestSetting();
}

void ViewNavigation::showNonFederatedLogin() {
    ScopedTrace trace("ViewNavigation", "showNonFederatedLogin");
    // Same as showFederatedLogin, for the internal-account controls, with "noAccountSession" as
    // the button that moves.
    onLoginWindow([](LoginOutlets& o) {
        o.showInternalAccountControls();
        o.guestShift("noAccountSession", guestSetting());
    });
    forgetGuestSetting();
}

void ViewNavigation::federateSchool() {
    ScopedTrace trace("ViewNavigation", "federateSchool");
    // Unlike showFederatedLogin, the button always takes the right position and the stored guest
    // setting is neither read nor removed.
    onLoginWindow([](LoginOutlets& o) {
        o.showFederatedAccountControls();
        o.rightShift("guestRegistration");
    });
}

void ViewNavigation::nonFederateSchool() {
    ScopedTrace trace("ViewNavigation", "nonFederateSchool");
    onLoginWindow([](LoginOutlets& o) {
        o.showInternalAccountControls();
        o.rightShift("noAccountSession");
    });
}

void ViewNavigation::displayFederatedView() {
    ScopedTrace trace("ViewNavigation", "displayFederatedView");
    onLoginWindow([](LoginOutlets& o) { o.showFederatedAccountControls(); });
}

void ViewNavigation::hideFederatedView() {
    ScopedTrace trace("ViewNavigation", "hideFederatedView");
    onLoginWindow([](LoginOutlets& o) { o.showInternalAccountControls(); });
}

void ViewNavigation::buttonAllignmentForStudent() {
    ScopedTrace trace("ViewNavigation", "buttonAllignmentForStudent");
    // On a student computer both account buttons take the right position whatever the guest
    // setting, and the back button is shown.
    onLoginWindow([](LoginOutlets& o) {
        o.show({"backBut"});
        o.rightShift("noAccountSession");
        o.rightShift("guestRegistration");
    });
}

void ViewNavigation::buttonAllignmentForLab() {
    ScopedTrace trace("ViewNavigation", "buttonAllignmentForLab");
    // Read and captured before the lambda, so the value used does not depend on when the lambda
    // runs relative to forgetGuestSetting below.
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        o.hide({"backBut"});
        o.guestShift("noAccountSession", guest);
        o.guestShift("guestRegistration", guest);
    });
    forgetGuestSetting();
}

void ViewNavigation::nonSessionInGuest() {
    // Same moves as buttonAllignmentForLab, without touching the back button.
    ScopedTrace trace("ViewNavigation", "nonSessionInGuest");
    const int guest = guestSetting();
    onLoginWindow([guest](LoginOutlets& o) {
        o.guestShift("noAccountSession", guest);
        o.guestShift("guestRegistration", guest);
    });
    forgetGuestSetting();
}

void ViewNavigation::hideShibLogin() {
    ScopedTrace trace("ViewNavigation", "hideShibLogin");
    onLoginWindow([](LoginOutlets& o) { o.hide({"shibLogin"}); });
}

void ViewNavigation::shibHidden() {
    ScopedTrace trace("ViewNavigation", "shibHidden");
    // hideBackButton plus hiding the web sign-in and guest print buttons.
    onLoginWindow([](LoginOutlets& o) {
        o.hide({"shibLogin", "guestPrinting"});
        o.show({"SignBut"});
        o.hide({"backButHidden"});
    });
}

void ViewNavigation::hideBackButton() {
    ScopedTrace trace("ViewNavigation", "hideBackButton");
    onLoginWindow([](LoginOutlets& o) {
        o.show({"SignBut"});
        o.hide({"backButHidden"});
    });
}

void ViewNavigation::hideGuestPrinting() {
    ScopedTrace trace("ViewNavigation", "hideGuestPrinting");
    onLoginWindow([](LoginOutlets& o) { o.hide({"guestPrinting"}); });
}

void ViewNavigation::showGuestPrinting() {
    ScopedTrace trace("ViewNavigation", "showGuestPrinting");
    onLoginWindow([](LoginOutlets& o) { o.show({"guestPrinting"}); });
}

void ViewNavigation::hideBakButton() {
    ScopedTrace trace("ViewNavigation", "hideBakButton");
    onLoginWindow([](LoginOutlets& o) { o.hide({"backBut1"}); });
}

// Posted for a school chosen on a personal computer, whose login page has a Back of its own in
// every layout (the form's, the web page's): a second one here did nothing and covered
// "Register" when the school named no sign-in type. So it stays hidden.
void ViewNavigation::showBakButton() {
    ScopedTrace trace("ViewNavigation", "showBakButton");
    onLoginWindow([](LoginOutlets& o) { o.hide({"backBut1"}); });
}

void ViewNavigation::prefEnable() {
    ScopedTrace trace("ViewNavigation", "prefEnable");
    // The configuration is read before the lambda; only the two booleans go into it.
    GeneralModel model;
    const QString pcType = model.plistValue(QStringLiteral("pcTypeSession")).toString();
    trace.log(QStringLiteral("User type - %1").arg(pcType));
    const bool lab = pcType == QLatin1String("LABUSER");
    // Read as text and then parsed, so a stored number 1 and a stored "1" both count; anything
    // else is taken as not offered.
    const bool guestOffered =
        model.plistValue(QStringLiteral("enableGuestSession")).toString().toInt() == 1;
    onLoginWindow([lab, guestOffered](LoginOutlets& o) {
        // Posted when the sign-in failed on the service's side: the form is no longer busy.
        o.stopSpinner("progressingBar");
        // Example: a LABUSER computer with guest set to 0 only stops the spinner and enables
        // neither button; any other computer type gets back enabled and guest printing untouched.
        if (!lab) {
            o.enable({"backBut"});
        } else if (guestOffered) {
            o.enable({"guestPrinting"});
        }
    });
}

void ViewNavigation::enableGuest() {
    ScopedTrace trace("ViewNavigation", "enableGuest");
    const QString pcType = plistText("pcTypeSession");
    trace.log(QStringLiteral("User type - %1").arg(pcType));
    // Only STUDENT enables back here, while prefEnable enables it for every type but LABUSER; a
    // type that is neither gets back from prefEnable but not from this.
    const bool student = pcType == QLatin1String("STUDENT");
    onLoginWindow([student](LoginOutlets& o) {
        if (student) {
            o.enable({"backBut"});
        }
        // Guest printing is enabled on every computer type here, whatever the guest setting.
        o.enable({"guestPrinting"});
    });
}

void ViewNavigation::labSessionAvail() {
    ScopedTrace trace("ViewNavigation", "labSessionAvail");
    onLoginWindow([](LoginOutlets& o) {
        // Only the images of backBut1 and nextBut1 are set, through NamedImage::showFitted; no
        // other control is touched.
        NamedImage::showFitted(o.get(QStringLiteral("backBut1")),
                               QStringLiteral("school_back_button.png"));
        NamedImage::showFitted(o.get(QStringLiteral("nextBut1")),
                               QStringLiteral("school_next_button.png"));
    });
}
