#pragma once

#include "client/store/TrackingRecorder.h"

// The program's tracking recorder: the job store, except that a step recorded on the window's
// thread is written by the windows' store thread (WindowStoreReads), in order, without waiting
// for it. Another process holding the store locked makes a write wait out the store's busy
// time-out; on the window's thread that froze the start (four configuration steps, a minute)
// before any window showed.
class WindowTrackingRecorder : public TrackingRecorder {
public:
    // Makes TrackingRecorder::create() hand out this recorder for the user's store.
    static void install();

    void insertFileTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                 const QString& trackingStatus, const QString& uuid,
                                 const QString& percentage) override;
};
