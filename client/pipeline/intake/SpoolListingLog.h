#pragma once

#include "client/pipeline/intake/SpoolScanner.h"

#include <QList>

// The spool folder's listing in the log, written only when it differs from the previous
// poll's: a folder that keeps thousands of old jobs would otherwise add every name to the log
// every three seconds, without end. One per poll thread's controller.
class SpoolListingLog {
public:
    // Writes "Sorted file list", the names, and one line per job-file name when the entries
    // differ (by name or modification time) from those of the previous call. True when they
    // did, and on the first call.
    bool writeIfChanged(const QList<SpoolScanner::Entry>& entries);

private:
    bool written_ = false;
    QList<SpoolScanner::Entry> previous_;
};
