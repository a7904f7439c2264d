/*
 * create() hands out a recorder made by the factory installed with setFactory. While none is
 * installed, it hands out one that only writes each row's id, statuses and uuid to the log. The
 * factory is held in a single function-local Guarded value, which create reads and setFactory
 * replaces.
 */
#include "client/store/TrackingRecorder.h"

#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"

namespace {

class LogTrackingRecorder : public TrackingRecorder {
public:
    void insertFileTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                 const QString& trackingStatus, const QString& uuid,
                                 const QString& percentage) override {
        Logger::log(QStringLiteral("TrackingRecorder:: insertFileTrackingEntry: %1 %2 %3 %4")
                        .arg(fileId)
                        .arg(fileStatus, trackingStatus, uuid));
    }
};

Guarded<TrackingRecorder::Factory>& factory() {
    // A function-local static is built on its first use, so setFactory and create reach the same
    // value whatever order statics are initialised in.
    static Guarded<TrackingRecorder::Factory> value;
    return value;
}

} // namespace

std::unique_ptr<TrackingRecorder> TrackingRecorder::create() {
    const Factory make = factory().get();
    if (make) {
        return make();
    }
    return std::make_unique<LogTrackingRecorder>();
}

void TrackingRecorder::setFactory(Factory factory_) {
    factory().set(std::move(factory_));
}
