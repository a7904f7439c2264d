/*
 * Compresses the job in flight and uploads the copy by SFTP, with retries. compressFile gzips the
 * spooled document into the QUOR folder under the application support folder, renaming a PDF job's
 * document for the duration, and stores the copy's path and sizes in CurrentJob. sftpUploadFile
 * then picks a server, calls uploadFile on each try and, on success, runs FinalizePSFileUpload.
 * uploadFile fails when no copy exists at the path compressFile stored. Failures go through
 * uploadFailed, which tracks the job as FAILED and tells JobFailure the answer uploadFile left in
 * answer_.
 */
#include "client/pipeline/upload/CRUFile.h"

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/JobRoad.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/upload/FinalizePSFileUpload.h"
#include "client/pipeline/upload/JobSummary.h"
#include "client/pipeline/upload/MySFtpProgress.h"
#include "client/pipeline/upload/UploadSettings.h"
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobCancel.h"
#include "client/state/JobSettings.h"
#include "client/state/PrintServerList.h"
#include "client/state/SessionFlags.h"
#include "client/store/DatabaseController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/net/SftpClient.h"
#include "platform/net/SshKey.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <exception>
#include <optional>
#include <sys/stat.h>

namespace {

// The class name passed to each ScopedTrace in this file.
const char* const kClass = "CRUFile";

// The name of the job in flight's compressed copy: its own, so two jobs never share one (jobs
// printed in the same second would, named by the time), and a job compressed again replaces
// its own copy.
QString copyName() {
    QString name = CurrentJob::shared().currentUuid.get();
    // Keeps only letters, digits and hyphens, so the id cannot put a path separator into the file
    // name. For example, "{ab-12}" gives tav_ab-12.prn.zip.
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    // An id with none of those characters falls back to the file id; file id 42 gives
    // tav_id42.prn.zip.
    if (name.isEmpty()) {
        name = QStringLiteral("id%1").arg(AuthReply::shared().fileId.load());
    }
    return QStringLiteral("tav_%1.prn.zip").arg(name);
}

// Size in bytes through stat, which follows links. It is 0 when stat fails, which callers cannot
// tell apart from an empty file.
std::uint64_t fileSize(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0
               ? static_cast<std::uint64_t>(info.st_size)
               : 0;
}

// Puts a PDF job's document back under its ".pdf.ps" name whatever happens while it is
// compressed under its ".pdf" name.
class RenameBack {
public:
    RenameBack(CRUFile& file, QString renamed, QString original)
        : file_(file), renamed_(std::move(renamed)), original_(std::move(original)) {}
    ~RenameBack() { restore(); }
    RenameBack(const RenameBack&) = delete;
    RenameBack& operator=(const RenameBack&) = delete;
    // Runs at most once. The explicit call after compression and the destructor share done_, so an
    // exception thrown while compressing still renames the document back, and a normal run does
    // not rename twice.
    void restore() {
        if (!done_) {
            done_ = true;
            if (file_.renameMetadataFile(renamed_, original_)) {
                Logger::log(QStringLiteral("Modified filepath after adding the extension - %1")
                                .arg(original_));
            }
        }
    }

private:
    CRUFile& file_;
    QString renamed_;
    QString original_;
    bool done_ = false;
};

} // namespace

CRUFile::CRUFile() = default;

// Registers with UploadStep a factory that builds a new CRUFile at each call.
void CRUFile::installAsUploadStep() {
    UploadStep::setFactory([] { return std::make_shared<CRUFile>(); });
}
CRUFile::~CRUFile() = default;

// Created on first use, then shared by every later call on this object.
std::shared_ptr<PipelineHost> CRUFile::navigation() {
    if (!navigation_) {
        navigation_ = std::make_shared<PipelineHost>();
    }
    return navigation_;
}

QString CRUFile::applicationDocumentsDirectory() {
    return Folders::applicationSupport();
}

// File id 42 gives /uploadarea/42.prn.zip. The remote name depends only on the file id, not on
// copyName.
QString CRUFile::remoteFilePath(std::int64_t fileId) {
    return QStringLiteral("/uploadarea/%1.prn.zip").arg(fileId);
}

