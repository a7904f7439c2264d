#pragma once

#include "platform/foundation/Guarded.h"
#include <QString>
#include <atomic>
#include <cstdint>

// The SOAP endpoints in use, the alternate-server flag and the flag a waiting generateID call spins
// on. One shared copy per process; members are read and written from several threads.
class ServiceEndpoints {
public:
    ServiceEndpoints() { reset(); }
    static ServiceEndpoints& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    Guarded<QString> serverUrl;
    Guarded<QString> psServerUrl;
    std::atomic<bool> dr;
    std::atomic<bool> replyReceived;
};
