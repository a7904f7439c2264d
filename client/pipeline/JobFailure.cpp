#include "client/pipeline/JobFailure.h"

#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/PipelineHost.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobOwner.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/JobSettings.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/net/SoapError.h"
#include "platform/net/SoapReply.h"

#include <QFileInfo>

namespace {

using Answer = JobFailure::Answer;
using Request = JobFailure::Request;
using Outcome = JobFailure::Outcome;

// Answers the client cannot get over by sending the same request again later.
bool finalKind(Answer answer) {
    switch (answer) {
    case Answer::SoapFault:
    case Answer::NotXml:
    case Answer::NoValidity:
    case Answer::Refusal:
    case Answer::False:
    case Answer::NoPrintServer:
    case Answer::SpoolFileGone:
    case Answer::NotWrittenToTheEnd:
        return true;
    default:
        return false;
    }
}

// Who answered the request, in the student's words.
QString peer(Request request) {
    return request == Request::PrintServerRegistration || request == Request::Upload
               ? QStringLiteral("the print server")
               : QStringLiteral("the print service");
}

} // namespace

JobFailure::Outcome JobFailure::outcome(Request request, Answer answer) {
    if (answer == Answer::SpoolFileGone) {
        return Outcome::Gone;
    }
    if (answer == Answer::Refusal && request == Request::GenerateId) {
        return Outcome::WaitsForSignIn;
    }
    return finalKind(answer) ? Outcome::WaitsForRetry : Outcome::Retried;
}

JobFailure::Answer JobFailure::ofReply(const SoapReply& reply) {
    if (reply.isFault()) {
        return Answer::SoapFault;
    }
    if (!reply.isError()) {
        return Answer::NoValidity;
    }
    const SoapError& error = reply.error();
    switch (error.code) {
    case SoapError::Code::NotXml:
        return Answer::NotXml;
    case SoapError::Code::HttpStatus:
        return error.httpStatus == 503   ? Answer::Http503
               : error.httpStatus == 500 ? Answer::Http500
                                         : Answer::OtherHttp;
    case SoapError::Code::TimedOut:
        return Answer::TimeOut;
    case SoapError::Code::ConnectionFailed:
        return Answer::ConnectionDropped;
    default:
        return Answer::NoAnswer;
    }
}

JobFailure::Answer JobFailure::decisive(Answer earlier, Answer latest) {
    return finalKind(latest) && !finalKind(earlier) ? earlier : latest;
}

QString JobFailure::why(Request request, Answer answer) {
    const QString who = peer(request);
    switch (answer) {
    case Answer::SoapFault:
        return QStringLiteral("%1 reported an error").arg(who);
    case Answer::NotXml:
    case Answer::NoValidity:
        return QStringLiteral("%1 sent a reply that could not be read").arg(who);
    case Answer::Refusal:
        return QStringLiteral("the print service did not accept the password of %1")
            .arg(JobOwner::forWorkInFlight().userName());
    case Answer::False:
        return request == Request::PrintServerRegistration
                   ? QStringLiteral("the print server refused it")
                   : QStringLiteral("the print service refused to register it");
    case Answer::Http500:
    case Answer::Http503:
    case Answer::OtherHttp:
        return QStringLiteral("%1 is not available just now").arg(who);
    case Answer::ConnectionDropped:
    case Answer::NoAnswer:
    case Answer::TimeOut:
        return request == Request::Upload
                   ? QStringLiteral("its upload to the print server did not finish")
                   : QStringLiteral("%1 could not be reached").arg(who);
    case Answer::DiskFull:
        return QStringLiteral("the disk of this computer is full");
    case Answer::SshdDown:
        return QStringLiteral("the print server could not be reached");
    case Answer::NoPrintServer:
        return QStringLiteral("the print service named no print server to send it to");
    case Answer::CompressionFailed:
        return QStringLiteral("it could not be prepared for sending");
    case Answer::SpoolFileGone:
        return QStringLiteral("its print file was removed before it could be sent");
    case Answer::NotWrittenToTheEnd:
        return QStringLiteral("the document was not written to the end");
    }
    return QString();
}

