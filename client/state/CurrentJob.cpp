/*
 * Gives the process its one CurrentJob and puts the job's identity, sizes, progress and flags back
 * to their start values.
 */
#include "client/state/CurrentJob.h"

#include "client/state/JobCancel.h"
#include "client/state/SignInSession.h"

CurrentJob& CurrentJob::shared() {
    static CurrentJob instance;
    return instance;
}

void CurrentJob::reset() {
    currentFilePath.set(QString());
    currentUuid.set(QString());
    compressedFilePath.set(QString());
    sizeBefore = 0;
    sizeAfter = 0;
    uploadSeconds = 0;
    uploadPercent = 0;
    heldPrintPath.set(QString());
    heldPrintPaths.set(QStringList());
    guestJobStatus.set(QString());
    showProcessingOnce = 0;
    stopCurrentPrint = 0;
    jobCancelRequested = 0;
    cancelUpload.set(QString());
    // The cancelled job's uuid is dropped and the session in flight is set to none, so neither
    // outlives the job it belonged to.
    JobCancel::forgetJob();
    SignInSession::setForWorkInFlight(SignInSession::kNone);
}
