#include "client/core/ViewNavigation.h"

#include <QApplication>

// The window operations act on the controller's own interface objects. A spare controller has
// none, and the login-window views the remaining operations change are laid out by the login
// window once the controller holds it; until then they change nothing on screen.

void ViewNavigation::bringWindowForward() {
    if (wizardWindow_ == nullptr) {
        return;
    }
    wizardWindow_->show();
    wizardWindow_->raise();
    wizardWindow_->activateWindow();
}

bool ViewNavigation::isWizardWindowVisible() {
    return wizardWindow_ != nullptr && wizardWindow_->isVisible();
}

void ViewNavigation::closeWizardWindow() {
    if (wizardWindow_ != nullptr) {
        wizardWindow_->close();
    }
}

void ViewNavigation::relaunchAfterDelay(double) {}
void ViewNavigation::displaySessionViews() {}
void ViewNavigation::displayLabUserViewStartOPeration() {}
void ViewNavigation::showGuestPrinting() {}
void ViewNavigation::hideGuestPrinting() {}
void ViewNavigation::showProgressBar() {}
void ViewNavigation::displayWebView() {}
void ViewNavigation::emptyUserNameAndPassword() {}
void ViewNavigation::showCompleteAlertInDelegate() {}
void ViewNavigation::showPrintAlert() {}
void ViewNavigation::guestPrint() {}
