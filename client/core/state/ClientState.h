#pragma once

// Every process-wide state group of the client, for files that use several of them.
#include "client/core/state/AuthReply.h"
#include "client/core/state/BundleConfig.h"
#include "client/core/state/CurrentJob.h"
#include "client/core/state/JobSettings.h"
#include "client/core/state/PrintServerList.h"
#include "client/core/state/SelectedSchool.h"
#include "client/core/state/ServiceEndpoints.h"
#include "client/core/state/SessionFlags.h"
#include "client/core/state/SharedInstances.h"

// Puts every group back to its start values; tests call it between cases.
inline void resetClientState() {
    AuthReply::shared().reset();
    BundleConfig::shared().reset();
    CurrentJob::shared().reset();
    JobSettings::shared().reset();
    PrintServerList::shared().reset();
    SelectedSchool::shared().reset();
    ServiceEndpoints::shared().reset();
    SessionFlags::shared().reset();
    SharedInstances::shared().reset();
}
