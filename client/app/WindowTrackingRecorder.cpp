#include "client/app/WindowTrackingRecorder.h"

#include "client/shell/panel/WindowStoreReads.h"
#include "client/store/DatabaseController.h"
#include "client/store/PendingTrackingRows.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Writes the rows kept beside the store, on the windows' store thread.
void flushSoon(const QString& storeFile) {
    WindowStoreReads::submit(nullptr, [storeFile] {
        PendingTrackingRows(storeFile).flush();
        return std::function<void()>();
    });
}

} // namespace

void WindowTrackingRecorder::install() {
    TrackingRecorder::setFactory([] { return std::make_unique<WindowTrackingRecorder>(); });
    // Rows an earlier run recorded and never wrote (stopped while the store was held).
    flushSoon(DatabaseController().storeFile());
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
    // Kept in a file first: held in memory only, a client stopped while another process held
    // the store lost the rows.
    const QString storeFile = DatabaseController().storeFile();
    if (PendingTrackingRows(storeFile).append(
            {fileId, fileStatus, trackingStatus, uuid, DatabaseController::currentTimeText()})) {
        flushSoon(storeFile);
        return;
    }
    WindowStoreReads::submit(nullptr, [=] {
        DatabaseController(storeFile).writeTrackingEntry(fileId, fileStatus, trackingStatus, uuid);
        return std::function<void()>();
    });
}
