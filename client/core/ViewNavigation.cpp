#include "client/core/ViewNavigation.h"

#include "platform/foundation/RunLoopThread.h"

ViewNavigation::ViewNavigation(QObject* parent) : QObject(parent) {}

ViewNavigation::~ViewNavigation() { stopPollThread(); }
