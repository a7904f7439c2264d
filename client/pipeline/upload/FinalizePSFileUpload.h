#pragma once

#include "client/pipeline/JobFailure.h"

#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>

class SoapReply;
class PipelineHost;

// Tells the print server that received the job about the uploaded file (finalizePSFileUpload
// at "https://<server>/ps/kest2ps.php"); when it answers "true" the service registration
// (FinalizeUpload) follows inside the reply operation. A new instance per job, used on the
// job's thread.
class FinalizePSFileUpload {
public:
    // One try that got no reply to read: a transport error, a fault or no reply in time.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    FinalizePSFileUpload();
    ~FinalizePSFileUpload();
    FinalizePSFileUpload(const FinalizePSFileUpload&) = delete;
    FinalizePSFileUpload& operator=(const FinalizePSFileUpload&) = delete;

    // The tries: up to `maxTriesForUploading` (at least one), the alternate flag on the last.
    void finalizePSFileUpload();
    // One request and the wait for its reply; throws Failure when there was no reply to read.
    // False, sending nothing, when the job was cancelled while its step waited for the store.
    bool finalizePSUpload();
    // The reply operation, on the waiting thread.
    void finalizePSFileUploadHandler(const SoapReply& reply);
    // The endpoint of the server the job was uploaded to; stored in ServiceEndpoints.
    QString getMainServerUrl();
    // Waits `timeDelayForRetriesInSec` whole seconds ("1" when missing).
    void delayRetry();
    static void reportErrorHandler(const SoapReply& reply);

    std::atomic<bool> waitingStatus{false};
    QString result;
    QString currentElementValue;

private:
    std::shared_ptr<PipelineHost> navigation_;
    std::shared_ptr<bool> alive_;
    QString failure_;
    // What the last try got instead of a reply to read.
    JobFailure::Answer answer_ = JobFailure::Answer::NoAnswer;
};
