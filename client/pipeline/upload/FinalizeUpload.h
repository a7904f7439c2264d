#pragma once

#include "client/pipeline/JobFailure.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

class SoapReply;
class PipelineHost;

// Registers the uploaded job with the service (finalizeFileUpload) and completes it: state
// "COMPLETED", the "ready to print" notification, the configured deletion of its files, the
// resubmission of unuploaded jobs after launch and the update prompt; or fails it when the
// service does not answer "true". A new instance per job, used on the job's thread.
class FinalizeUpload {
public:
    // One try that got no reply to read: a transport error, a fault or no reply in time.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    FinalizeUpload();
    ~FinalizeUpload();
    FinalizeUpload(const FinalizeUpload&) = delete;
    FinalizeUpload& operator=(const FinalizeUpload&) = delete;

    // The tries: up to twice `maxTriesForUploading` (at least one each), the alternate flag
    // from the configured number on.
    void finalizeFileUpload();
    // One request and the wait for its reply; throws Failure when there was no reply to read.
    // False, sending nothing, when the job was cancelled while its step waited for the store.
    bool finalizeUpload();
    void finalizeFileUploadHandler(const SoapReply& reply);
    void fileUploadSuccess();
    // Fails the job unless it is already completed; its next try starts over.
    void fileUploadFailed();
    // A job the service registered before the client could save it (killed meanwhile) is
    // completed as the registration's answer completes it.
    void completeRegisteredJob();
    // After either outcome: the resubmission of unuploaded jobs once after launch, and a lab
    // computer's stay-signed-in prompt.
    void isFirstLogin();
    QString getMainServerUrl(bool dr);
    int getEnvironmentfromLocaxml();
    void delayRetry();
    static void reportErrorHandler(const SoapReply& reply);

    // Replaces the resubmission of unuploaded jobs that the first completed upload after
    // launch starts (`syncing` of the shared application controller); tests count it here. An
    // empty function puts the real one back.
    static void setResubmission(std::function<void()> resubmission);

    // The service's software download page opened from the update prompt.
    static QString softwareDownloadUrl();

    std::atomic<bool> waitingStatus{false};
    QString result;
    QString currentElementValue;
    QString savedStock;

private:
    // The job's failure: its rows, the guest screen, the analytics event, and what the user is
    // told of `answer` (the service's "false", or what decided the tries that got none).
    void failJob(JobFailure::Answer answer);

    std::shared_ptr<PipelineHost> navigation_;
    std::shared_ptr<bool> alive_;
    QString failure_;
    // What the last try got instead of a reply to read.
    JobFailure::Answer answer_ = JobFailure::Answer::NoAnswer;
};
