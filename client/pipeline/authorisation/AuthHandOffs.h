#pragma once

#include "platform/foundation/Guarded.h"

#include <QString>

#include <functional>

class LoginUtil;

// Calls from the authorisation into the login window and the menu-bar panel, which own the
// widgets these act on. Each slot is filled by the component that owns the operation when it
// is made; an empty slot is logged and skipped, since without that component there is nothing
// on screen to change. All slots may be called from any thread.
class AuthHandOffs {
public:
    static AuthHandOffs& shared();
    void reset();

    // `loggedShowStatusbar:` of LoginUtil (login window): finishes a sign-in without a job.
    Guarded<std::function<void(LoginUtil& util, const QString& userId)>> loggedShowStatusbar;
    // `hideProgressbarAtLogin` of the application controller (login window).
    Guarded<std::function<void()>> hideProgressbarAtLogin;
    // A sign-in that got no answer, or a failed one, from the service: the login window, when
    // it shows, leaves its busy state and says what happened and what to do.
    Guarded<std::function<void(const QString& text)>> showSignInProblem;
    // `showErrorMsgForEmptyField` of the application controller (login window).
    Guarded<std::function<void()>> showErrorMsgForEmptyField;
    // Brings the wizard window to the front and activates the application.
    Guarded<std::function<void()>> showWizardWindow;
    // `clearReadyForPrintArray` of a new panel controller (menu-bar panel).
    Guarded<std::function<void()>> clearReadyForPrintArray;
    // `signinPanel:` of a new panel controller: signs the panel out.
    Guarded<std::function<void()>> signinPanel;

    // Runs the slot when it is filled; otherwise logs that `name` had nobody to run it.
    template <typename F, typename... Args>
    static void call(const Guarded<F>& slot, const char* name, Args&&... args) {
        if (const F handler = slot.get()) {
            handler(std::forward<Args>(args)...);
        } else {
            logUnhandled(name);
        }
    }

private:
    static void logUnhandled(const char* name);
};
