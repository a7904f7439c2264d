#pragma once

#include "client/pipeline/JobFailure.h"
#include "client/pipeline/upload/UploadStep.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class PipelineHost;

// Compression and SFTP upload of an authorised job: gzips the spool file into the client's
// folder, picks a print server from the last authorisation's server list, uploads the file
// into that server's "/uploadarea/" under the job's file id and then starts the print server's
// finalisation. Also gzips single files for the support mail. A new instance per job; every
// operation runs on the calling thread.
class CRUFile : public UploadStep {
public:
    CRUFile();
    ~CRUFile() override;
    CRUFile(const CRUFile&) = delete;
    CRUFile& operator=(const CRUFile&) = delete;

    // Gzips the job into "QUOR/tav_<job uuid>.prn.zip". `counter` is the try: the
    // first fails silently (its caller tries again), the second reports the failure.
    bool compressFile(const QString& filePath, int counter) override;
    bool compressionFoundDiskFull() const override { return diskFull_; }
    // Moves a file (a PDF job's document while it is compressed); false when it could not.
    bool renameMetadataFile(const QString& fromPath, const QString& toName);
    // The user's Application Support folder.
    static QString applicationDocumentsDirectory();
    // Announces the upload, chooses the server, makes up to `maxTriesForUploading` tries and
    // then registers the job. True when the file was uploaded.
    bool sftpUploadFile() override;
    // One SFTP session: uploads `compressedFilePath` to `ftpServer`. False also when the job was
    // cancelled while its step waited for the store: then nothing was sent.
    bool uploadFile();
    // Chooses a server from `ips` (entries also in `triedIps` are removed from it first) by
    // the reply's selection logic; "" when none is left.
    QString getNextServer(QStringList& ips, const QStringList& triedIps);
    // Makes CRUFile the step that follows every good authorisation.
    static void installAsUploadStep();
    // Gzips a file to the same path followed by ".gz".
    bool compressLogFile(const QString& path);

    // The remote path of the job: "/uploadarea/<file id>.prn.zip".
    static QString remoteFilePath(std::int64_t fileId);

private:
    // Marks the job failed in the upload step and tells the user (and a guest print's screen)
    // what becomes of it after `answer` (JobFailure).
    void uploadFailed(const QString& trackingStatus, JobFailure::Answer answer);
    std::shared_ptr<PipelineHost> navigation();

    std::shared_ptr<PipelineHost> navigation_;
    bool diskFull_ = false;
    // What the last try met: the print server not reached, or the upload broken off.
    JobFailure::Answer answer_ = JobFailure::Answer::ConnectionDropped;
    // The last try found the job cancelled before it sent anything.
    bool cancelledBeforeSending_ = false;
};
