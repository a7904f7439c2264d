#pragma once

#include "client/store/DatabaseController.h"

#include <QString>

#include <mutex>
#include <vector>

// Tracking rows recorded where no store call may wait (the window's thread), kept in a file
// beside the job store until the store has taken them. Another process holding the store, or
// a client stopped before the store answered, lost them from memory; from this file the next
// write, or the next start, writes them. Any thread; one process per store.
class PendingTrackingRows {
public:
    // The file beside `storeFile` ("<store>.pending").
    explicit PendingTrackingRows(QString storeFile);

    // Keeps the row until flush() has written it; false when the file did not take it.
    bool append(const DatabaseController::TrackingEntry& entry);
    // Writes every kept row to the store in one transaction and forgets them; rows appended
    // meanwhile stay. False when the store did not take them (they stay as well).
    bool flush();

private:
    std::vector<DatabaseController::TrackingEntry> read() const;

    QString storeFile_;
    QString file_;
};
