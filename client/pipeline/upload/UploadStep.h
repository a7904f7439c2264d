#pragma once

#include <QString>

#include <functional>
#include <memory>

// The step that follows a job's good authorisation: compress the spool file and upload it by
// SFTP (CRUFile implements it with `compressFile:counter:` and `sftpUploadFile`). The
// authorisation outcome asks create() for one per job; the program entry installs the real
// one. Until one is installed create() answers null and the job is marked failed, never left
// "PROCESSING" without a word.
class UploadStep {
public:
    virtual ~UploadStep() = default;

    // Gzips the job file; `counter` is the try (1, then 2 after a second). True on success.
    virtual bool compressFile(const QString& filePath, int counter) = 0;
    // The last compressFile failed for want of disk space.
    virtual bool compressionFoundDiskFull() const { return false; }
    // Uploads the compressed job and runs the finalisation; true when the file was uploaded.
    virtual bool sftpUploadFile() = 0;

    using Factory = std::function<std::shared_ptr<UploadStep>()>;
    static std::shared_ptr<UploadStep> create();
    static void setFactory(Factory factory);
};