bool CRUFile::compressFile(const QString& filePath, int counter) {
    ScopedTrace trace(kClass, "compressFile");
    trace.log(QStringLiteral("Inputs -> filePath:%1 counter:%2").arg(filePath).arg(counter));
    CurrentJob& job = CurrentJob::shared();
    QString errorText;
    JobPipeline::track(QStringLiteral("PROCESSING"), QStringLiteral("PS_FILE_COMPRESS_SUCCESS"),
                       QStringLiteral("60"));
    JobPipeline::track(QStringLiteral("PROCESSING"), QStringLiteral("PS_RENAME_SUCCESS"),
                       QStringLiteral("60"));

    // A client stopped during a long compression finds the job's id recorded.
    DatabaseController::commitHeldRoadRecords();

    // mkpath creates the folder when it is missing and does nothing when it is present.
    const QString folder = applicationDocumentsDirectory() + QStringLiteral("/QUOR");
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + copyName();

    GzipCompressor compressor;
    compressor.setVerboseLogging(true);
    QString source = filePath;
    std::optional<RenameBack> renameBack;
    // A PDF job is recognised by the metadata file beside its document: for job.pdf.ps that is
    // job.pdf.ps.metadata.
    if (QFileInfo::exists(filePath + QStringLiteral(".metadata"))) {
        // A PDF job: its document is compressed under its name without the last extension.
        const QString document = filePath.left(filePath.lastIndexOf(QLatin1Char('.')));
        // When this rename fails, the document is compressed under its own name and nothing needs
        // renaming back.
        if (renameMetadataFile(filePath, document)) {
            trace.log(QStringLiteral("Modified filepath before removing the extension - %1")
                          .arg(document));
            Logger::log(QStringLiteral("Modified filepath before removing the extension - %1")
                            .arg(document));
            source = document;
            renameBack.emplace(*this, document, filePath);
        }
    }
    const bool compressed = compressor.compressFile(source, target);
    // Only a failed compression can set diskFull_, and every call resets it.
    diskFull_ = !compressed && compressor.lastErrorWasDiskFull();
    // Measured before the rename back, while source still names the document.
    const std::uint64_t before = fileSize(source);
    // Restored here so the document has its name back before any failure below is reported; the
    // destructor would otherwise do it at return.
    if (renameBack) {
        renameBack->restore();
    }
    if (!compressed) {
        // A failure at try 1 is only traced before returning. From try 2 on it is reported as
        // EXC06, tracked as PS_FILE_COMPRESS_FAILUER and logged.
        if (counter == 1) {
            trace.log(QStringLiteral("first try failed: %1").arg(compressor.lastErrorText()));
            return false;
        }
        errorText += compressor.lastErrorText() + QLatin1Char('\n');
        SessionFlags& flags = SessionFlags::shared();
        // A guest upload gets its status set to FAILED and an uploadNotify notification.
        if (flags.guestUploadActive.isYes()) {
            job.guestJobStatus.set(QStringLiteral("FAILED"));
            NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
        }
        navigation()->sendReportToGoogleExceptionType(QStringLiteral("EXC06-%1").arg(errorText),
                                                      QStringLiteral("0"),
                                                      QStringLiteral("Compress file Error"));
        JobPipeline::track(QStringLiteral("FAILED"), QStringLiteral("PS_FILE_COMPRESS_FAILUER"),
                           QStringLiteral("60"));
        Logger::log(errorText);
        return false;
    }
    Logger::log(QStringLiteral("CRUFile:: compressFile: file successfully compressed"));
    // uploadFile later reads compressedFilePath to find what to send.
    job.compressedFilePath.set(target);
    job.sizeBefore.store(before);
    job.sizeAfter.store(fileSize(target));
    JobRoad::record(JobRoad::Step::Compressed);
    navigation()->sendReportToGoogle(
        QStringLiteral("Print Process"),
        QStringLiteral("File compressed for fileid : %1").arg(AuthReply::shared().fileId.load()),
        QStringLiteral("print screen"));
    Logger::log(QStringLiteral("Before compression :: %1").arg(job.sizeBefore.load()));
    Logger::log(QStringLiteral("After compression :: %1").arg(job.sizeAfter.load()));
    return true;
}

// Wraps POSIX rename, which replaces any file already at toName. The log text depends on whether
// fromPath contains .ps: renaming job.pdf.ps to job.pdf logs "removing", and renaming it back logs
// "adding".
bool CRUFile::renameMetadataFile(const QString& fromPath, const QString& toName) {
    ScopedTrace trace(kClass, "renameMetadataFile");
    if (::rename(QFile::encodeName(fromPath).constData(), QFile::encodeName(toName).constData()) ==
        0) {
        return true;
    }
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    if (fromPath.contains(QLatin1String(".ps"))) {
        Logger::log(
            QStringLiteral("Error occured while removing the ps extension - %1").arg(error));
    } else {
        Logger::log(QStringLiteral("Error occured while adding the ps extension - %1").arg(error));
    }
    trace.log(QStringLiteral("Error - %1").arg(error));
    return false;
}

