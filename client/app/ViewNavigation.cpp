#include "client/app/ViewNavigation.h"

#include "client/app/QuitWindow.h"

#include "client/pipeline/authorisation/LoginController.h"
#include "client/shell/TooltipView.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/PanelController.h"
#include "platform/appkit/ConsoleSession.h"
#include "platform/appkit/SingleInstance.h"

#include "platform/foundation/RunLoopThread.h"

#include <QThread>

#include <mutex>

ViewNavigation::ViewNavigation(QObject* parent) : QObject(parent) {
    // A spare host of the job's road has no poll thread to retry unuploaded jobs on; it hands
    // the retry to a controller of its own, kept for the life of the process because the
    // retry's thread belongs to it.
    static std::once_flag installed;
    std::call_once(installed, [] {
        PipelineHost::setSyncingHandler([] {
            static Guarded<std::vector<std::shared_ptr<ViewNavigation>>> retriers;
            auto controller = std::make_shared<ViewNavigation>();
            retriers.update([&](auto& list) { list.push_back(controller); });
            controller->syncing();
        });
    });
}

ViewNavigation::~ViewNavigation() {
    stopPollThread();
    waitForLaunchJob();
    // The quit's window has no parent (it is a window of its own) but follows this
    // controller's job, so it goes with the controller.
    if (quitNotice_ != nullptr) {
        quitNotice_->deleteLater();
    }
}
