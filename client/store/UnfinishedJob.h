#pragma once

#include "client/state/JobOwner.h"
#include "client/store/JobRoadRecord.h"

#include <QString>

#include <optional>

// An unfinished job as the start reads it: its row's state, its owner and how far its road
// got. Every text is the store's (a null text was never written).
struct UnfinishedJob {
    QString uuid;
    QString filePath;
    QString statusIn;
    QString fileStatus;
    QString userId;
    // None for a job stored before owners existed.
    std::optional<JobOwner> owner;
    // The recorded step; None when nothing (or no file id) is recorded.
    JobRoadRecord::Step step = JobRoadRecord::Step::None;
};
