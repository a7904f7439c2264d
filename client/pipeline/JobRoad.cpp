#include "client/pipeline/JobRoad.h"

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/pipeline/intake/JobEndMark.h"
#include "client/pipeline/intake/SpoolScanner.h"
#include "client/pipeline/upload/FinalizePSFileUpload.h"
#include "client/pipeline/upload/FinalizeUpload.h"
#include "client/pipeline/upload/UploadStep.h"
#include "client/service/ServiceErrorReport.h"
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/JobSettings.h"
#include "client/state/PrintServerList.h"
#include "client/store/CommitPoints.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Guarded.h"
#include "platform/security/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace {

const char* const kClass = "JobRoad";

// Reads of a job's record that the store refused before the job is left for a later retry;
// each read already waits out the store's busy time-out.
constexpr int kRecordReadTries = 4;
constexpr int kRecordReadPauseMs = 2000;

// The jobs whose record could not be read at their last try, until a try reads it.
Guarded<QSet<QString>>& leftUnread() {
    static Guarded<QSet<QString>> jobs;
    return jobs;
}

// Whether the compressed copy is still the one the job recorded: a copy changed or replaced
// since (by another job, or a partial write) would upload another document under this id.
bool copyIsRecorded(const JobRoadRecord& record) {
    const QFileInfo copy(record.compressedPath);
    if (record.compressedPath.isEmpty() || !copy.isFile()) {
        return false;
    }
    if (static_cast<std::uint64_t>(copy.size()) != record.sizeAfter) {
        Logger::log(QStringLiteral("JobRoad:: the compressed copy %1 is not the recorded size")
                        .arg(record.compressedPath));
        return false;
    }
    if (record.compressedDigest.isEmpty() ||
        FileDigest::sha256Hex(record.compressedPath) != record.compressedDigest) {
        Logger::log(QStringLiteral("JobRoad:: the compressed copy %1 is not the recorded one")
                        .arg(record.compressedPath));
        return false;
    }
    return true;
}

// A new record of the job from the current job's authorisation.
JobRoadRecord authorisedRecord(const QString& uuid, std::int64_t fileId) {
    const AuthReply& reply = AuthReply::shared();
    JobRoadRecord record;
    record.uuid = uuid;
    record.fileId = fileId;
    record.releaseCode = reply.releaseCode.get();
    record.printServers = reply.pSIPs.get();
    record.selectionLogic = reply.pSSelectionLogic.get();
    return record;
}

} // namespace

void JobRoad::record(Step step) {
    ScopedTrace trace(kClass, "record");
    const bool recorded = update([step](const std::optional<JobRoadRecord>& earlier,
                                        JobRoadRecord& record) {
        const CurrentJob& job = CurrentJob::shared();
        switch (step) {
        case Step::IdIssued:
            // The job went through authorisation again (a road that does not resume) and leaves
            // its earlier id behind.
            if (earlier && earlier->fileId != record.fileId && earlier->step < Step::Registered) {
                reportAbandoned(*earlier, QStringLiteral("its job was authorised again"));
            }
            break;
        case Step::Compressed:
            record.compressedPath = job.compressedFilePath.get();
            record.sizeBefore = job.sizeBefore.load();
            record.sizeAfter = job.sizeAfter.load();
            record.compressedDigest = FileDigest::sha256Hex(record.compressedPath);
            break;
        case Step::Uploaded:
            record.uploadServer = PrintServerList::shared().ftpServer.get().trimmed();
            record.uploadSeconds = job.uploadSeconds.load();
            break;
        case Step::Registered:
            // Nothing after the registration needs the code; it leaves the store with it.
            record.releaseCode = QStringLiteral("");
            break;
        default:
            break;
        }
        record.step = step;
    });
    if (!recorded) {
        trace.log(QStringLiteral("no job with a file id in flight"));
    }
}

void JobRoad::noteUploadServer(const QString& server) {
    ScopedTrace trace(kClass, "noteUploadServer");
    update([&server](const std::optional<JobRoadRecord>&, JobRoadRecord& record) {
        record.uploadServer = server.trimmed();
    });
}

bool JobRoad::update(
    const std::function<void(const std::optional<JobRoadRecord>&, JobRoadRecord&)>& change) {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    const std::int64_t fileId = AuthReply::shared().fileId.load();
    if (uuid.isEmpty() || fileId <= 0) {
        return false;
    }
    DatabaseController store;
    // The record as far as it got, or a new one from this authorisation.
    const std::optional<JobRoadRecord> stored = store.fetchJobRoad(uuid);
    JobRoadRecord record =
        stored && stored->fileId == fileId ? *stored : authorisedRecord(uuid, fileId);
    change(stored, record);
    // A step recorded again unchanged (the authorisation's two roads both record the id) is
    // already there.
    if (!stored || !(*stored == record)) {
        store.recordJobRoad(record);
    }
    return true;
}

void JobRoad::startOver() {
    ScopedTrace trace(kClass, "startOver");
    DatabaseController().deleteJobRoad(CurrentJob::shared().currentUuid.get());
}

