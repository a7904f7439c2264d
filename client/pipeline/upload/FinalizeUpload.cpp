/*
 * Registers the uploaded job with the main service after the print server accepted it, then
 * completes or fails the job from the answer. finalizeFileUpload runs the tries. Each try calls
 * finalizeUpload, which builds the request from JobSettings, CurrentJob and AuthReply, records the
 * step and blocks in JobPipeline::awaitReply until finalizeFileUploadHandler releases it. A
 * readable answer leads to fileUploadSuccess or fileUploadFailed, and running out of tries leads
 * to failJob; each of these paths ends with isFirstLogin's resync check. navigation_ must be set
 * before the success or failure paths run: finalizeFileUpload, the handler and
 * completeRegisteredJob each set a fresh one.
 */
#include "client/pipeline/upload/FinalizeUpload.h"

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/upload/FinalizeReplyReader.h"
#include "client/pipeline/upload/JobSummary.h"
#include "client/service/ServiceErrorReport.h"
#include "client/service/ServiceWebPages.h"
#include "client/service/soap/KestWSService.h"
#include "client/service/soap/ServiceEndpointChoice.h"
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobCancel.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/JobSettings.h"
#include "client/state/ServiceEndpoints.h"
#include "client/state/SessionFlags.h"
#include "client/state/SharedInstances.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/SoapReply.h"
#include "platform/net/SoapRequest.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

const char* const kClass = "FinalizeUpload";

// Shared by every instance: it holds the function setResubmission stores, which isFirstLogin calls
// in place of the host's syncing when one is set.
Guarded<std::function<void()>>& resubmission() {
    static Guarded<std::function<void()>> slot;
    return slot;
}

// Each host that starts a resync is added here and nothing in this file removes it, so it outlives
// the retry running on its thread.
Guarded<std::vector<std::shared_ptr<PipelineHost>>>& resubmitters() {
    static Guarded<std::vector<std::shared_ptr<PipelineHost>>> list;
    return list;
}

// Removes a file (a link itself, never what it points to); the reason when it could not.
bool removeFile(const QString& path, QString* error) {
    // unlink removes the named entry only, so for a link the link goes and its target stays; on
    // failure errno's text is written to *error, which must not be null.
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// The session's computer type from the plist; the values compared against it below are "STUDENT"
// and "LABUSER".
QString computerType() {
    return GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString();
}

} // namespace

FinalizeUpload::FinalizeUpload() : alive_(std::make_shared<bool>(true)) {}

FinalizeUpload::~FinalizeUpload() = default;

void FinalizeUpload::setResubmission(std::function<void()> function) {
    resubmission().set(std::move(function));
}

QString FinalizeUpload::softwareDownloadUrl() {
    return ServiceWebPages::page(QStringLiteral("/software/")).toString();
}

void FinalizeUpload::finalizeFileUpload() {
    ScopedTrace trace(kClass, "finalizeFileUpload");
    // A fresh store becomes the shared one and a fresh host is kept in navigation_, which failJob
    // uses when every try fails.
    auto store = std::make_shared<DatabaseController>();
    SharedInstances::shared().sharedDatabaseController.set(store);
    navigation_ = PipelineHost::newShared();
    const int tries = JobPipeline::configuredTries();
    // What decides the job's failure is every try's answer, not the last one's alone.
    std::optional<JobFailure::Answer> tried;
    // The loop makes twice the configured tries. With 3, it runs attempts 1 to 6: attempts 2 to 6
    // wait first, 3 to 6 set the alternate flag, and only attempt 6 tracks FAILED.
    for (int attempt = 1; attempt <= 2 * tries; ++attempt) {
        // A job the student cancelled meanwhile is registered no more.
        if (JobRoad::cancelled()) {
            JobRoad::abandonCancelled();
            return;
        }
        Logger::log(QStringLiteral("Calling Main Server, try %1 ").arg(attempt));
        try {
            if (attempt >= 2) {
                delayRetry();
            }
            if (attempt >= tries) {
                ServiceEndpoints::shared().dr.store(true);
            }
            JobPipeline::track(QStringLiteral("PROCESSING"), QStringLiteral("WS3_REQ_VALID"),
                               QStringLiteral("80"));
            // A try that does not throw ends the loop: false means the job was cancelled before
            // sending, and true means the handler already dealt with the answer.
            if (!finalizeUpload()) {
                JobRoad::abandonCancelled();
            }
            return;
        } catch (const std::exception& error) {
            const QString reason = QString::fromUtf8(error.what());
            trace.log(QStringLiteral("exception:%1").arg(reason));
            // The first failed try's answer stands as it is; each later one is folded in through
            // JobFailure::decisive.
            tried = tried ? JobFailure::decisive(*tried, answer_) : answer_;
            // Until the last try the job is still on its way: its row must not read "failed".
            JobPipeline::track(attempt == 2 * tries ? QStringLiteral("FAILED")
                                                    : QStringLiteral("PROCESSING"),
                               QStringLiteral("WS3_REQ_INVALID"), QStringLiteral("80"));
            // With 3 tries, reports go out on attempts 2 to 6.
            if (attempt >= tries - 1) {
                navigation_->sendReportToGoogleExceptionType(QStringLiteral("EXC03-%1").arg(reason),
                                                             QStringLiteral("0"),
                                                             QStringLiteral("Finalize upload"));
                ServiceErrorReport::send(reason);
            }
            Logger::log(reason);
        }
    }
    // A cancel that landed during the last try abandons the job rather than failing it.
    if (JobRoad::cancelled()) {
        JobRoad::abandonCancelled();
        return;
    }
    // No try got an answer: the job fails as it does on a refusal (its rows, the guest screen,
    // the analytics event), and what follows a registration follows this one too; what becomes
    // of it is the tries' answers' (JobFailure).
    failJob(tried.value_or(JobFailure::Answer::NoAnswer));
    // The handler runs isFirstLogin only after a readable answer; no try got one here, so it runs
    // now.
    isFirstLogin();
}

