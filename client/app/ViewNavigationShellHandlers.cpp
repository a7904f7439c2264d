/*
 * Answers the notifications the controller observes: it moves wizard pages, updates the menubar
 * icon, shows alerts and resets session state. Most page moves come from a macro that passes a
 * fixed page name, link name and transition length to movePage. The other handlers pair movePage
 * with main-thread work on focus, cached web responses or user defaults. Menubar work goes through
 * menubarController_, which showMenuIcon creates once and setMenubarController wires so that a
 * click toggles the panel. Each handler here ignores the notification's name and info map.
 */
#include "client/app/ViewNavigation.h"
#include "client/session/WebSignOnView.h"
#include "client/shell/panel/MenubarController.h"
#include "client/state/ClientState.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <exception>

// The handlers of the notifications the controller observes. A handler runs on the thread that
// posts; everything that touches the interface is handed to the main thread.

// Page moves of the set-up and login window: the page on screen, its link, the seconds of the
// transition.
#define QUOR_PAGE_MOVE(handler, from, link, seconds)                                               \
    void ViewNavigation::handler(const QString&, const QVariantMap&) {                             \
        ScopedTrace trace("ViewNavigation", #handler);                                             \
        movePage(QStringLiteral(from), QStringLiteral(link), seconds);                             \
    }

// Each line makes one handler. For example, selctionScreenToSchoolSelection hides
// userTypeSelectionScreen and shows the page named in that page's "subNextview" property. In
// movePage the seconds only reach the log line, so guestPrintToNext's 0.0 changes nothing on
// screen.
QUOR_PAGE_MOVE(selctionScreenToSchoolSelection, "userTypeSelectionScreen", "subNextview", 0.5)
QUOR_PAGE_MOVE(schoolSelectionToUserSelection, "schoolSelectionScreen", "subPrevview", 0.5)
QUOR_PAGE_MOVE(schoolSelectionToSliderScreen, "schoolSelectionScreen", "subview", 0.5)
QUOR_PAGE_MOVE(schoolSelectionToLoginScreen, "schoolSelectionScreen", "nextView", 0.5)
QUOR_PAGE_MOVE(sliderToPrompt, "timeoutSelectionScreen", "subNextview", 0.5)
QUOR_PAGE_MOVE(promptToSlider, "promptEnableScreen", "subPrevview", 0.5)
QUOR_PAGE_MOVE(promptToGuestEnable, "promptEnableScreen", "subNextview", 0.5)
QUOR_PAGE_MOVE(guestEnableToPrompt, "guestEnableScreen", "subPrevview", 0.5)
QUOR_PAGE_MOVE(guestEnableToLogin, "guestEnableScreen", "subNextview", 0.5)
QUOR_PAGE_MOVE(firstToSecond, "firstIntroScreen", "nextView", 0.5)
QUOR_PAGE_MOVE(secondToFirst, "secondIntroScreen", "previousView", 0.5)
QUOR_PAGE_MOVE(secondToThird, "secondIntroScreen", "nextView", 0.5)
QUOR_PAGE_MOVE(thirdToSecond, "thirdIntroScreen", "previousView", 0.5)
QUOR_PAGE_MOVE(nextToThird, "thirdIntroScreen", "subview", 0.5)
QUOR_PAGE_MOVE(guestPrintToNext, "guestPrintingScreen", "nextView", 0.0)
QUOR_PAGE_MOVE(labSessionToPrompt, "labPrintTimeoutScreen", "subNextview", 0.5)
QUOR_PAGE_MOVE(labSessionToSlider, "labPrintTimeoutScreen", "subPrevview", 0.5)

#undef QUOR_PAGE_MOVE

void ViewNavigation::guestToLogin(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "guestToLogin");
    // The move and the activation are two separate main-thread steps, so the window is brought
    // forward on its own request.
    movePage(QStringLiteral("guestPrintingScreen"), QStringLiteral("subPrevview"), 0.0);
    MainThread::run([this] {
        if (QWidget* window = wizardWindow()) {
            window->activateWindow();
        }
    });
}

void ViewNavigation::guestToSuccessScreen(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "guestToSuccessScreen");
    MainThread::run([this] {
        QWidget* window = wizardWindow();
        if (window == nullptr) {
            return;
        }
        // With both widgets found, Tab and Backtab cycle between only the progress view and the
        // cancel control. Without the cancel control, only the focus is set.
        QWidget* progress = window->findChild<QWidget*>(QStringLiteral("guestPrintProcess"));
        QWidget* cancel = window->findChild<QWidget*>(QStringLiteral("cancelThePrint"));
        if (progress != nullptr) {
            progress->setFocus();
            if (cancel != nullptr) {
                QWidget::setTabOrder(progress, cancel);
                QWidget::setTabOrder(cancel, progress);
            }
        }
    });
    // The move starts from loginScreen. If that page is not visible in the page host, movePage
    // logs "no move" and the screen stays as it is.
    movePage(QStringLiteral("loginScreen"), QStringLiteral("subNextview"), 0.0);
}