void JobRoad::abandon(const QString& reason) {
    ScopedTrace trace(kClass, "abandon");
    const QString uuid = CurrentJob::shared().currentUuid.get();
    DatabaseController store;
    if (const std::optional<JobRoadRecord> record = store.fetchJobRoad(uuid)) {
        if (record->step < Step::Registered) {
            reportAbandoned(*record, reason);
        }
        store.deleteJobRoad(uuid);
    }
}

bool JobRoad::cancelled() {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (uuid.isEmpty()) {
        return false;
    }
    // Read without landing what the job holds: a held write never removes a row, and the
    // held stamps go with the road's next commit point.
    const bool gone = !CommitPoints::jobStands(DatabaseController().storeFile(), uuid);
    if (gone) {
        Logger::log(QStringLiteral("JobRoad:: job %1 was cancelled").arg(uuid));
    }
    return gone;
}

bool JobRoad::commitBeforeSending() {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    if (uuid.isEmpty()) {
        DatabaseController::commitHeldWrites();
        return true;
    }
    if (CommitPoints::commitHeldIfJobStands(DatabaseController().storeFile(), uuid)) {
        return true;
    }
    Logger::log(QStringLiteral("JobRoad:: job %1 was cancelled while its step waited for the "
                               "store; nothing is sent")
                    .arg(uuid));
    return false;
}

void JobRoad::abandonCancelled() {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    JobRetryWatch::forget(uuid);
    abandon(QStringLiteral("its job was cancelled"));
    // One road may pass here more than once for its job (a step's read, then its caller's):
    // the student hears of the cancel once.
    static Guarded<QString> lastTold;
    bool told = false;
    lastTold.update([&](QString& last) {
        told = !uuid.isEmpty() && last == uuid;
        last = uuid;
    });
    if (!told) {
        JobPipeline::tellCanceled(*PipelineHost::shared(), QStringLiteral("Print canceled"));
    }
}

bool JobRoad::spoolFileHoldsAJob() {
    const QString uuid = CurrentJob::shared().currentUuid.get();
    const QString path = CurrentJob::shared().currentFilePath.get();
    if (uuid.isEmpty() || path.isEmpty() || !spoolFileNeeded(uuid)) {
        return true;
    }
    const SpoolScanner::Kind kind = SpoolScanner::kindOf(QFileInfo(path).fileName());
    if (JobEndMark::of(path, kind) != JobEndMark::State::Unwritten) {
        return true;
    }
    Logger::log(QStringLiteral("JobRoad:: the spool file of job %1 holds no job; nothing is sent")
                    .arg(uuid));
    JobFailure::tell(JobFailure::Request::Upload, JobFailure::Answer::NotWrittenToTheEnd);
    return false;
}

void JobRoad::finish() {
    ScopedTrace trace(kClass, "finish");
    DatabaseController().deleteJobRoad(CurrentJob::shared().currentUuid.get());
}

bool JobRoad::spoolFileNeeded(const QString& uuid) {
    std::optional<JobRoadRecord> found;
    if (!DatabaseController().readJobRoad(uuid, found)) {
        return false;
    }
    return !found || found->fileId <= 0 || found->step < Step::Uploaded;
}

