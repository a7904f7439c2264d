#include "client/core/ViewNavigation.h"

#include "platform/foundation/RunLoopThread.h"

#include <QThread>

ViewNavigation::ViewNavigation(QObject* parent) : QObject(parent) {}

ViewNavigation::~ViewNavigation() {
    stopPollThread();
}
