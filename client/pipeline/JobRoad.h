#pragma once

#include "client/store/JobRoadRecord.h"

#include <QString>

#include <functional>
#include <optional>

// The recorded road of the job in flight. Each step is written to the job store before the next
// one starts, so a job taken up again — by the retry after the client was killed, or after a
// failed try — goes on after its last recorded step with the file id it was issued: it is
// uploaded under the same remote name and registered with the same id, and the service never
// sees one document as two jobs. Runs on the pipeline's thread.
class JobRoad {
public:
    using Step = JobRoadRecord::Step;

    // The job in flight reached `step`; the values that step made (file id and print servers,
    // compressed copy and sizes, upload server and time) are taken from the current job.
    // Nothing is recorded for a job without a file id.
    static void record(Step step);
    // The upload of the job in flight goes to `server`: a resumed upload goes there again, so
    // a partial file left by a killed try is overwritten rather than left behind.
    static void noteUploadServer(const QString& server);
    // The service refused the job's registration: its next try starts over with a new file id.
    static void startOver();
    // The job's next try starts over with a new file id although the service never saw a
    // registration of this one (the print server refused it): the id is reported abandoned.
    static void abandon(const QString& reason);
    // The job in flight is complete: its record goes.
    static void finish();
    // Whether the job in flight was cancelled (or removed) by the user: its row is gone from
    // the store. Such a job is final: nothing more is sent for it, a reply for it changes
    // nothing, and its file id is reported abandoned (cancelled()'s caller does that through
    // abandonCancelled()). A store that cannot be read is waited for, never taken for a cancel.
    static bool cancelled();
    // The end of every road whose job was cancelled, whatever wait the cancel landed in: reports
    // the job's file id abandoned after its last recorded step, forgets the record, and tells
    // the student "Print canceled" naming the document, once per job (the panel's cancel and
    // the sign-out name only the jobs that are not in flight, and leave this one to its road).
    static void abandonCancelled();
    // The commit point before every request that sends the job in flight's recorded step (the
    // upload, both registrations): its held steps land in one transaction with the check that
    // its row is still there, so a cancel that landed while the step waited for the store is
    // read after that wait. False when the job is gone: nothing may be sent, and the caller
    // ends the road as cancelled (abandonCancelled). True without a job in flight. (generateID
    // records nothing before it: cancelled() is read before each of its tries.)
    static bool commitBeforeSending();
    // Whether the job in flight can be sent from what it holds: it no longer needs its spool
    // file (uploaded), or the file holds a job (JobEndMark: more than nothing or the first
    // bytes of an opening mark). One that holds none is never sent as a document: it is told
    // as a print that failed (JobFailure, waiting for the student's Retry once its writer has
    // written it) and false. Read before a job is authorised or taken up again for a Retry.
    static bool spoolFileHoldsAJob();

    // Takes the job `uuid` (the job in flight, its settings read) up again after its last
    // recorded step. False when nothing is recorded: the job goes through authorisation. True
    // also when the store could not be read, tried again: the job is left as it is for a
    // later retry rather than authorised a second time.
    static bool resume(const QString& uuid);
    // Whether the job `uuid` still needs its spool file to go on: false once it is uploaded (or
    // when its record cannot be read, so a job that may be uploaded is never dropped for it).
    static bool spoolFileNeeded(const QString& uuid);
    // Whether a job was left for a later retry because its record could not be read: its row
    // still says "PROCESSING", so only this tells the retry of unfinished jobs that it is due.
    // Any thread.
    static bool jobsLeftUnread();

    // Reports each file id whose job was removed before its registration (by the user, a
    // clean-up, a vanished spool file) to the service, and forgets those records.
    static void reportAbandoned();
    // The same on the pipeline's thread, after the work queued there: for a job removed from
    // another thread.
    static void reportAbandonedSoon();
    // Removes what a compression killed part-way left beside the compressed copies. On the
    // pipeline's thread, between jobs, when no compression runs.
    static void removeTemporaries();
    // Removes the records, and their compressed copies, of jobs already "COMPLETED" (a client
    // stopped between the job's completion and the record's removal).
    static void removeCompleted();

private:
    // Applies `change` to the record of the job in flight (as far as it got, or new from its
    // authorisation; `change` also sees the record stored before) and writes it when it
    // changed; false when no job with a file id is in flight.
    static bool
    update(const std::function<void(const std::optional<JobRoadRecord>&, JobRoadRecord&)>& change);
    static void reportAbandoned(const JobRoadRecord& record, const QString& why);
};
