#pragma once

#include "platform/foundation/Guarded.h"
#include <QString>

// The job's settings as its reader found them; every job starts from the start values.
// One shared copy per process; members are read and written from several threads.
class JobSettings {
public:
    JobSettings() { reset(); }
    static JobSettings& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    Guarded<QString> printerType;
    Guarded<QString> driverName;
    Guarded<QString> docName;
    Guarded<QString> defPageSize;
    Guarded<QString> cMode;
    Guarded<QString> duplexMode;
    Guarded<QString> duplexType;
    Guarded<QString> numCopies;
    Guarded<QString> quantity;
    Guarded<QString> totalPages;
};
