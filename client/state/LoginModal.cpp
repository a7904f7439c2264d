/*
 * Builds one sign-in's credentials into their guarded fields, tracing the call with the user name
 * only.
 */
#include "client/state/LoginModal.h"

#include "platform/foundation/ScopedTrace.h"

LoginModal::LoginModal(const QString& userName, const QString& password) {
    ScopedTrace trace("LoginModal", "initWithUserName");
    trace.log(QStringLiteral("Input -> userName:%1").arg(userName));
    usernameValue.set(userName);
    passwordValue.set(password);
}
