#pragma once

#include "dialog_extensions/common/PPDOwnedOption.h"
#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PluginBundle.h"
#include "platform/printdialog/PrintDialogPanel.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

// The frame of the PPD-backed panels: a fixed list of owned PPD options, each shown by one
// control and held as one current choice. Defaults come from the PPD's default choices, restore
// from its marked choices; a user change is offered to the host and kept only when the host
// accepts it; controls of options the PPD lacks are hidden.
//
// A subclass calls setDefaults() at the end of its own constructor (a constructor cannot reach
// the subclass's override), builds its view in panelView() and hands it over with setView().
class PPDBackedPanel : public PrintDialogPanel {
public:
    ~PPDBackedPanel() override;

    QString panelName() override;
    QStringList supportedPPDOptionKeys() override;
    bool restoreValuesAndReturnError() override;
    void PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) override;
    bool shouldHide() override { return true; }
    PanelSummary summaryInfo() override;

    // Every owned option with a handle takes its PPD default choice.
    virtual void setDefaults();
    // Brings every control up to the panel's state; only when the view exists.
    virtual void updateUI();

    int optionCount() const { return static_cast<int>(options_.size()); }
    int indexOf(const QString& keyword) const;
    const PPDOwnedOption& ownedOption(int index) const { return options_[index].owned; }
    // The option's handle (looked up now for options kept by name); null when the PPD lacks it.
    ppd_option_t* optionHandle(int index) const;
    // The current choice, or no value when unset.
    std::optional<QString> choice(int index) const { return options_[index].choice; }
    // Keeps the choice as the option's current choice (for an option that holds one).
    void setNewChoice(int index, const QString& choice);

    PDEPluginCallback* pdePluginCallbackObject() const { return host_; }
    const PluginBundle& pdeBundle() const { return *bundle_; }
    ppd_file_t* ppd() const { return ppd_; }
    QWidget* pdeView() const { return pdeView_; }

    template <typename T> T* outlet(const QString& name) const {
        return pdeView_ ? pdeView_->findChild<T*>(name) : nullptr;
    }

    // The change request of a control: its choice is offered to the host and kept when the host
    // accepts it; the controls are refreshed either way. true when accepted.
    bool requestNewChoice(int index);

    // The option label rule: the translation of the outlet name, the PPD option's text when
    // there is none, no value when the result is empty (the control keeps its text).
    std::optional<QString> optionLabelText(const QString& outletName,
                                           const ppd_option_t* option) const;
    // Writes the label of an owned option's control: "<label>:" into the label field of a
    // pop-up, the (wrapped) title of a check box.
    void applyOptionLabel(int index);
    // A check-box title of 38 or more characters goes on two lines before its middle word.
    static QString wrapCheckBoxTitle(const QString& title);

protected:
    PPDBackedPanel(PDEPluginCallback* host, std::unique_ptr<PluginBundle> bundle,
                   const std::vector<PPDOwnedOption>& options);

    // The key and default of the localized panel title.
    virtual QString panelTitleKey() const = 0;
    virtual QString panelTitleDefault() const { return panelTitleKey(); }

    // Keeps the root view built from the panel's interface.
    void setView(QWidget* view);
    // Connects every option that holds a choice to requestNewChoice.
    void connectOwnedControls();
    // The frame's part of the refresh of one option: the control shows the choice, or the
    // control and its label field are hidden when the PPD lacks the option.
    void showOption(int index);
    // Hides or shows an option's control and label field.
    void setOptionHidden(int index, bool hidden);

private:
    struct Option {
        PPDOwnedOption owned;
        ppd_option_t* handle = nullptr;
        std::optional<QString> choice;
    };

    PDEPluginCallback* host_;
    std::unique_ptr<PluginBundle> bundle_;
    ppd_file_t* ppd_ = nullptr;
    std::vector<Option> options_;
    QPointer<QWidget> pdeView_;
    std::optional<QString> thePDEName_;
};
