/*
 * Tells the print server that received the compressed job about the file and, when it answers
 * "true", starts the service registration from inside the reply handler. finalizePSFileUpload runs
 * the tries. Each try calls finalizePSUpload, which resets the shared reply state (waitingStatus,
 * failure_, answer_), sends one request and blocks in JobPipeline::awaitReply until
 * finalizePSFileUploadHandler releases it or the wait fails. A try that gets no readable reply
 * throws Failure and is counted by the loop; a readable reply, accepted or refused, ends the
 * tries.
 */
#include "client/pipeline/upload/FinalizePSFileUpload.h"

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/upload/FinalizeReplyReader.h"
#include "client/pipeline/upload/FinalizeUpload.h"
#include "client/service/ServiceErrorReport.h"
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/service/soap/kestPSWSDL.h"
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/PrintServerList.h"
#include "client/state/ServiceEndpoints.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/SoapReply.h"
#include "platform/net/SoapRequest.h"

#include <optional>

namespace {

const char* const kClass = "FinalizePSFileUpload";

} // namespace

// alive_ is owned only by this object and the reply closure holds it weakly, so a reply that
// arrives after destruction finds it expired and is dropped instead of reaching freed members.
FinalizePSFileUpload::FinalizePSFileUpload()
    : navigation_(std::make_shared<PipelineHost>()), alive_(std::make_shared<bool>(true)) {}

FinalizePSFileUpload::~FinalizePSFileUpload() = default;

void FinalizePSFileUpload::finalizePSFileUpload() {
    ScopedTrace trace(kClass, "finalizePSFileUpload");
    const int tries = JobPipeline::configuredTries();
    // What decides the job's failure is every try's answer, not the last one's alone.
    std::optional<JobFailure::Answer> tried;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // A job the student cancelled meanwhile is sent no further.
        if (JobRoad::cancelled()) {
            JobRoad::abandonCancelled();
            return;
        }
        Logger::log(QStringLiteral("Calling Main Server, try %1 ").arg(attempt));
        try {
            if (attempt >= 2) {
                delayRetry();
            }
            if (attempt == tries) {
                // The flag stays set in ServiceEndpoints, and FinalizeUpload::finalizeUpload reads
                // the same flag to choose its URL.
                ServiceEndpoints::shared().dr.store(true);
            }
            // Any try that does not throw ends the loop: false means the job was cancelled before
            // anything was sent, so it is abandoned; true means a reply was read and handled.
            if (!finalizePSUpload()) {
                JobRoad::abandonCancelled();
            }
            return;
        } catch (const std::exception& error) {
            const QString reason = QString::fromUtf8(error.what());
            trace.log(QStringLiteral("exception:%1").arg(reason));
            // The first failed try's answer stands as it is; each later one is folded in through
            // JobFailure::decisive.
            tried = tried ? JobFailure::decisive(*tried, answer_) : answer_;
            // Reports go out on the last two tries only: with 3 tries on attempts 2 and 3, and
            // with one try on attempt 1.
            if (attempt >= tries - 1) {
                navigation_->sendReportToGoogleExceptionType(QStringLiteral("EXC04-%1").arg(reason),
                                                             QStringLiteral("0"),
                                                             QStringLiteral("Finalize PS upload"));
                ServiceErrorReport::send(reason);
            }
            // The job fails only when the last try did: before it, the job is still on its
            // way and its row must not read "failed".
            const bool last = attempt == tries;
            JobPipeline::track(last ? QStringLiteral("FAILED") : QStringLiteral("PROCESSING"),
                               QStringLiteral("WS2_REQ_INVALID"), QStringLiteral("70"));
            if (last) {
                JobFailure::tell(JobFailure::Request::PrintServerRegistration, *tried);
            }
            Logger::log(reason);
        }
    }
}

