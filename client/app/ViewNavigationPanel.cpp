// The application controller's side of the menu-bar panel.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/PanelController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"

PanelController* ViewNavigation::panelController() {
    if (panelController_ == nullptr) {
        panelController_ = std::make_unique<PanelController>(this);
        // The panel closing by itself (another window took the focus, a sign-in from the
        // panel) turns the item's highlight off.
        connect(panelController_.get(), &PanelController::hasActivePanelChanged, this,
                [this](bool active) {
                    if (menubarController_ != nullptr) {
                        menubarController_->setHasActiveIcon(active);
                    }
                });
    }
    return panelController_.get();
}

StatusItemView* ViewNavigation::statusItemViewForPanelController(PanelController*) {
    return menubarController_ != nullptr ? menubarController_->statusItemView() : nullptr;
}

void ViewNavigation::setHasActivePanel(bool active) {
    MainThread::run([this, active] { panelController()->setHasActivePanel(active); });
}

// Callers sign the panel out through a new controller, whose window is never made: the
// stored sign-in and the ready list are cleared, and the open panel shows the form the next
// time its state is rebuilt.
void ViewNavigation::signinPanel() {
    ScopedTrace trace("ViewNavigation", "signinPanel");
    PanelController().signinPanel();
}

void ViewNavigation::installPanelHandOffs() {
    AuthHandOffs& handOffs = AuthHandOffs::shared();
    handOffs.clearReadyForPrintArray.set([] { PanelController().clearReadyForPrintArray(); });
    handOffs.signinPanel.set([] { PanelController().signinPanel(); });
}
