#pragma once

#include "platform/foundation/Guarded.h"
#include <QString>
#include <QStringList>

// The print servers of the last authorisation and the choice of the upload server.
// One shared copy per process; members are read and written from several threads.
class PrintServerList {
public:
    PrintServerList() { reset(); }
    static PrintServerList& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    Guarded<QStringList> ips;
    Guarded<QStringList> candidateIps;
    Guarded<QStringList> usedIps;
    Guarded<QString> ftpServer;
    // The server a resumed job's earlier upload went to: its next upload goes there first.
    // Set for one job only.
    Guarded<QString> resumeServer;
};