bool JobRoad::resume(const QString& uuid) {
    ScopedTrace trace(kClass, "resume");
    DatabaseController store;
    std::optional<JobRoadRecord> found;
    bool read = store.readJobRoad(uuid, found);
    for (int attempt = 2; !read && attempt <= kRecordReadTries; ++attempt) {
        trace.log(QStringLiteral("the job store could not be read; reading again"));
        Clock::sleepFor(kRecordReadPauseMs);
        read = store.readJobRoad(uuid, found);
    }
    if (!read) {
        // Its record may say that the service was already sent its registration: authorised
        // again, the one document would be registered under two ids. It waits for a retry
        // that can read the store.
        Logger::log(QStringLiteral("JobRoad:: resume: the record of job %1 could not be read; "
                                   "the job is left for a later retry")
                        .arg(uuid));
        leftUnread().update([&uuid](QSet<QString>& jobs) { jobs.insert(uuid); });
        return true;
    }
    leftUnread().update([&uuid](QSet<QString>& jobs) { jobs.remove(uuid); });
    if (!found || found->step == Step::None || found->fileId <= 0) {
        return false;
    }
    const JobRoadRecord& record = *found;
    Logger::log(QStringLiteral("Resuming job %1 with file id %2 after its step %3")
                    .arg(uuid)
                    .arg(record.fileId)
                    .arg(JobRoadRecord::stepName(record.step)));

    AuthReply& reply = AuthReply::shared();
    reply.fileId.store(record.fileId);
    reply.releaseCode.set(record.releaseCode);
    reply.pSIPs.set(record.printServers);
    reply.pSSelectionLogic.set(record.selectionLogic);
    CurrentJob& job = CurrentJob::shared();
    job.compressedFilePath.set(record.compressedPath);
    job.sizeBefore.store(record.sizeBefore);
    job.sizeAfter.store(record.sizeAfter);
    job.uploadSeconds.store(record.uploadSeconds);
    PipelineHost::shared()->transformIPs(record.printServers);
    PrintServerList& servers = PrintServerList::shared();
    servers.ftpServer.set(record.uploadServer);
    servers.resumeServer.set(record.uploadServer);
    store.updateFilePercentage(QStringLiteral("PROCESSING"), uuid, QStringLiteral("50"));
    // A client stopped between the record of the id and the row's stamp left a row without
    // its id: it is stamped as the authorisation stamps it, so the completed row shows it.
    if (const std::vector<FileDetail> rows = store.fetchFileDetails(uuid);
        !rows.empty() && rows.front().file_id.isEmpty()) {
        store.updateFileId(record.fileId, uuid, JobSettings::shared().docName.get(),
                           job.currentFilePath.get());
        store.updateUUIDFileId(record.fileId, uuid);
    }

    switch (record.step) {
    case Step::IdIssued:
        LoginUtil::compressAndUpload();
        break;
    case Step::Compressed:
        if (copyIsRecorded(record)) {
            if (const std::shared_ptr<UploadStep> upload = UploadStep::create()) {
                upload->sftpUploadFile();
                break;
            }
        }
        // The compressed copy is gone or is not this job's any more: it is made again from
        // the spool file.
        LoginUtil::compressAndUpload();
        break;
    case Step::Uploaded:
        FinalizePSFileUpload().finalizePSFileUpload();
        break;
    case Step::PrintServerRegistered:
    case Step::RegistrationSent:
        // Sent again with the same file id: the service receives the same registration.
        FinalizeUpload().finalizeFileUpload();
        break;
    case Step::Registered:
        // Registered before the client could save it.
        FinalizeUpload().completeRegisteredJob();
        break;
    case Step::None:
        break;
    }
    return true;
}

bool JobRoad::jobsLeftUnread() {
    return !leftUnread().get().isEmpty();
}

void JobRoad::reportAbandoned() {
    ScopedTrace trace(kClass, "reportAbandoned");
    DatabaseController store;
    for (const JobRoadRecord& record : store.fetchJobRoadsWithoutJob()) {
        if (record.step < Step::Registered) {
            reportAbandoned(record, QStringLiteral("its job was removed before its registration"));
        }
        store.deleteJobRoad(record.uuid);
    }
}

void JobRoad::removeTemporaries() {
    ScopedTrace trace(kClass, "removeTemporaries");
    // The compressor writes "<copy>.XXXXXX" and renames it to the copy when complete.
    static const QRegularExpression temporary(
        QRegularExpression::anchoredPattern(QStringLiteral("tav_.*\\.prn\\.zip\\.[A-Za-z0-9]{6}")));
    const QDir folder(Folders::applicationSupport() + QStringLiteral("/QUOR"));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch() && QFile::remove(folder.filePath(name))) {
            trace.log(QStringLiteral("removed %1").arg(name));
        }
    }
}

void JobRoad::removeCompleted() {
    ScopedTrace trace(kClass, "removeCompleted");
    DatabaseController store;
    // The record goes only after the job's files, so a client stopped between the "COMPLETED"
    // and their removal leaves it, and the spool file does not wait for the four-day clean-up.
    const bool deleteFiles =
        BundleConfig::shared().alwaysDeleteFiles.get() == QLatin1String("true");
    for (const JobRoadRecord& record : store.fetchJobRoadsOfCompletedJobs()) {
        if (!record.compressedPath.isEmpty() && QFile::remove(record.compressedPath)) {
            trace.log(QStringLiteral("removed %1").arg(record.compressedPath));
        }
        if (deleteFiles) {
            for (const FileDetail& row : store.fetchFileDetails(record.uuid)) {
                QStringList files{row.file_path};
                if (row.file_path.endsWith(QLatin1String(".pdf.ps.metadata"))) {
                    files << row.file_path.chopped(static_cast<qsizetype>(sizeof(".metadata") - 1));
                }
                for (const QString& file : files) {
                    if (!file.isEmpty() && QFile::remove(file)) {
                        trace.log(QStringLiteral("removed the completed job's %1").arg(file));
                    }
                }
            }
        }
        store.deleteJobRoad(record.uuid);
    }
}

void JobRoad::reportAbandonedSoon() {
    PipelineExecutor::shared().submit(QStringLiteral("abandoned file ids"),
                                      QStringLiteral("removed job"), [] { reportAbandoned(); });
}

void JobRoad::reportAbandoned(const JobRoadRecord& record, const QString& why) {
    if (record.fileId <= 0) {
        return;
    }
    const QString reason = QStringLiteral("file id %1 abandoned after step %2: %3")
                               .arg(record.fileId)
                               .arg(JobRoadRecord::stepName(record.step), why);
    Logger::log(QStringLiteral("JobRoad:: %1").arg(reason));
    ServiceErrorReport::send(record.fileId, reason);
}
