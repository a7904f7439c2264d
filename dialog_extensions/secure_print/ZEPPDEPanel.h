#pragma once

#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PluginBundle.h"
#include "platform/printdialog/PrintDialogPanel.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

// The base of the secure-print panels: keeps the host object and the bundle, loads the panel's
// interface once and fills the version label. Its own answers are those of a pane that owns no
// PPD options and stores nothing.
class ZEPPDEPanel : public PrintDialogPanel {
public:
    ZEPPDEPanel(PDEPluginCallback* callback, std::unique_ptr<PluginBundle> bundle);
    ~ZEPPDEPanel() override;
    ZEPPDEPanel(const ZEPPDEPanel&) = delete;
    ZEPPDEPanel& operator=(const ZEPPDEPanel&) = delete;

    QString panelName() override;
    QString panelKind() override;
    QStringList supportedPPDOptionKeys() override;
    bool restoreValuesAndReturnError() override;
    // The interface named by the bundle's "NSMainNibFile" entry, loaded on the first call.
    QWidget* panelView() override;
    void willShow() override;
    void PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) override;
    bool shouldHide() override;
    bool saveValuesAndReturnError() override;
    PanelSummary summaryInfo() override;

protected:
    // Loads the named interface once, with this panel as its owner; null when the bundle has no
    // such interface.
    QWidget* loadInterface(const QString& name);
    // Called once the interface is loaded: the subclass wires its actions.
    virtual void interfaceDidLoad() {}

    bool viewLoaded() const { return !_panelView.isNull(); }
    template <typename T> T* outlet(const char* name) const {
        return _panelView ? _panelView->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    PDEPluginCallback* callback() const { return _callback; }
    const PluginBundle& bundle() const { return *_bundle; }
    PrintSettings* printSettings() const;
    QString localized(const char* key) const;
    // The value of a PPD attribute (decoded as UTF-8), or no value when the PPD lacks it.
    std::optional<QString> ppdAttribute(const char* name) const;
    // The copies of the job: kNoErr and the count, or an error when the print settings are
    // missing or hold no positive whole number under "copies". A job without the setting
    // prints one copy.
    int PMGetCopies(int* copies) const;

    enum class AlertStyle { Warning, Critical };
    // A modal alert on the dialog's thread; returns when the person dismissed it.
    void runAlert(AlertStyle style, const QString& message, const QString& informativeText) const;

private:
    PDEPluginCallback* _callback;
    std::unique_ptr<PluginBundle> _bundle;
    QPointer<QWidget> _panelView;
    QPointer<QLabel> _pdeVersionLabel;
};
