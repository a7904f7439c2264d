#pragma once

#include "platform/foundation/Guarded.h"

#include <memory>

class DatabaseController;
class PipelineHost;
class LoginModal;
class LoginUtil;
class QuorWS1Auth;

// Objects that several classes reuse rather than making their own.
class SharedInstances {
public:
    static SharedInstances& shared();
    void reset();
    // A sign-out or time-out: the last user's password, web sign-on session and reply go from
    // memory with the stored session keys, not at the next sign-in.
    void forgetSignIn();

    Guarded<std::shared_ptr<DatabaseController>> sharedDatabaseController;
    // A spare controller (no interface objects) for notifications, analytics and server lists.
    Guarded<std::shared_ptr<PipelineHost>> sharedViewNavigation;
    Guarded<std::shared_ptr<LoginModal>> sharedLoginModal;
    // What was typed into the login window when the sign-in button was pressed; the sign-in
    // takes it (the typed password never goes into the user defaults).
    Guarded<std::shared_ptr<LoginModal>> typedLoginModal;
    Guarded<std::shared_ptr<LoginUtil>> sharedLoginUtil;
    Guarded<std::shared_ptr<QuorWS1Auth>> sharedWS1Auth;
};
