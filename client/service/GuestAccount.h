#pragma once

#include <QString>

// The service's guest account, with which a guest print is authorised. The values used to be
// built into the client; they are settings now, with those values as defaults, so that an
// installation can change them without a new build.
class GuestAccount {
public:
    static QString email();    // "guestAccountEmail"
    static QString password(); // "guestAccountPassword"

    static constexpr const char* kEmailKey = "guestAccountEmail";
    static constexpr const char* kPasswordKey = "guestAccountPassword";
};