// The shared end of a failed upload: tracks the given status as FAILED, flags a guest job, then
// tells JobFailure the given answer.
void CRUFile::uploadFailed(const QString& trackingStatus, JobFailure::Answer answer) {
    JobPipeline::track(QStringLiteral("FAILED"), trackingStatus, QStringLiteral("60"));
    SessionFlags& flags = SessionFlags::shared();
    if (flags.guestUploadActive.isYes()) {
        CurrentJob::shared().guestJobStatus.set(QStringLiteral("FAILED"));
        NotificationCenter::defaultCenter().post(QStringLiteral("uploadNotify"));
    }
    JobFailure::tell(JobFailure::Request::Upload, answer);
}

bool CRUFile::sftpUploadFile() {
    ScopedTrace trace(kClass, "sftpUploadFile");
    JobSettings& settings = JobSettings::shared();
    CurrentJob& job = CurrentJob::shared();
    SessionFlags& flags = SessionFlags::shared();
    PrintServerList& servers = PrintServerList::shared();

    // A one-page job has no second side, so duplex is cleared.
    if (settings.totalPages.get() == QLatin1String("1")) {
        settings.duplexMode.set(QStringLiteral("None"));
    }
    navigation()->showNotification(QStringLiteral("Uploading"), JobSummary::uploadingMessage());

    // usedIps is emptied here, so the tried list passed to getNextServer below starts empty for
    // each upload.
    servers.candidateIps.set({});
    servers.usedIps.set({});
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();

    QStringList ips = servers.ips.get();
    // A resumed job goes back to the server that may hold its partial file.
    const QString resumed = servers.resumeServer.get();
    servers.resumeServer.set(QString());
    // The resume server is used only once: it is cleared above and taken only while it is still in
    // ips.
    const QString ftpServer = !resumed.isEmpty() && ips.contains(resumed)
                                  ? resumed
                                  : getNextServer(ips, servers.usedIps.get());
    servers.ips.set(ips);
    servers.ftpServer.set(ftpServer);
    JobRoad::noteUploadServer(ftpServer);
    trace.log(QStringLiteral("ftpServer value:%1").arg(ftpServer));
    // trimmed only decides whether there is a server at all; uploadFile trims ftpServer again by
    // itself. Only blanks and tabs are stripped, so a name of blanks and tabs alone counts as no
    // server.
    QString trimmed = ftpServer;
    while (!trimmed.isEmpty() &&
           (trimmed.front() == QLatin1Char(' ') || trimmed.front() == QLatin1Char('\t'))) {
        trimmed.remove(0, 1);
    }
    while (!trimmed.isEmpty() &&
           (trimmed.back() == QLatin1Char(' ') || trimmed.back() == QLatin1Char('\t'))) {
        trimmed.chop(1);
    }
    trace.log(QStringLiteral("trimmedftpServer value:%1").arg(trimmed));

    // The number of tries comes from UploadSettings applied to the configured count. The server
    // picked above stays in ftpServer for every try.
    const int tries = UploadSettings::uploadTries(JobPipeline::configuredTries());
    // Declared outside the try block so the catch knows which try threw.
    int attempt = 1;
    try {
        for (; attempt <= tries; ++attempt) {
            if (trimmed.isEmpty()) {
                // No server to upload to: the job cannot go on, and the user must know.
                trace.log(QStringLiteral("no print server in \"%1\"")
                              .arg(AuthReply::shared().pSIPs.get()));
                uploadFailed(QStringLiteral("SFTP_UPLOAD_FILE_FAILED"),
                             JobFailure::Answer::NoPrintServer);
                return false;
            }
            Logger::log(QStringLiteral("Calling upload server , try : %1").arg(attempt));
            // Progress is set to 10 percent at the start of each try.
            DatabaseController().updateFilePercentage(QStringLiteral("PROCESSING"),
                                                      job.currentUuid.get(), QStringLiteral("10"));
            if (uploadFile()) {
                trace.log(QStringLiteral("getUploadStatus success"));
                navigation()->sendReportToGoogle(QStringLiteral("Print Process"),
                                                 QStringLiteral("File uploaded for fileid : %1")
                                                     .arg(AuthReply::shared().fileId.load()),
                                                 QStringLiteral("print screen"));
                JobPipeline::track(QStringLiteral("PROCESSING"),
                                   QStringLiteral("SFTP_UPLOAD_FILE_SUCCESS"),
                                   QStringLiteral("60"));
                // Whole seconds since this method started, including server choice and any earlier
                // failed tries and pauses.
                job.uploadSeconds.store((QDateTime::currentMSecsSinceEpoch() - startMs) / 1000);
                Logger::log(QStringLiteral("Upload Time :: %1").arg(job.uploadSeconds.load()));
                JobRoad::record(JobRoad::Step::Uploaded);
                FinalizePSFileUpload().finalizePSFileUpload();
                return true;
            }
            // A cancel seen by commitBeforeSending ends the road at once, with no more tries and
            // no failure tracking.
            if (cancelledBeforeSending_) {
                JobRoad::abandonCancelled();
                return false;
            }
            if (JobCancel::uploadCancelled()) {
                JobCancel::clear();
                flags.guestSession.setNo();
                // A cancelled job is not left "PROCESSING": it is failed, so it can be retried.
                JobPipeline::track(QStringLiteral("FAILED"),
                                   QStringLiteral("SFTP_UPLOAD_FILE_FAILED"), QStringLiteral("60"));
                if (JobRoad::cancelled()) {
                    // Its row went with the cancel: the road ends as every cancelled one does.
                    JobRoad::abandonCancelled();
                } else {
                    JobPipeline::tellCanceled(*navigation(), QStringLiteral("Process"));
                }
                return false;
            }
            // The last try fails the job with the answer uploadFile left: SshdDown when connect
            // failed, ConnectionDropped otherwise.
            if (attempt == tries) {
                uploadFailed(QStringLiteral("SFTP_UPLOAD_FILE_FAILED"), answer_);
                return false;
            }
            // The append runs later on the main thread. With 3 tries against one server it is
            // appended twice, since the last try returns before reaching here.
            if (!ftpServer.isEmpty()) {
                MainThread::post([ftpServer] {
                    PrintServerList::shared().usedIps.update(
                        [&](QStringList& used) { used.append(ftpServer); });
                });
            }
            // The pause before the next try comes from UploadSettings, and this thread sleeps
            // through it.
            const int pauseMs = UploadSettings::retryPauseMs(attempt);
            Logger::log(QStringLiteral("Next upload try in %1 ms").arg(pauseMs));
            Clock::sleepFor(pauseMs);
        }
    } catch (const std::exception& error) {
        const QString reason = QString::fromUtf8(error.what());
        trace.log(QStringLiteral("exception:%1").arg(reason));
        // Only an exception at the last try is reported as EXC02; an earlier one still ends the
        // tries.
        if (attempt >= tries) {
            navigation()->sendReportToGoogleExceptionType(QStringLiteral("EXC02-%1").arg(reason),
                                                          QStringLiteral("0"),
                                                          QStringLiteral("Sftp upload action"));
        }
        // Whatever try it was, the tries end here: the job is failed and the user told.
        uploadFailed(QStringLiteral("SFTP_UPLOAD_FILE_FAILED"),
                     JobFailure::Answer::ConnectionDropped);
        Logger::log(QStringLiteral("Exception: %1").arg(reason));
    }
    return false;
}

