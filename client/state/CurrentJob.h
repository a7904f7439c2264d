#pragma once

#include "client/state/TextFlag.h"
#include "platform/foundation/Guarded.h"
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

// The identity and progress of the one job in flight.
// One shared copy per process; members are read and written from several threads.
class CurrentJob {
public:
    CurrentJob() { reset(); }
    static CurrentJob& shared();

    // Back to the start values (a new process, or a test).
    void reset();

    Guarded<QString> currentFilePath;
    Guarded<QString> currentUuid;
    Guarded<QString> compressedFilePath;
    std::atomic<std::uint64_t> sizeBefore;
    std::atomic<std::uint64_t> sizeAfter;
    std::atomic<std::int64_t> uploadSeconds;
    std::atomic<std::int32_t> uploadPercent;
    Guarded<QString> heldPrintPath;
    // Every job of the running lab hold, oldest first; `heldPrintPath` is the newest of them.
    // Whoever changes the list also sets `heldPrintPath` inside the list's update.
    Guarded<QStringList> heldPrintPaths;
    Guarded<QString> guestJobStatus;
    std::atomic<std::int32_t> showProcessingOnce;
    std::atomic<std::int32_t> stopCurrentPrint;
    std::atomic<std::int32_t> jobCancelRequested;
    TextFlag cancelUpload;
};
