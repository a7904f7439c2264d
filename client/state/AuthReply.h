#pragma once

#include "platform/foundation/Guarded.h"
#include <QString>
#include <atomic>
#include <cstdint>

// The last generateID reply, element by element.
// One shared copy per process; members are read and written from several threads.
class AuthReply {
public:
    AuthReply() { reset(); }
    static AuthReply& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    std::atomic<std::int64_t> fileId;
    Guarded<QString> releaseCode;
    Guarded<QString> updateAvailable;
    Guarded<QString> valid;
    Guarded<QString> pSIPs;
    Guarded<QString> pSSelectionLogic;
    // The service's own words about its answer (why it refused the user); empty when the reply
    // said nothing.
    Guarded<QString> message;
};
