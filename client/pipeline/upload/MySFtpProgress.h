#pragma once

#include "client/pipeline/upload/ProgressWriter.h"
#include "platform/net/SftpProgressHandler.h"

#include <functional>

// The upload's progress: each new percentage from 11 on goes to the job's row (or, for a guest
// print, to the guest screen through "uploadChange"), and a cancel by the user (cancelUpload
// "yes") aborts the transfer. Called on the uploading thread. The row is written by a writer of
// its own, so a busy store never holds up the transfer; the last percentage is in the row when
// the progress object is gone.
class MySFtpProgress : public SftpProgressHandler {
public:
    MySFtpProgress();
    void PercentDone(int percent, bool* abort) override;
    void AbortCheck(bool* abort) override;

    // Tests see every percentage reported, on the uploading thread, before the abort decision.
    static void setObserverForTesting(std::function<void(int percent)> observer);

private:
    ProgressWriter writer_;
};
