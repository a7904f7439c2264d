#pragma once

#include <QString>

class LoginUtil;

// How a sign-in without a waiting job ends (`loggedShowStatusbar:` of LoginUtil): the user is
// greeted, the school and computer type are kept in the preference plist when it lacks them,
// and the first introduction page follows the first sign-in on a personal computer; otherwise
// the window closes. It runs on the thread of the authorisation that called it.
class SignInCompletion {
public:
    static void loggedShowStatusbar(LoginUtil& util, const QString& userId);
    // Makes loggedShowStatusbar the login window's answer to the authorisation (AuthHandOffs).
    static void install();
};
