/*
 * Constructs the controller, and on destruction stops the poll thread, then waits for the launch
 * job before any member is destroyed.
 */
#include "client/core/ViewNavigation.h"

#include "client/core/LoginController.h"
#include "client/shell/MenubarController.h"
#include "client/shell/PanelController.h"
#include "platform/appkit/ConsoleSession.h"
#include "platform/appkit/SingleInstance.h"

#include "platform/foundation/RunLoopThread.h"

#include <QThread>

ViewNavigation::ViewNavigation(QObject* parent) : QObject(parent) {}

ViewNavigation::~ViewNavigation() {
    stopPollThread();
    waitForLaunchJob();
}
