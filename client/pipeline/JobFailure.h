#pragma once

#include <QString>

class SoapReply;

// What becomes of a job that did not get through, and what the student is told of it: decided by
// the kind of answer and the request it answered, in one table, and told in one place. Every
// notice of a job's failure goes through tell(); nothing else tells one.
//
// clang-format off
// | answer                     | generateID        | upload            | finalizePSFileUpload | finalizeFileUpload |
// |----------------------------|-------------------|-------------------|----------------------|--------------------|
// | SOAP fault                 | waits for Retry(1)| -                 | waits for Retry (1)  | waits for Retry (1)|
// | not XML                    | waits for Retry(1)| -                 | waits for Retry (1)  | waits for Retry (1)|
// | no "valid" / no "return"   | waits for Retry   | -                 | waits for Retry      | waits for Retry    |
// | refusal (valid "false")    | account: waits for| -                 | -                    | -                  |
// |                            |   its sign-in (2) |                   |                      |                    |
// | "false"                    | -                 | -                 | waits for Retry      | waits for Retry    |
// | HTTP 500, 503, other HTTP  | retried           | -                 | retried              | retried            |
// | connection dropped         | retried           | retried           | retried              | retried            |
// | no answer, time-out        | retried           | retried           | retried              | retried            |
// | disk full                  | -                 | retried, told     | -                    | -                  |
// | sshd down                  | -                 | retried           | -                    | -                  |
// | no print server in reply   | -                 | waits for Retry   | -                    | -                  |
// | spool file gone            | -                 | gone (print again)| -                    | -                  |
// | spool file holds no job    | -                 | waits for Retry   | -                    | -                  |
// clang-format on
// (1) Only when no earlier try of the request got an answer the client gets over by trying
//     later (a 500, no answer): then the whole request is "retried". generateID stops at such
//     an answer; a registration tries on, and is final only when every try got one.
// (2) A sign-in's refusal is the sign-in's ("Invalid Credentials"); the job goes back to where
//     it was taken from.
// "Retried" holds while the retry of unfinished jobs runs for a signed-in session; where none
// runs (nobody signed in, a guest print) the job waits for the student's Retry instead, since
// nothing else would send it.
class JobFailure {
public:
    enum class Request { GenerateId, Upload, PrintServerRegistration, ServiceRegistration };
    enum class Answer {
        SoapFault,
        NotXml,
        NoValidity,
        Refusal,
        False,
        Http500,
        Http503,
        OtherHttp,
        ConnectionDropped,
        NoAnswer,
        TimeOut,
        DiskFull,
        SshdDown,
        NoPrintServer,
        CompressionFailed,
        SpoolFileGone,
        // Empty, or only the first bytes of an opening mark (JobEndMark::State::Unwritten).
        NotWrittenToTheEnd,
    };
    enum class Outcome {
        // The client sends it again on its own; the student is not told of a failure.
        Retried,
        // Final: it waits for the student's Retry in the panel.
        WaitsForRetry,
        // Final: an account the service refused; its next sign-in sends it.
        WaitsForSignIn,
        // Final: there is nothing left to send; the student prints it again.
        Gone,
    };

    // The table above, before the question whether a retry runs.
    static Outcome outcome(Request request, Answer answer);
    // The kind of an error or fault reply (a try that got nothing to read).
    static Answer ofReply(const SoapReply& reply);
    // Of the failed tries of one request, the answer that decides: any try the client gets over
    // by trying later decides over answers that would be final.
    static Answer decisive(Answer earlier, Answer latest);
    // Why, in the student's words, ending without a full stop ("the print service reported an
    // error").
    static QString why(Request request, Answer answer);
    // Why, in the words of the panel's row of a job the client sends again on its own.
    static QString rowReason(Request request, Answer answer);

    // The job in flight did not get through: stores its final state before the student hears
    // of it (DatabaseController::markWaitsForUser), or leaves it to the retry of unfinished jobs
    // as "retrying" (told "Not sent yet" only where the student must act, or to replace the
    // notice of the job on its way). A final failure is told once per job, naming the document,
    // with `detail` (the service's own reason) when given. False, telling nothing, for a
    // generateID that is not an account's job: a sign-in's or a guest's failure is told as
    // theirs by the caller.
    static bool tell(Request request, Answer answer, const QString& detail = QString());

    // The notice's text of a final failure: "“<document>” was not sent: <why>. <what to do>"
    static QString notSentText(const QString& document, const QString& why, Outcome outcome);
};