// Removes every tried address from the caller's ips, stores the rest as candidates, then picks one
// by pSSelectionLogic. RANDOM draws uniformly, RANDOM_SEQUENCE scales one 32-bit number, and any
// other mode takes the first. No candidates give an empty string.
QString CRUFile::getNextServer(QStringList& ips, const QStringList& triedIps) {
    ScopedTrace trace(kClass, "getNextServer");
    trace.log(QStringLiteral("Inputs -> ips:%1 tried:%2")
                  .arg(ips.join(QLatin1Char('^')), triedIps.join(QLatin1Char('^'))));
    const QString mode = AuthReply::shared().pSSelectionLogic.get();
    ips.removeIf([&](const QString& ip) { return triedIps.contains(ip); });
    PrintServerList::shared().candidateIps.set(ips);
    if (ips.isEmpty()) {
        return QString(QLatin1String(""));
    }
    // A single candidate is returned whatever the mode.
    if (ips.size() == 1) {
        return ips.first();
    }
    if (mode == QLatin1String("RANDOM")) {
        return ips.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(ips.size())));
    }
    if (mode == QLatin1String("RANDOM_SEQUENCE")) {
        // One random 32-bit number scaled over the candidates.
        const quint64 random = QRandomGenerator::global()->generate();
        // (random * n) >> 32 maps [0, 2^32) onto [0, n). With n = 3 and random = 2^31 it gives (3
        // * 2^31) >> 32 = 1.
        return ips.at(static_cast<qsizetype>((random * static_cast<quint64>(ips.size())) >> 32));
    }
    return ips.first();
}

