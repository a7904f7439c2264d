#pragma once

#include "client/pipeline/upload/UploadStep.h"

#include <QObject>

#include <functional>

// Whether a job is being compressed and uploaded now. Each job's upload step counts from its
// making until it is released, which the authorisation outcome does once the upload and its
// registration have ended. A restart waits for this, since quitting would cut the upload.
class UploadActivity {
public:
    // Installs `make` as the upload step, counted.
    static void watchUploads(UploadStep::Factory make);

    // The upload steps alive now.
    static int active();
    // Runs `work` on `context`'s thread once no upload step is alive (queued, also when none is
    // alive now). Dropped when `context` goes first.
    static void whenIdle(QObject* context, std::function<void()> work);

    // Counted by the steps; public for steps made elsewhere.
    static void begin();
    static void end();
};