bool FinalizeUpload::finalizeUpload() {
    ScopedTrace trace(kClass, "finalizeUpload");
    // dr is the alternate flag, which the loop sets from attempt `tries` onward and which
    // FinalizePSFileUpload's last try also sets.
    const QString url = getMainServerUrl(ServiceEndpoints::shared().dr.load());
    trace.log(QStringLiteral("serverUrl :%1").arg(url));
    Logger::log(QStringLiteral("WS Url :: %1").arg(url));
    waitingStatus.store(false);
    failure_.clear();
    answer_ = JobFailure::Answer::TimeOut;
    const std::unique_ptr<KestWSService> service = KestWSService::service();
    service->setLogging(true);

    const JobSettings& settings = JobSettings::shared();
    const CurrentJob& job = CurrentJob::shared();
    const AuthReply& reply = AuthReply::shared();
    // The color mode "Color" is sent as 2, and any other mode as 1.
    const qint32 color = settings.cMode.get() == QLatin1String("Color") ? 2 : 1;
    const int sheets = JobSummary::sheets();
    // Duplex stays 0 unless duplexMode is not "None" and the job has at least two sheets. In that
    // case "DuplexTumble" gives 2, "None" gives 0 and any other type gives 1. For example, 3
    // sheets with "DuplexTumble" give 2, while a one-sheet job is always 0.
    qint32 duplex = 0;
    const QString duplexType = settings.duplexType.get();
    if (settings.duplexMode.get() != QLatin1String("None") && sheets >= 2) {
        if (duplexType == QLatin1String("DuplexTumble")) {
            duplex = 2;
        } else if (duplexType == QLatin1String("None")) {
            duplex = 0;
        } else {
            duplex = 1;
        }
    }
    const qint64 fileId = reply.fileId.load();
    const QString fileName = QStringLiteral("%1.prn.zip").arg(fileId);
    // QString::toInt gives 0 for text that is not a whole number, so an empty or malformed count
    // is sent as 0.
    const qint32 pages = settings.totalPages.get().trimmed().toInt();
    const qint32 copies = settings.numCopies.get().trimmed().toInt();
    std::weak_ptr<bool> alive = alive_;
    // Before it goes out: a client killed before the answer was saved sends this same
    // registration again rather than the job anew.
    JobRoad::record(JobRoad::Step::RegistrationSent);
    // In the same transaction as the step: whether the job is still there. A cancel that landed
    // while the step waited for the store sends nothing.
    if (!JobRoad::commitBeforeSending()) {
        return false;
    }
    // The closure checks alive_ through a weak pointer, so an answer that arrives after this
    // object is gone is dropped.
    const std::shared_ptr<SoapRequest> request = service->finalizeFileUpload(
        [this, alive](const SoapReply& answer) {
            if (alive.lock()) {
                finalizeFileUploadHandler(answer);
            }
        },
        reply.pSIPs.get(), static_cast<float>(job.sizeAfter.load()),
        static_cast<float>(job.sizeBefore.load()), fileId, reply.releaseCode.get(), fileName,
        settings.docName.get(), pages, color, duplex, copies,
        static_cast<qint32>(job.uploadSeconds.load()), settings.driverName.get(),
        settings.defPageSize.get());
    Logger::log(QStringLiteral("Duplex type value - %1").arg(duplex));
    Logger::log(QStringLiteral("Duplex type - %1").arg(duplexType));
    // Color and Duplex in this log are the cMode and duplexMode texts, not the numbers sent; the
    // numeric duplex value is logged just above.
    Logger::log(
        QStringLiteral("\n Parameters finalizeUpload WS :: %1 \n SizeBefore %2 \n SizeAfter "
                       "%3 \n File Id : %4 \n File path : %5 \n Org Doc name %6 \n Total "
                       "pages : %7 \n Color : %8 \n Duplex : %9 \n NoofCopies : %10 \n "
                       "PaperSize : %11")
            .arg(reply.pSIPs.get())
            .arg(job.sizeBefore.load())
            .arg(job.sizeAfter.load())
            .arg(fileId)
            .arg(fileName, settings.docName.get())
            .arg(pages)
            .arg(settings.cMode.get(), settings.duplexMode.get())
            .arg(copies)
            .arg(settings.defPageSize.get()));
    // A null string means an answer was read; anything else is thrown as Failure for the loop to
    // count.
    const QString failed = JobPipeline::awaitReply(*request, waitingStatus, failure_, url);
    if (!failed.isNull()) {
        throw Failure(failed.toStdString());
    }
    return true;
}

