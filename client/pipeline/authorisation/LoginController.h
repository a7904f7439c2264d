#pragma once

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/state/SignInSession.h"
#include "platform/foundation/Guarded.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QTimer;
class SoapReply;

// Authorises a print job, or a user alone, with the service's generateID operation: user-name
// completion, tries with delays, the alternate server on the last try, and the wait for the
// reply, which LoginUtil then acts on. It also starts the sign-in typed in the login window
// (with the jobs that waited for it) and the directory sign-in of lab computers. Instances are
// made per use; an authorisation runs on the calling thread until the job has gone through the
// whole pipeline or failed.
class LoginController {
public:
    // Raised by one try that got no reply to read (transport error, time-out).
    class ServiceCallFailure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    LoginController();
    ~LoginController();
    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    // Sign-in from the login window (main thread): checks the typed values, then hands the
    // sign-in to the pipeline's thread, which authorises the waiting jobs (each queued as a job
    // of its own) or the user alone.
    void loginFlow();
    // Takes every waiting job and queues each on the pipeline's thread, or authorises the user
    // alone when none waits. Off that thread it returns when the jobs have run.
    // Answers the tickets of the queued jobs.
    // The jobs belong to the sign-in of generation `signIn` (asked for now by default): a
    // sign-out ends them, queued or waiting for their reply.
    std::vector<std::shared_ptr<PipelineExecutor::Ticket>>
    loadDataWithOperation(SignInSession::Generation signIn = SignInSession::current());
    // Reads the job in flight and authorises it with the shared credentials (the argument is
    // not used).
    void initProcess(const QString& unused = QString());
    // The entry of every authorisation.
    // Runs on the pipeline's thread: called from any other thread it is queued there and
    // waited for.
    void ws1Auth(const QString& userName, const QString& password);
    // Completes the user name and runs the tries: true when a reply was handled, false when
    // every try failed.
    bool getAuthDetails(const QString& userName, const QString& password);
    // One generateID request and the wait for its reply. Throws ServiceCallFailure when no
    // reply to read came (transport error or time-out).
    bool generateFileinfo(const QString& userName, const QString& password,
                          const std::atomic<bool>& dr);
    // The reply operation of generateID, on the waiting thread.
    void generateIDHandler(const SoapReply& reply);
    // Waits `timeDelayForRetriesInSec` whole seconds.
    void delayRetry();
    static bool isValidEmail(const QString& text);
    // The name a sign-in is asked with: a bare name completed by the school's domain text,
    // which may come with or without its leading "@"; a name that already holds "@" is left as
    // it is, so a completed name is never completed again.
    static QString completeUserName(const QString& userName, const QString& domain);
    // The reply operation of reportError: a log line only.
    static void reportErrorHandler(const SoapReply& reply);
    // Directory sign-in of a lab computer: the account's identifier stands in for a password.
    void loginForAD();

    // Sends reportError for the last try of a failing call; not waited for.
    static void reportError(const QString& reason);

    // Copies of the session flags taken when a reply arrives.
    Guarded<QString> statusLogin;
    Guarded<QString> changeSchool;
    std::atomic<int> feebackcount{0};
    QPointer<QTimer> cookieClearTimer;

    // --- Seams (tests and the platform)

    // Whether the service can be reached over the network: the endpoint is this machine, or a
    // network interface is up. Replaceable so tests can take the network away.
    static void setNetworkCheck(std::function<bool()> check);
    static bool networkAvailable();
    // How delayRetry waits (seconds); replaceable so tests record the delays instead.
    static void setSleeper(std::function<void(int seconds)> sleeper);
    // Waits until the sign-ins started by loginFlow, and every other job of the pipeline's
    // thread, have finished; false on time-out.
    static bool waitForBackgroundSignIns(int timeoutMs);

private:
    // The generateID reply was a fault or could not be read (`answer`): the service failed, the
    // user was not judged.
    void serviceFailure(const QString& reason, const QString& notificationText,
                        JobFailure::Answer answer);

    std::shared_ptr<std::atomic<bool>> alive_;
    // The credentials of this authorisation's request, which its reply signs in with.
    QString authUserName_;
    QString authPassword_;
    // The service accepted the user (a refusal or a failure is no success to log).
    bool accepted_ = false;
    // Why the last request produced no reply to read.
    QString lastError_;
    bool lastFailed_ = false;
    // The HTTP status the service answered the last try with (a 503 while it is down for
    // maintenance); 0 when it did not answer at all.
    int lastHttpStatus_ = 0;
    // What the last try got instead of a reply to read, and what decided the failed tries of
    // this authorisation so far (JobFailure::decisive).
    JobFailure::Answer lastAnswer_ = JobFailure::Answer::TimeOut;
    std::optional<JobFailure::Answer> failedTries_;
};
