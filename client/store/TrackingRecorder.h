#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// Where pipeline steps are recorded as tracking rows. The job store is the real recorder;
// until one is installed the rows go to the log, so no step is lost from view.
class TrackingRecorder {
public:
    virtual ~TrackingRecorder() = default;

    virtual void insertFileTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                         const QString& trackingStatus, const QString& uuid,
                                         const QString& percentage) = 0;

    using Factory = std::function<std::unique_ptr<TrackingRecorder>()>;

    // A new recorder for one call site, as each step makes its own store connection.
    static std::unique_ptr<TrackingRecorder> create();
    // Replaces what create() makes (the store installs itself; tests record rows).
    static void setFactory(Factory factory);
};
