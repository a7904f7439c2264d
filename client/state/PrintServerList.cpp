/*
 * Gives the one process-wide server list, built on first use; reset empties every list and both
 * server names.
 */
#include "client/state/PrintServerList.h"

PrintServerList& PrintServerList::shared() {
    static PrintServerList instance;
    return instance;
}

void PrintServerList::reset() {
    ips.set(QStringList());
    candidateIps.set(QStringList());
    usedIps.set(QStringList());
    ftpServer.set(QString());
    resumeServer.set(QString());
}
