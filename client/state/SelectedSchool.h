#pragma once

#include "platform/foundation/Guarded.h"
#include <QString>

// The school-list row chosen last, and the directory option chosen with it.
// One shared copy per process; members are read and written from several threads.
class SelectedSchool {
public:
    SelectedSchool() { reset(); }
    static SelectedSchool& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    Guarded<QString> schoolDesc;
    Guarded<QString> schoolType;
    Guarded<QString> shibURL;
    Guarded<QString> locationCode;
    Guarded<QString> usernameLabel;
    Guarded<QString> passwordLabel;
    Guarded<QString> emailTextOnKeyboard;
    Guarded<QString> useWindowsUsername;
    Guarded<QString> quorpdfAllowedPaperSizes;
    Guarded<QString> adChoice;
};