bool CRUFile::uploadFile() {
    ScopedTrace trace(kClass, "uploadFile");
    CurrentJob& job = CurrentJob::shared();
    QString errorText;
    auto addError = [&errorText](const QString& text) { errorText += text + QLatin1Char('\n'); };
    // The road record names the server and the copy before anything reaches it, and the
    // progress written from the upload's own thread comes after this thread's writes. A cancel
    // that landed while the step waited for the store sends nothing.
    cancelledBeforeSending_ = false;
    answer_ = JobFailure::Answer::ConnectionDropped;
    // False means a cancel landed; sftpUploadFile sees cancelledBeforeSending_ and stops.
    if (!JobRoad::commitBeforeSending()) {
        cancelledBeforeSending_ = true;
        return false;
    }

    SftpClient client;
    client.setVerboseLogging(true);
    // Times are in milliseconds: a 1 s heartbeat, 8 s to connect and 20 s idle.
    client.setHeartbeatMs(1000);
    client.setConnectTimeoutMs(8000);
    client.setIdleTimeoutMs(20000);
    client.setKnownHostsFile(UploadSettings::knownHostsFile());

    const QString server = PrintServerList::shared().ftpServer.get().trimmed();
    const int port = UploadSettings::port();
    // A failed connect sets SshdDown as the answer for a last failed try and adds its error text.
    if (!client.connect(server, port)) {
        trace.log(QStringLiteral("Connect:port not success: %1").arg(client.lastErrorText()));
        addError(client.lastErrorText());
        answer_ = JobFailure::Answer::SshdDown;
    }

    QString keyError;
    const QByteArray keyText = SshKey::loadText(UploadSettings::privateKeyFile(), &keyError);
    // Each key or login failure is traced with its reason from keyError or the client.
    if (!keyText.isEmpty()) {
        trace.log(QStringLiteral("privKey not nil"));
        if (std::optional<SshKey> key = SshKey::fromPrivateKeyText(keyText, &keyError)) {
            trace.log(QStringLiteral("FromOpenSshPrivateKey success"));
            if (client.authenticatePk(UploadSettings::userName(), *key)) {
                trace.log(QStringLiteral("AuthenticatePk success"));
                Logger::log(QStringLiteral("Connection Success !!!"));
            } else {
                trace.log(client.lastErrorText());
            }
        } else {
            trace.log(keyError);
        }
    } else {
        trace.log(keyError);
    }

    if (!client.initializeSftp()) {
        trace.log(QStringLiteral("InitializeSftp not success :%1").arg(client.lastErrorText()));
        addError(client.lastErrorText());
    }
    // Built from the file id, so every try of this job targets the same remote file.
    const QString remotePath = remoteFilePath(AuthReply::shared().fileId.load());
    Logger::log(QStringLiteral("Remote File Path :: %1").arg(remotePath));
    if (client.realPath(QStringLiteral(".")).isNull()) {
        trace.log(QStringLiteral("absPath is nil :%1").arg(client.lastErrorText()));
        addError(client.lastErrorText());
    }
    // progress lives until this method returns, so the callback stays valid through
    // uploadFileByName.
    MySFtpProgress progress;
    client.setEventCallback(&progress);

    const QString compressed = job.compressedFilePath.get();
    // Checked after connecting. A missing copy returns false with no EXC05 report and leaves
    // answer_ as set above.
    if (compressed.isEmpty() || !QFileInfo::exists(compressed)) {
        trace.log(QStringLiteral("no compressed file at \"%1\"").arg(compressed));
        return false;
    }
    trace.log(QStringLiteral("compress file present"));
    if (client.uploadFileByName(remotePath, compressed)) {
        return true;
    }
    trace.log(QStringLiteral("UploadFileByName not success:%1").arg(client.lastErrorText()));
    addError(client.lastErrorText());
    // No EXC05 report is sent when the failed upload came with a cancel.
    if (!JobCancel::uploadCancelled()) {
        navigation()->sendReportToGoogleExceptionType(QStringLiteral("EXC05-%1").arg(errorText),
                                                      QStringLiteral("0"),
                                                      QStringLiteral("Sftp Error"));
    }
    return false;
}

bool CRUFile::compressLogFile(const QString& path) {
    ScopedTrace trace(kClass, "compressLogFile");
    GzipCompressor compressor;
    // The compressed copy is written beside the log as path.gz; on failure the compressor's error
    // text is logged.
    const bool ok = compressor.compressFile(path, path + QStringLiteral(".gz"));
    if (!ok) {
        Logger::log(compressor.lastErrorText());
    }
    return ok;
}
