/*
 * Hands the block to MainThread::run inside a scoped trace under the ViewNavigation name.
 */
#include "client/state/RunOnMainQueueWithoutDeadlocking.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"

void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block) {
    ScopedTrace trace("ViewNavigation", "runOnMainQueueWithoutDeadlocking");
    MainThread::run(block);
}
