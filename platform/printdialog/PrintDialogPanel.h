#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QWidget;

// What a panel's summary shows: option text to choice text.
using PanelSummary = QMap<QString, QString>;

// One panel of the print dialog. The host constructs it through its plug-in (with the host
// object) and then calls, for one opening of the dialog: panelName, panelKind,
// supportedPPDOptionKeys, restoreValuesAndReturnError, panelView, willShow, any number of
// PPDOptionKeyValueDidChange, shouldHide, saveValuesAndReturnError, summaryInfo, shouldPrint.
class PrintDialogPanel {
public:
    virtual ~PrintDialogPanel() = default;

    virtual QString panelName() = 0;
    virtual QString panelKind() = 0;
    virtual QStringList supportedPPDOptionKeys() = 0;
    virtual bool restoreValuesAndReturnError() = 0;
    // The panel's root view, built on the first call; the panel keeps owning it.
    virtual QWidget* panelView() = 0;
    virtual void willShow() = 0;
    // A null key or choice stands for a missing one.
    virtual void PPDOptionKeyValueDidChange(const QString& key, const QString& ppdChoice) = 0;
    virtual bool shouldHide() = 0;
    virtual bool saveValuesAndReturnError() = 0;
    virtual PanelSummary summaryInfo() = 0;

    // Optional calls: no value means the panel does not answer them.
    virtual std::optional<bool> shouldPrint() { return std::nullopt; }
    virtual std::optional<QVariantMap> supportedPDEOptionDefaults() { return std::nullopt; }
};
