#pragma once

#include <QString>

#include <cstdint>

// How far an unfinished job got along the road, and what the steps after that one need to go
// on without starting over: kept in the job store beside the job's rows, written before each
// step starts, so a client killed at any point resumes the job with the file id it was issued.
struct JobRoadRecord {
    // In road order: a later step implies every earlier one is done.
    enum class Step {
        None,
        IdIssued,              // generateID answered: the file id and its print servers
        Compressed,            // the ".prn.zip" is complete beside the spool file
        Uploaded,              // the whole file is on the print server
        PrintServerRegistered, // the print server accepted finalizePSFileUpload
        RegistrationSent,      // finalizeFileUpload went out; its answer is not known
        Registered,            // the service accepted the registration
    };

    static QString stepName(Step step);
    // Step::None for a text that names no step.
    static Step stepNamed(const QString& name);

    QString uuid;
    Step step = Step::None;
    std::int64_t fileId = 0;
    QString releaseCode;
    QString printServers;   // the generateID reply's "^"-separated list
    QString selectionLogic; // and its choice rule
    QString uploadServer;   // the server the upload went (or was going) to
    QString compressedPath;
    std::uint64_t sizeBefore = 0;
    std::uint64_t sizeAfter = 0;
    QString compressedDigest; // SHA-256 of the compressed copy, in hex
    std::int64_t uploadSeconds = 0;

    bool operator==(const JobRoadRecord&) const = default;
};