QString JobFailure::rowReason(Request request, Answer answer) {
    const bool service = request == Request::GenerateId || request == Request::ServiceRegistration;
    switch (answer) {
    case Answer::Http503:
        return service ? QStringLiteral("Service unavailable")
                       : QStringLiteral("Print server unavailable");
    case Answer::Http500:
    case Answer::OtherHttp:
    case Answer::SoapFault:
    case Answer::NotXml:
    case Answer::NoValidity:
        return service ? QStringLiteral("Service error") : QStringLiteral("Print server error");
    case Answer::ConnectionDropped:
    case Answer::NoAnswer:
    case Answer::TimeOut:
        if (request == Request::Upload) {
            return QStringLiteral("Upload did not finish");
        }
        return service ? QStringLiteral("Service not reached")
                       : QStringLiteral("Print server not reached");
    case Answer::SshdDown:
        return QStringLiteral("Print server not reached");
    case Answer::DiskFull:
        return QStringLiteral("Disk full");
    case Answer::CompressionFailed:
        return QStringLiteral("Could not be prepared");
    default:
        return QString();
    }
}

QString JobFailure::notSentText(const QString& document, const QString& why, Outcome outcome) {
    QString what;
    switch (outcome) {
    case Outcome::WaitsForSignIn:
        what = QStringLiteral("It is sent when you sign in again.");
        break;
    case Outcome::Gone:
        what = QStringLiteral("Please print the document again.");
        break;
    case Outcome::WaitsForRetry:
    case Outcome::Retried:
        what = QStringLiteral("Retry it from the Quor menu to print it.");
        break;
    }
    return QStringLiteral("\u201c%1\u201d was not sent: %2. %3").arg(document, why, what);
}

bool JobFailure::tell(Request request, Answer answer, const QString& detail) {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (request == Request::GenerateId &&
        JobOwner::forWorkInFlight().kind() != JobOwner::Kind::Account) {
        return false;
    }
    Outcome result = outcome(request, answer);
    if (result == Outcome::Retried && (uuid.isEmpty() || !JobRetryWatch::retriesOnItsOwn())) {
        // No retry of unfinished jobs runs (nobody signed in, a guest print): nothing would send
        // it but the student.
        result = Outcome::WaitsForRetry;
    }
    QString reason = why(request, answer);
    if (answer == Answer::DiskFull && result != Outcome::Retried) {
        reason += QStringLiteral("; free some space first");
    }
    if (!detail.trimmed().isEmpty()) {
        reason += QStringLiteral(" (%1)").arg(detail.trimmed());
    }
    const std::shared_ptr<PipelineHost> host = PipelineHost::shared();
    if (result == Outcome::Retried) {
        if (answer == Answer::DiskFull) {
            // Only the student can free the space: told once, all the same.
            JobPipeline::goesOnRetryingTold(*host, rowReason(request, answer),
                                            reason + QLatin1Char('.'),
                                            QStringLiteral("Quor sends it once there is space."));
        } else {
            JobPipeline::goesOnRetrying(*host, rowReason(request, answer),
                                        reason + QLatin1Char('.'));
        }
        return true;
    }
    if (result == Outcome::WaitsForRetry && !uuid.isEmpty()) {
        // Final before the student hears of it, and final even when the notice was given
        // already: no automatic road takes the job from here.
        DatabaseController().markWaitsForUser(uuid);
    }
    if (!JobRetryWatch::takeFailureToTell(uuid)) {
        Logger::log(QStringLiteral("JobFailure:: job %1 failed again; already told").arg(uuid));
        return true;
    }
    QString document = JobSettings::shared().docName.get().trimmed();
    if (document.isEmpty()) {
        document = QFileInfo(CurrentJob::shared().currentFilePath.get()).fileName();
    }
    Logger::log(QStringLiteral("JobFailure:: job %1 not sent: %2").arg(uuid, reason));
    host->showNotification(QStringLiteral("Print job not sent"),
                           notSentText(document, reason, result));
    return true;
}