void ViewNavigation::labLogToUser(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "labLogToUser");
    // Cached web sign-on responses are dropped on the main thread, so the next sign-on starts
    // without them.
    MainThread::run([] { WebSignOnView::removeCachedResponses(); });
    movePage(QStringLiteral("loginScreen"), QStringLiteral("previousView"), 0.5);
}

void ViewNavigation::loginToIntro(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "loginToIntro");
    // Records "yes" under firstLoginSession in the user defaults before the intro pages are shown.
    UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
    movePage(QStringLiteral("loginScreen"), QStringLiteral("nextView"), 0.0);
}

void ViewNavigation::enableRequireViews(const QString&, const QVariantMap&) {
    // Passes whatever command SessionFlags holds in insatnceToHideViews at the moment the
    // notification arrives.
    runViewCommand(SessionFlags::shared().insatnceToHideViews.get());
}

void ViewNavigation::alertShow(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "alertShow");
    showAcknowledgementAlert(QStringLiteral("Please select your school"));
}

void ViewNavigation::showAcknowledgementAlert(const QString& message) {
    // Asked for on any thread, shown on the main thread without waiting for the answer.
    Alerts::post(Alert::acknowledgement(message));
}

void ViewNavigation::showSignin(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "showSignin");
    signinPanel();
}

void ViewNavigation::showMenuIcon(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "showMenuIcon");
    MainThread::run([this] {
        // An existing controller is kept, so a repeated showMenuIcon adds no second controller or
        // click connection.
        if (menubarController_ != nullptr) {
            return;
        }
        try {
            makeMenubarController();
        } catch (const std::exception& error) {
            Logger::log(QStringLiteral("ViewNavigation:: showMenuIcon: Exception - %1")
                            .arg(QString::fromUtf8(error.what())));
        }
    });
}

void ViewNavigation::updateIcons(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "updateIcons");
    MainThread::run([this] {
        // Updates that arrive before showMenuIcon has made the controller are dropped, not queued.
        if (menubarController_ != nullptr) {
            menubarController_->updateIcon();
        }
    });
}

void ViewNavigation::updateMenuIcon(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "updateMenuIcon");
    updateNormalIcon();
}

void ViewNavigation::updateNormalIcon() {
    // Asked for from the poll and the upload's threads; the icon changes on the main thread.
    MainThread::run([this] {
        // As in updateIcons, nothing happens while there is no menubar controller.
        if (menubarController_ != nullptr) {
            menubarController_->updateNormalIcon();
        }
    });
}

void ViewNavigation::loginasLabUser(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "loginasLabUser");
    // The flag is set on the calling thread. The timer is stopped on the main thread, and the
    // QPointer skips a timer that has already been deleted.
    checkLogoutScreen = QStringLiteral("no");
    MainThread::run([] {
        if (QPointer<ClockTimer> timer = SessionFlags::shared().sessionNotifyTimer.get()) {
            timer->stop();
        }
    });
    resetTimer();
}

void ViewNavigation::clearSessVal(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "clearSessVal");
    resetTimer();
}

void ViewNavigation::forceSignout(const QString&, const QVariantMap&) {
    ScopedTrace trace("ViewNavigation", "forceSignout");
    doSignOut();
}

void ViewNavigation::setMenubarController(std::unique_ptr<MenubarController> controller) {
    // Replacing the unique_ptr destroys any previous controller, and Qt drops that controller's
    // connections with it. Passing null just clears the icon.
    menubarController_ = std::move(controller);
    if (menubarController_ != nullptr) {
        connect(menubarController_.get(), &MenubarController::clicked, this,
                [this] { togglePanel(); });
    }
}

void ViewNavigation::makeMenubarController() {
    setMenubarController(std::make_unique<MenubarController>());
}

void ViewNavigation::togglePanel() {
    ScopedTrace trace("ViewNavigation", "togglePanel");
    // The panel follows the icon's new state. An inactive icon becomes active, so true is passed
    // on. With no controller, active stays false and the panel is set inactive.
    bool active = false;
    MainThread::run([this, &active] {
        if (menubarController_ != nullptr) {
            active = !menubarController_->hasActiveIcon();
            menubarController_->setHasActiveIcon(active);
        }
    });
    setHasActivePanel(active);
}
