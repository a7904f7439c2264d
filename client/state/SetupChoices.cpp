/*
 * Gives the one shared record of the set-up pages' choices; reset drops the computer-type choice,
 * sets both timeouts to 0 (slider not moved) and clears every focus mark.
 */
#include "client/state/SetupChoices.h"

SetupChoices& SetupChoices::shared() {
    static SetupChoices instance;
    return instance;
}

void SetupChoices::reset() {
    userSelectionModel.set(nullptr);
    chosenSessionTimeout = 0;
    chosenLabTimeout = 0;
    userSelectionFocusSet = 0;
    sessionTimeoutFocusSet = 0;
    labTimeoutFocusSet = 0;
    promptFocusSet = 0;
    thirdIntroFocusSet = 0;
    guestEnableFocusSet = 0;
    guestViewFocusSet = 0;
    guestSuccessFocusSet = 0;
}
