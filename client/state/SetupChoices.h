#pragma once

#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class UserSelectionModel;

// What the set-up wizard's own pages chose in this run, and whether each page has given the
// keyboard focus to its main control yet. One shared copy per process; the pages run on the main
// thread, the values are read from any thread.
class SetupChoices {
public:
    SetupChoices() { reset(); }
    static SetupChoices& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    // The computer-type page's choice; made anew each time that page loads.
    Guarded<std::shared_ptr<UserSelectionModel>> userSelectionModel;
    // Minutes; 0 = the slider was not moved in this run.
    std::atomic<std::int32_t> chosenSessionTimeout;
    // Seconds; 0 = the slider was not moved in this run.
    std::atomic<std::int32_t> chosenLabTimeout;
    // 1 once the page put the keyboard focus on its main control; back to 0 when it is left.
    std::atomic<std::int32_t> userSelectionFocusSet;
    std::atomic<std::int32_t> sessionTimeoutFocusSet;
    std::atomic<std::int32_t> labTimeoutFocusSet;
    std::atomic<std::int32_t> promptFocusSet;
    std::atomic<std::int32_t> thirdIntroFocusSet;
    std::atomic<std::int32_t> guestEnableFocusSet;
    std::atomic<std::int32_t> guestViewFocusSet;
    std::atomic<std::int32_t> guestSuccessFocusSet;
};
