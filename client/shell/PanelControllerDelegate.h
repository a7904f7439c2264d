#pragma once

class PanelController;
class StatusItemView;

// The application controller's side of the panel: where the status item is.
class PanelControllerDelegate {
public:
    virtual ~PanelControllerDelegate() = default;
    // The status item's view, or null when there is no status item.
    virtual StatusItemView* statusItemViewForPanelController(PanelController* controller) = 0;
};
