/*
 * Gives the one process-wide holder of reused objects; reset empties every slot.
 */
#include "client/state/SharedInstances.h"

SharedInstances& SharedInstances::shared() {
    static SharedInstances instance;
    return instance;
}

void SharedInstances::reset() {
    sharedDatabaseController.set(nullptr);
    sharedViewNavigation.set(nullptr);
    sharedLoginModal.set(nullptr);
    typedLoginModal.set(nullptr);
    sharedLoginUtil.set(nullptr);
    sharedWS1Auth.set(nullptr);
}

// Empties the two login modal slots and the login util slot; each object goes once no other holder
// keeps its shared_ptr.
void SharedInstances::forgetSignIn() {
    sharedLoginModal.set(nullptr);
    typedLoginModal.set(nullptr);
    sharedLoginUtil.set(nullptr);
}
