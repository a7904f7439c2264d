#pragma once

#include "client/pipeline/intake/SpoolScanner.h"

#include <QList>

// The spool folder's listing in the log, written only when it differs from the previous
// poll's, and then only what changed: a folder that keeps thousands of old jobs would otherwise
// add every name to the log every three seconds, or at every new job. One per poll thread's
// controller.
class SpoolListingLog {
public:
    // At the first call writes "Sorted file list", the names, and one line per job-file name;
    // later, when the entries differ (by name or modification time) from those of the previous
    // call, one line with the new, rewritten and gone names and a line per new or rewritten
    // job file. True when they differed, and on the first call.
    bool writeIfChanged(const QList<SpoolScanner::Entry>& entries);

private:
    bool written_ = false;
    QList<SpoolScanner::Entry> previous_;
};
