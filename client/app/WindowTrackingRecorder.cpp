#include "client/app/WindowTrackingRecorder.h"

#include "client/shell/panel/WindowStoreReads.h"
#include "client/store/DatabaseController.h"

#include <QCoreApplication>
#include <QThread>

void WindowTrackingRecorder::install() {
    TrackingRecorder::setFactory([] { return std::make_unique<WindowTrackingRecorder>(); });
}

void WindowTrackingRecorder::insertFileTrackingEntry(std::int64_t fileId, const QString& fileStatus,
                                                     const QString& trackingStatus,
                                                     const QString& uuid,
                                                     const QString& percentage) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        DatabaseController().insertFileTrackingEntry(fileId, fileStatus, trackingStatus, uuid,
                                                     percentage);
        return;
    }
    // Whether the step is recorded is decided now, as it happens, not when the row is written.
    if (!DatabaseController::tracksNow()) {
        return;
    }
    const QString storeFile = DatabaseController().storeFile();
    WindowStoreReads::submit(nullptr, [=] {
        DatabaseController(storeFile).writeTrackingEntry(fileId, fileStatus, trackingStatus, uuid);
        return std::function<void()>();
    });
}
