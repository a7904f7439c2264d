/*
 * Keeps one process-wide set of hand-off slots, which reset empties and whose unfilled calls get
 * logged by name.
 */
#include "client/pipeline/authorisation/AuthHandOffs.h"

#include "platform/foundation/Logger.h"

AuthHandOffs& AuthHandOffs::shared() {
    static AuthHandOffs instance;
    return instance;
}

// Empties all seven slots: until owners fill them again, each call is logged and skipped.
void AuthHandOffs::reset() {
    loggedShowStatusbar.set({});
    hideProgressbarAtLogin.set({});
    showSignInProblem.set({});
    showErrorMsgForEmptyField.set({});
    showWizardWindow.set({});
    clearReadyForPrintArray.set({});
    signinPanel.set({});
}

void AuthHandOffs::logUnhandled(const char* name) {
    Logger::log(QStringLiteral("AuthHandOffs:: %1: no window to act on").arg(QLatin1String(name)));
}
