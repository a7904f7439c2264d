// The wizard window's page moves, its help tooltip and the buttons of its pages that act on the
// controller.

#include "client/app/ViewNavigation.h"
#include "client/service/ServiceWebPages.h"
#include "client/shell/TooltipView.h"
#include "client/shell/wizard/PageTransition.h"
#include "client/shell/wizard/ThirdIntroScreen.h"
#include "client/shell/wizard/WizardWindow.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"

#include <QAbstractButton>
#include <QPushButton>

// Runs on the main thread; with no wizard window, the move is logged with both page names and
// dropped.
void ViewNavigation::movePage(const QString& fromPage, const QString& link, double duration) {
    MainThread::run([this, &fromPage, &link, duration] {
        auto* window = qobject_cast<WizardWindow*>(wizardWindow());
        if (window == nullptr) {
            Logger::log(QStringLiteral("ViewNavigation:: movePage: no wizard window for %1 by %2")
                            .arg(fromPage, link));
            return;
        }
        // Every move is a fade, whatever the host's animation said before.
        transition.subtype = QString::fromLatin1(PageTransition::kFade);
        // The transition is given its subtype and attached to the window's view template before
        // window->movePage is called.
        transition.attachTo(window->viewTemplate());
        window->movePage(fromPage, link, duration);
    });
}

void ViewNavigation::showHelpToolTip() {
    ScopedTrace trace("ViewNavigation", "showHelpToolTip");
    MainThread::run([this] {
        QWidget* window = wizardWindow();
        QWidget* help =
            window != nullptr ? window->findChild<QWidget*>(QStringLiteral("helpButton")) : nullptr;
        // Each call makes a new popover; assigning it to the unique pointer destroys the one from
        // the previous call.
        optionPopover_ = std::make_unique<TooltipView>();
        // The help names only what the page shows: the school's web sign-on page has no
        // "Forgot password?" or "Register".
        const auto shown = [window](const char* name) {
            // A control counts only when the window has a descendant with that object name and it
            // is visible; with no window nothing counts, so the plain sign-in text is shown.
            QWidget* control =
                window != nullptr ? window->findChild<QWidget*>(QLatin1String(name)) : nullptr;
            return control != nullptr && control->isVisible();
        };
        // A visible web view selects the school sign-on text; Exit and Back are explained there
        // only when their buttons are visible.
        if (shown("webview")) {
            QString text = QStringLiteral(
                "Sign in on your school's own sign-in page, shown here, with your school "
                "account. Quor signs you in when the page says you are signed in.");
            if (shown("exitBut")) {
                text += QStringLiteral(" If the page went astray, <b>Exit</b> starts it again.");
            }
            if (shown("backButtonStudent")) {
                // Back starts the set-up's choices again, from the kind of computer.
                text += QStringLiteral(" <b>Back</b> returns to the set-up: the kind of computer "
                                       "this is, then your school.");
            }
            text += QStringLiteral("<br><br>Forgotten your password? Reset it on your school's "
                                   "page, or ask your school's IT help desk.");
            optionPopover_->setContent(QStringLiteral("Signing in with your school"), text);
        } else {
            QString text =
                QStringLiteral("Sign in with the user name and password of your school account.");
            // Extra hints are gathered here and added after a blank line, joined by spaces; with
            // none, the text stays the single sentence.
            QStringList more;
            if (shown("forgotPassword")) {
                more << QStringLiteral("Forgotten your password? Choose <b>Forgot password?</b>.");
            }
            // Either registration control gives the same Register hint, and it is added only once.
            if (shown("noAccountSession") || shown("guestRegistration")) {
                more << QStringLiteral("No account yet? Choose <b>Register</b>.");
            }
            if (shown("shibLogin")) {
                more << QStringLiteral("Your school's own page: choose <b>Sign in with your "
                                       "school</b>.");
            }
            if (!more.isEmpty()) {
                text += QStringLiteral("<br><br>") + more.join(QLatin1Char(' '));
            }
            optionPopover_->setContent(QStringLiteral("Signing in"), text);
        }
        // help is null when the window or its help button is missing, and it is passed as it is.
        optionPopover_->showPopup(help);
    });
}

void ViewNavigation::showVideo() {
    ScopedTrace trace("ViewNavigation", "showVideo");
    // On failure, the full address from ServiceWebPages::page for the same path is logged, not
    // just the path.
    if (!ServiceWebPages::open(QStringLiteral("/newuser"))) {
        trace.log(QStringLiteral("the browser did not open %1")
                      .arg(ServiceWebPages::page(QStringLiteral("/newuser")).toString()));
    }
}

void ViewNavigation::connectWizardActions(WizardWindow* window) {
    // Guest-print buttons are connected first; every connection uses this controller as its
    // context, so Qt drops them when the controller is destroyed.
    connectGuestPrintActions(window);
    connect(window->preferencesCancelButton(), &QAbstractButton::clicked, this, [this] {
        // The cancel button acts only while preferencesOpen_ is set; closeWizardWindow clears the
        // flag and hides the button.
        if (preferencesOpen_) {
            closePreferences();
        }
    });
    // The help button and the third intro page are looked up by object name; a window lacking
    // either gets no connection for it.
    if (auto* help = window->findChild<QAbstractButton*>(QStringLiteral("helpButton"))) {
        connect(help, &QAbstractButton::clicked, this, [this] { showHelpToolTip(); });
    }
    if (auto* intro =
            qobject_cast<ThirdIntroScreen*>(window->page(QStringLiteral("thirdIntroScreen")))) {
        connect(intro->introVideoButton(), &QAbstractButton::clicked, this,
                [this] { showVideo(); });
    }
}
