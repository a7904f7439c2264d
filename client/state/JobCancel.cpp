/*
 * Keeps the uuid a cancel was raised for next to CurrentJob's cancel flags, so readers can tell
 * whether a raised flag belongs to the job in flight.
 */
#include "client/state/JobCancel.h"

#include "client/state/CurrentJob.h"
#include "platform/foundation/Guarded.h"

namespace {

Guarded<QString>& cancelledJob() {
    static Guarded<QString> uuid;
    return uuid;
}

} // namespace

void JobCancel::request(const QString& uuid) {
    CurrentJob& job = CurrentJob::shared();
    cancelledJob().set(uuid);
    job.jobCancelRequested = 1;
    job.cancelUpload.setYes();
}

bool JobCancel::isForJobInFlight() {
    const QString cancelled = cancelledJob().get();
    // An empty uuid counts as the job in flight: flags raised without a uuid, or after forgetJob,
    // apply to whatever job runs, while the uuid of an earlier job makes this false.
    return cancelled.isEmpty() || cancelled == CurrentJob::shared().currentUuid.get();
}

bool JobCancel::uploadCancelled() {
    return CurrentJob::shared().cancelUpload.isYes() && isForJobInFlight();
}

QString JobCancel::job() {
    return cancelledJob().get();
}

void JobCancel::clear() {
    CurrentJob& job = CurrentJob::shared();
    job.jobCancelRequested = 0;
    job.cancelUpload.setNo();
    job.stopCurrentPrint = 0;
    cancelledJob().set(QString());
}

void JobCancel::forgetJob() {
    cancelledJob().set(QString());
}