void FinalizeUpload::finalizeFileUploadHandler(const SoapReply& reply) {
    ScopedTrace trace(kClass, "finalizeFileUploadHandler");
    if (reply.isError() || reply.isFault()) {
        // The try failed without an answer about the job: the tries go on, and their last
        // ones fail the job and tell the user.
        Logger::log((reply.isError() ? QStringLiteral("finalizeFileUploadHandler: Error - %1")
                                     : QStringLiteral("finalizeFileUploadHandler: soapFault - %1"))
                        .arg(reply.description()));
        failure_ = reply.description();
        answer_ = JobFailure::ofReply(reply);
        waitingStatus.store(true);
        return;
    }
    // There is an answer to read, so the shared store and navigation_ are replaced with fresh ones
    // before the success or failure path uses them.
    SharedInstances::shared().sharedDatabaseController.set(std::make_shared<DatabaseController>());
    navigation_ = PipelineHost::newShared();
    // The wait is released before the answer is read or acted on.
    waitingStatus.store(true);
    FinalizeReplyReader reader;
    if (!reader.read(reply.text())) {
        trace.log(QStringLiteral("reply not readable: %1").arg(reader.error()));
    }
    result = reader.result();
    currentElementValue = reader.currentElementValue();
    Logger::log(QStringLiteral("Result of Response in Finalize Upload ::: %1").arg(result));
    if (JobRoad::cancelled()) {
        // The student's cancel is final: the answer changes nothing, and its file id is
        // reported abandoned.
        JobRoad::abandonCancelled();
        return;
    }
    // Only the exact text "true" registers the job; anything else, including a missing "return"
    // element, goes to fileUploadFailed.
    if (result == QLatin1String("true")) {
        JobRoad::record(JobRoad::Step::Registered);
        fileUploadSuccess();
    } else {
        fileUploadFailed();
    }
    // This runs after both outcomes, but not after a cancel, which returned above.
    isFirstLogin();
}

