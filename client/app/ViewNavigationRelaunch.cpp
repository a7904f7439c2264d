#include "client/app/ApplicationRelaunch.h"
#include "client/app/UploadActivity.h"
#include "client/app/ViewNavigation.h"
#include "platform/foundation/ScopedTrace.h"

// The restart asked for by the web sign-on's restart timer and by the poll. Main thread.
void ViewNavigation::relaunchAfterDelay(double seconds) {
    ScopedTrace trace("ViewNavigation", "relaunchAfterDelay");
    if (relaunchStarted_) {
        return;
    }
    if (UploadActivity::active() > 0) {
        // Quitting now would cut the upload off; the restart comes when it has ended.
        trace.log(QStringLiteral("a job is uploading; the relaunch waits until it has ended"));
        UploadActivity::whenIdle(this, [this, seconds] { relaunchAfterDelay(seconds); });
        return;
    }
    if (!ApplicationRelaunch::startNewCopy(seconds)) {
        // Without a new copy, quitting would leave the user with no client at all.
        return;
    }
    relaunchStarted_ = true;
    terminate();
}
