#pragma once

#include <QString>

// A cancel belongs to the job it was raised for: the user's cancel in the panel or on the guest
// page, or a sign-out's, raises CurrentJob's cancel flags for one job uuid; the road honours
// them only while that job is in flight, and the pipeline's thread lowers them when that job
// ends and before any other work starts, so a cancel that came too late for its job never
// stops the next one.
class JobCancel {
public:
    // Raises `jobCancelRequested` and `cancelUpload` for the job `uuid`.
    static void request(const QString& uuid);
    // Whether the cancel flags, as far as they are up, belong to the job in flight: raised for
    // it, or raised without naming a job.
    static bool isForJobInFlight();
    // A cancel of the upload of the job in flight.
    static bool uploadCancelled();
    // The job the flags were raised for; empty when none was named.
    static QString job();
    // Lowers every cancel flag (`jobCancelRequested`, `cancelUpload`, `stopCurrentPrint`).
    static void clear();
    // Forgets the job named (CurrentJob::reset, which lowers the flags itself).
    static void forgetJob();
};