void FinalizeUpload::fileUploadSuccess() {
    ScopedTrace trace(kClass, "fileUploadSuccess");
    DatabaseController store;
    CurrentJob& job = CurrentJob::shared();
    SessionFlags& flags = SessionFlags::shared();
    const qint64 fileId = AuthReply::shared().fileId.load();
    const QString uuid = job.currentUuid.get();
    JobRetryWatch::forget(uuid);
    // Marks the job's row COMPLETED at 100. It runs before the commit, again after the notices,
    // and once more when the spool file is removed.
    auto complete = [&] {
        store.updateFilePercentage(QStringLiteral("COMPLETED"), uuid, QStringLiteral("100"));
    };
    complete();
    // The registration and the completion are in the store before the user hears of it and
    // before the job's files go: a client stopped after this completes the job, never sends it
    // again.
    DatabaseController::commitHeldWrites();
    const QString message = JobSummary::readyMessage();
    // A cancel requested (value 1) for the job in flight came too late: the request is cleared and
    // the user is told the job already completed, before the usual notice.
    if (job.jobCancelRequested.load() == 1 && JobCancel::isForJobInFlight()) {
        job.jobCancelRequested.store(0);
        navigation_->showNotification(QStringLiteral("Print uploaded"),
                                      QStringLiteral("Your print job has already completed"));
    }
    navigation_->showNotification(QStringLiteral("Uploaded"), message);
    complete();
    // A guest print sets its own status and posts "uploadNotify" for its screen; otherwise the
    // session's uploadCompleted flag is set.
    if (flags.guestUploadActive.isYes()) {
        job.guestJobStatus.set(QStringLiteral("COMPLETED"));
        NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
    } else {
        flags.uploadCompleted.setYes();
    }

    // Files are removed only when the configured value is exactly "true".
    const QString deleteFiles = BundleConfig::shared().alwaysDeleteFiles.get();
    if (deleteFiles == QLatin1String("true")) {
        QString error;
        const QString jobFile = job.currentFilePath.get();
        if (!jobFile.isEmpty() && removeFile(jobFile, &error)) {
            Logger::log(QStringLiteral("ps file deleted successfully"));
            complete();
        }
        const QString metadata = jobFile + QStringLiteral(".metadata");
        // The metadata file is "<job file>.metadata"; currentFilePath is pointed at it before it
        // is removed.
        if (!jobFile.isEmpty() && QFile::exists(metadata)) {
            job.currentFilePath.set(metadata);
            if (removeFile(metadata, &error)) {
                Logger::log(QStringLiteral("Metadata file deleted successfully"));
            }
        }
        // The session's file count drops by one whenever deletion is on, whether or not the
        // removals above succeeded.
        UserDefaults::setValue(QStringLiteral("fileCountSession"),
                               UserDefaults::value(QStringLiteral("fileCountSession")).toInt() - 1);
        const QString compressed = job.compressedFilePath.get();
        if (!compressed.isEmpty() && removeFile(compressed, &error)) {
            Logger::log(QStringLiteral("Successfully removed the compressed file"));
        } else {
            Logger::log(
                QStringLiteral("Failed to remove the compressed file, Error - %1").arg(error));
        }
        JobPipeline::track(QStringLiteral("PROCESSING"), QStringLiteral("FILE_DELETE_SUCCESS"),
                           QStringLiteral("90"));
        // The student upload count grows only on this deletion branch, and only for a "STUDENT"
        // computer type.
        if (computerType() == QLatin1String("STUDENT")) {
            const int count = UserDefaults::value(QStringLiteral("uploadCountSession")).toInt();
            Logger::log(QStringLiteral("uploadCount : %1").arg(count));
            UserDefaults::setValue(QStringLiteral("uploadCountSession"), count + 1);
        }
    } else {
        Logger::log(QStringLiteral("No deletion will happen %1 ").arg(deleteFiles));
    }
    JobPipeline::track(QStringLiteral("COMPLETED"), QStringLiteral("PROCESS_COMPLETED"),
                       QStringLiteral("100"));
    // The job's road is finished after its row reads COMPLETED and before the analytics event is
    // sent.
    JobRoad::finish();
    navigation_->sendReportToGoogle(
        QStringLiteral("Print Process"),
        QStringLiteral("File is ready to print for fileid : %1").arg(fileId),
        QStringLiteral("print screen"));

    const QString updateAvailable = AuthReply::shared().updateAvailable.get();
    trace.log(QStringLiteral("updateAvailable - %1").arg(updateAvailable));
    // The update prompt appears only for the exact text "true"; button 0, "Yes", opens the
    // software page.
    if (updateAvailable == QLatin1String("true")) {
        Alert prompt;
        prompt.messageText = QStringLiteral("A new version of quor-duzidudi is available!");
        prompt.informativeText = QStringLiteral("Would you like to download new version now?");
        prompt.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
        Alerts::post(prompt, [](int answer) {
            if (answer == 0) {
                Logger::log(QStringLiteral("FinalizeUpload:: fileUploadSuccess: User accept to "
                                           "download the latest verson"));
                ServiceWebPages::open(QStringLiteral("/software/"));
            } else {
                Logger::log(QStringLiteral("FinalizeUpload:: fileUploadSuccess: User decline to "
                                           "download the latest verson"));
            }
        });
    } else {
        trace.log(QStringLiteral("No update available"));
    }
}

