#pragma once

#include "platform/foundation/Guarded.h"

#include <QString>

// The credentials of one sign-in. The password stays in memory; only the user name is logged.
class LoginModal {
public:
    LoginModal() = default;
    LoginModal(const QString& userName, const QString& password);

    QString getUserName() const { return usernameValue.get(); }
    QString getPassword() const { return passwordValue.get(); }

    Guarded<QString> usernameValue;
    Guarded<QString> passwordValue;
};
