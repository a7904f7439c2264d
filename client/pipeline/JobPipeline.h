#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

class DatabaseController;
class PipelineHost;
class SoapRequest;

// What the steps of a job's pipeline (the authorisation, compression and upload, the print
// server's and the service's registrations) do alike, written once.
class JobPipeline {
public:
    // The job in flight did not get through and the client sends it again on its own (the one
    // caller is JobFailure::tell, which decides so): its row says "Retrying", with `rowReason`
    // when given. The student hears of it once, and only to
    // replace the notice of the job on its way ("Processing"), which the desktop would otherwise
    // keep showing. `why` ends with a full stop, or is empty.
    static void goesOnRetrying(PipelineHost& host, const QString& rowReason, const QString& why);
    // The same for a failure the student can end and must hear of, once, whatever was shown (a
    // full disk): `when` says when the client sends the job.
    static void goesOnRetryingTold(PipelineHost& host, const QString& rowReason, const QString& why,
                                   const QString& when);
    // "“<document>” is not sent yet: <why> <when>"
    static QString notSentYetText(const QString& document, const QString& why, const QString& when);

    // What a cancel tells the student: the documents it cancelled, by name ("Your print job is
    // canceled" when no name is known).
    static QString canceledText(const QStringList& documents);
    // The job in flight was cancelled: told once, naming its document, under `title`.
    static void tellCanceled(PipelineHost& host, const QString& title);

    // The job in flight stopped because the job store did not take its step: the user is told
    // once a run, naming the document, that it is kept and sent later.
    static void tellStoreRefusal();

    // Records one step of the job in flight, stamped with the file id of the last reply and the
    // current job's uuid (on the given store, or on a store of its own); nothing without a job
    // in flight.
    static void track(DatabaseController& store, const QString& state, const QString& word,
                      const QString& percentage);
    static void track(const QString& state, const QString& word, const QString& percentage);

    // `maxTriesForUploading`, at least one: a job must never skip its registration.
    static int configuredTries();
    // Waits `timeDelayForRetriesInSec` whole seconds ("1" when missing), through the Clock so
    // tests pass no real time.
    static void delayRetry();

    // After a request: waits until its reply operation set `replied`. Answers what the try
    // failed with: no reply in time ("no reply from <url>"), else the reply operation's
    // `failure` (an error or fault); a null text when there is a reply to read.
    static QString awaitReply(SoapRequest& request, const std::atomic<bool>& replied,
                              const QString& failure, const QString& url);
};