bool FinalizePSFileUpload::finalizePSUpload() {
    ScopedTrace trace(kClass, "finalizePSUpload");
    Logger::log(QStringLiteral("Finalize PS Upload"));
    const QString url = getMainServerUrl();
    Logger::log(url);
    waitingStatus.store(false);
    failure_.clear();
    // Preset to TimeOut, so a wait that ends without the handler having run counts as a timeout;
    // the handler overwrites it on an error or a fault.
    answer_ = JobFailure::Answer::TimeOut;
    const std::unique_ptr<kestPSWSDL> service = kestPSWSDL::service();
    service->setLogging(true);
    const CurrentJob& job = CurrentJob::shared();
    const QString fileName = QStringLiteral("%1.prn.zip").arg(AuthReply::shared().fileId.load());
    Logger::log(QStringLiteral(" \n The Parameters are ::: \n Size : %1 \n File Name : %2 \n ")
                    .arg(job.sizeBefore.load())
                    .arg(fileName));
    std::weak_ptr<bool> alive = alive_;
    // What the job recorded is in the store before its request leaves, and the job is still
    // there: a cancel that landed while the step waited for the store sends nothing.
    if (!JobRoad::commitBeforeSending()) {
        return false;
    }
    const std::shared_ptr<SoapRequest> request = service->finalizePSFileUpload(
        [this, alive](const SoapReply& reply) {
            if (alive.lock()) {
                finalizePSFileUploadHandler(reply);
            }
        },
        static_cast<float>(job.sizeAfter.load()), fileName, QString(QLatin1String("")),
        QString(QLatin1String("")));
    // A null string means a reply was read; any other value is the failure text, thrown so that
    // the calling loop counts the try.
    const QString failed = JobPipeline::awaitReply(*request, waitingStatus, failure_, url);
    if (!failed.isNull()) {
        throw Failure(failed.toStdString());
    }
    return true;
}

void FinalizePSFileUpload::finalizePSFileUploadHandler(const SoapReply& reply) {
    ScopedTrace trace(kClass, "finalizePSFileUploadHandler");
    // No readable reply: the description and its answer are kept for the try that will throw, then
    // the wait is released so awaitReply can report the failure.
    if (reply.isError() || reply.isFault()) {
        trace.log(QStringLiteral("%1 - %2").arg(reply.isError() ? QStringLiteral("Error")
                                                                : QStringLiteral("SoapFault"),
                                                reply.description()));
        failure_ = reply.description();
        answer_ = JobFailure::ofReply(reply);
        waitingStatus.store(true);
        return;
    }
    // The wait is released before the reply is read, on both the accepted and the refused branch.
    waitingStatus.store(true);
    FinalizeReplyReader reader;
    if (!reader.read(reply.text())) {
        trace.log(QStringLiteral("reply not readable: %1").arg(reader.error()));
    }
    result = reader.result();
    currentElementValue = reader.currentElementValue();
    Logger::log(QStringLiteral("Result of Response ::: %1").arg(result));
    // Only the exact text "true" is accepted; a reply with no "return" element leaves the result
    // null and takes the refusal branch.
    if (result == QLatin1String("true")) {
        JobPipeline::track(QStringLiteral("PROCESSING"), QStringLiteral("WS2_RES_VALID"),
                           QStringLiteral("70"));
        JobRoad::record(JobRoad::Step::PrintServerRegistered);
        // The registration's own failures are handled there; nothing of it may count as a
        // failed try of this call.
        try {
            FinalizeUpload().finalizeFileUpload();
        } catch (const std::exception& error) {
            trace.log(
                QStringLiteral("registration raised: %1").arg(QString::fromUtf8(error.what())));
        }
    } else {
        JobPipeline::track(QStringLiteral("FAILED"), QStringLiteral("WS2_RES_INVALID"),
                           QStringLiteral("70"));
        // A refusal abandons the job and tells the user; because nothing is thrown, the loop does
        // not try again.
        JobRoad::abandon(QStringLiteral("the print server refused its registration"));
        JobFailure::tell(JobFailure::Request::PrintServerRegistration, JobFailure::Answer::False);
        Logger::log(QStringLiteral("Result of Response Failed in Finalize PS file upload"));
    }
}

QString FinalizePSFileUpload::getMainServerUrl() {
    ScopedTrace trace(kClass, "getMainServerUrl");
    // The server that received the file, not the whole "^"-separated list of the reply.
    QString server = PrintServerList::shared().ftpServer.get().trimmed();
    // When no upload server is recorded, the reply's pSIPs value is used as it stands.
    if (server.isEmpty()) {
        server = AuthReply::shared().pSIPs.get();
    }
    return ServiceEndpointChoice::getPrintServerUrl(server);
}

void FinalizePSFileUpload::delayRetry() {
    ScopedTrace trace(kClass, "delayRetry");
    JobPipeline::delayRetry();
}

void FinalizePSFileUpload::reportErrorHandler(const SoapReply& reply) {
    ServiceErrorReport::reportErrorHandler(reply);
}