void FinalizeUpload::fileUploadFailed() {
    ScopedTrace trace(kClass, "fileUploadFailed");
    // The job is marked failed first; JobRoad::startOver follows only for a refusal, not when the
    // tries ran out.
    failJob(JobFailure::Answer::False);
    JobRoad::startOver();
}

// Completes a job whose registration is already known, without sending anything; a fresh store and
// host are set first because fileUploadSuccess uses navigation_.
void FinalizeUpload::completeRegisteredJob() {
    ScopedTrace trace(kClass, "completeRegisteredJob");
    SharedInstances::shared().sharedDatabaseController.set(std::make_shared<DatabaseController>());
    navigation_ = PipelineHost::newShared();
    fileUploadSuccess();
    isFirstLogin();
}

void FinalizeUpload::failJob(JobFailure::Answer answer) {
    DatabaseController store;
    CurrentJob& job = CurrentJob::shared();
    // A job whose row already reads completed is never failed: a non-empty completed status ends
    // the call before any track or notice.
    if (!store.getCompletedStatus(job.currentUuid.get()).empty()) {
        Logger::log(
            QStringLiteral("FinalizeUpload:: fileUploadFailed: the job is already completed"));
        return;
    }
    // Only the service's own "false" is a refused registration; tries that got nothing to read
    // have said so at each try ("WS3_REQ_INVALID"), and the job's row reads as theirs.
    if (answer == JobFailure::Answer::False) {
        JobPipeline::track(QStringLiteral("FAILED"), QStringLiteral("WS3_RES_INVALID"),
                           QStringLiteral("80"));
    }
    // Every failure ends with this FAILED row at 90, after the refusal's own row when there was
    // one.
    JobPipeline::track(QStringLiteral("FAILED"), QStringLiteral("FAILED"), QStringLiteral("90"));
    Logger::log(QStringLiteral("Result of Response Failed in Finalize upload"));
    JobFailure::tell(JobFailure::Request::ServiceRegistration, answer);
    if (SessionFlags::shared().guestUploadActive.isYes()) {
        job.guestJobStatus.set(QStringLiteral("FAILED"));
        NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
    }
    navigation_->sendReportToGoogle(QStringLiteral("Print Process"),
                                    QStringLiteral("Failed in finalize upload for fileid : %1")
                                        .arg(AuthReply::shared().fileId.load()),
                                    QStringLiteral("print screen"));
}

// There is at most one resync per call: syncOnFirstUpload clears both flags and resubmits;
// otherwise syncAfterLaunchJob alone is cleared and resubmits.
void FinalizeUpload::isFirstLogin() {
    ScopedTrace trace(kClass, "isFirstLogin");
    SessionFlags& flags = SessionFlags::shared();
    bool resubmit = false;
    if (flags.syncOnFirstUpload.isYes()) {
        flags.syncOnFirstUpload.setNo();
        flags.syncAfterLaunchJob.setNo();
        resubmit = true;
    } else if (flags.syncAfterLaunchJob.isYes()) {
        flags.syncAfterLaunchJob.setNo();
        resubmit = true;
    }
    if (resubmit) {
        // A stored resubmission hook takes precedence; without one, the current shared host syncs.
        if (const auto start = resubmission().get()) {
            start();
        } else {
            std::shared_ptr<PipelineHost> navigation = PipelineHost::shared();
            // The retry runs on a thread of that controller: it must outlive the retry, even
            // when the shared instance is replaced meanwhile.
            resubmitters().update([&](auto& list) { list.push_back(navigation); });
            navigation->syncing();
        }
    }
    const QString pcType = computerType();
    // A LABUSER computer outside a guest session leaves the lab prompt pending, whether or not a
    // resync happened.
    if (pcType == QLatin1String("LABUSER") && !flags.guestSession.isYes()) {
        flags.labPromptPending.setYes();
    }
    trace.log(QStringLiteral("pcTypeSession - %1").arg(pcType));
}

QString FinalizeUpload::getMainServerUrl(bool dr) {
    return ServiceEndpointChoice::getMainServerUrl(dr);
}

int FinalizeUpload::getEnvironmentfromLocaxml() {
    return ServiceEndpointChoice::getEnvironmentfromLocaxml();
}

void FinalizeUpload::delayRetry() {
    ScopedTrace trace(kClass, "delayRetry");
    JobPipeline::delayRetry();
}

void FinalizeUpload::reportErrorHandler(const SoapReply& reply) {
    ServiceErrorReport::reportErrorHandler(reply);
}
