#pragma once

class PanelController;
class StatusItemView;

// The application controller's side of the panel: where the status item is, and the
// operations of the panel's buttons and popover items that belong to the application rather
// than to the panel (on the original desktop they travelled along the responder chain).
// Main thread.
class PanelControllerDelegate {
public:
    virtual ~PanelControllerDelegate() = default;
    // The status item's view, or null when there is no status item.
    virtual StatusItemView* statusItemViewForPanelController(PanelController* controller) = 0;

    // "Change Preferences": the wizard's set-up pages.
    virtual void openWindow() {}
    // "Quit" of the preferences popover.
    virtual void clickButton() {}
    // "Yes" of the sign-out confirmation.
    virtual void doSignOut() {}
    // "No" of the sign-out confirmation: closes the panel.
    virtual void togglePanel() {}
    // Trims the client's log (before the crash report).
    virtual void clearLogFiles() {}
    // The panel's quit button: asks the application to end.
    virtual void terminate() {}
};
