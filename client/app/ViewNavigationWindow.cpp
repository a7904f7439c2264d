#include "client/app/ViewNavigation.h"
#include "client/shell/wizard/WizardWindow.h"

#include <QApplication>

// The window operations act on the controller's own interface objects; a spare controller has
// none. The login page's operations are with the login window (client/session); the remaining
// ones below belong to the guest print and the status item, which fill them when they are
// built.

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
    preferencesOpen_ = false;
    if (auto* wizard = qobject_cast<WizardWindow*>(wizardWindow_.data())) {
        wizard->setPreferencesCancelShown(false);
    }
    if (wizardWindow_ != nullptr) {
        wizardWindow_->close();
    }
}
