#pragma once

// Every process-wide state group of the client, for files that use several of them.
#include "client/state/AuthReply.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/JobRetryWatch.h"
#include "client/state/JobSettings.h"
#include "client/state/PrintServerList.h"
#include "client/state/SelectedSchool.h"
#include "client/state/ServiceEndpoints.h"
#include "client/state/SessionFlags.h"
#include "client/state/SetupChoices.h"
#include "client/state/SharedInstances.h"

// Puts every group back to its start values; tests call it between cases.
inline void resetClientState() {
    AuthReply::shared().reset();
    BundleConfig::shared().reset();
    CurrentJob::shared().reset();
    JobSettings::shared().reset();
    JobRetryWatch::reset();
    PrintServerList::shared().reset();
    SelectedSchool::shared().reset();
    ServiceEndpoints::shared().reset();
    SessionFlags::shared().reset();
    SetupChoices::shared().reset();
    SharedInstances::shared().reset();
}
