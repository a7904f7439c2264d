/*
 * Routes each progress callback of the SFTP transfer first to a test observer, then to the job's
 * percentage and to either the guest screen or the job's row, and finally answers whether to
 * abort. Row writes go through a ProgressWriter, so the callback itself never waits on the store.
 */
#include "client/pipeline/upload/MySFtpProgress.h"

#include "client/state/CurrentJob.h"
#include "client/state/JobCancel.h"
#include "client/state/SessionFlags.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

namespace {
Guarded<std::function<void(int)>>& observer() {
    static Guarded<std::function<void(int)>> slot;
    return slot;
}
} // namespace

void MySFtpProgress::setObserverForTesting(std::function<void(int)> function) {
    observer().set(std::move(function));
}

MySFtpProgress::MySFtpProgress()
    : writer_([](const QString& uuid, int percent) {
          // Each write opens its own DatabaseController and marks the row "PROCESSING", with the
          // percentage as text.
          DatabaseController().updateFilePercentage(QStringLiteral("PROCESSING"), uuid,
                                                    QString::number(percent));
      }) {}

void MySFtpProgress::PercentDone(int percent, bool* abort) {
    ScopedTrace trace("MySFtpProgress", "PercentDone");
    *abort = false;
    if (const auto watch = observer().get()) {
        watch(percent);
    }
    CurrentJob& job = CurrentJob::shared();
    // Values below 11 neither change uploadPercent nor reach the screen or the row.
    if (percent >= 11) {
        job.uploadPercent.store(percent);
        if (SessionFlags::shared().guestUploadActive.isYes()) {
            NotificationCenter::defaultCenter().post(QStringLiteral("uploadChange"));
        } else {
            writer_.post(job.currentUuid.get(), percent);
        }
    }
    if (JobCancel::uploadCancelled()) {
        *abort = true;
    }
}

void MySFtpProgress::AbortCheck(bool* abort) {
    ScopedTrace trace("MySFtpProgress", "AbortCheck");
    *abort = JobCancel::uploadCancelled();
}
