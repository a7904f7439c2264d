#pragma once

#include "platform/printdialog/CupsConnection.h"
#include "platform/printdialog/DialogPrintSettings.h"
#include "platform/printdialog/LoadedPlugin.h"
#include "platform/printdialog/PDEPluginCallback.h"
#include "platform/printdialog/PpdFile.h"
#include "platform/printdialog/PrintDialogPanel.h"
#include "platform/printdialog/PrintSettingsStore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

// The dialog's side of the panels: it owns the queue's PPD (defaults marked on opening), the
// print settings and the panels, marks the choices panels ask for unless they conflict, drives
// the panels through one opening of the dialog and submits the job with every marked choice
// and every print setting as job options.
class PrintDialogHost : public PDEPluginCallback {
public:
    struct HostedPanel {
        std::unique_ptr<PrintDialogPanel> panel;
        QString pluginName;
        QString name;
        QString kind;
        QStringList keys;
        PanelSummary summary;
    };

    // A host for a PPD file alone: panels work, but there is no queue to print to.
    static std::unique_ptr<PrintDialogHost> forPpdFile(const QString& path, QString* error);
    // A host for a queue on a print server ("" for the default server).
    static std::unique_ptr<PrintDialogHost> forQueue(const QString& server, const QString& queue,
                                                     QString* error);

    PrintDialogHost(std::unique_ptr<PpdFile> ppd, std::unique_ptr<CupsConnection> connection,
                    QString queue);
    ~PrintDialogHost() override;

    ppd_file_t* ppdFile() override;
    PrintSettings* printSettings() override;
    const PageFormat* pageFormat() override;
    const QueuePrinter* PMPrinter() override;
    // A panel's change to an option the PPD lacks is accepted and marks nothing: a panel made
    // for a family of printers asks for options not every printer has.
    bool willChangePPDOptionKeyValue(const QString& key, const QString& ppdChoice) override;

    // Keeps the plug-in and takes the panels it gives for the print dialog's pane type; false
    // when it gives no list.
    bool addPlugin(std::unique_ptr<LoadedPlugin> plugin, QString* error);
    // Takes the panels of a plug-in object that is not a module (built into the caller).
    bool addPanelsFrom(PrintDialogPlugin& plugin, const QString& pluginName, QString* error);
    std::vector<HostedPanel>& panels() { return panels_; }

    // One opening of the dialog, per panel: panelName, panelKind, supportedPPDOptionKeys,
    // restoreValuesAndReturnError, panelView, willShow.
    void openPanels();
    // Leaving the dialog to print, per panel: shouldHide, saveValuesAndReturnError,
    // summaryInfo, shouldPrint. false and the reason when a panel holds the print back.
    bool closePanels(QString* error);

    // A choice made outside the panels (another pane, the command line): marked under the same
    // conflict rule as a panel's request and reported to the panels that own the key; an
    // option the PPD lacks is refused.
    bool markChoice(const QString& key, const QString& ppdChoice);
    // Keys a panel offers through willChangePPDOptionKeyValue that are no PPD option: the white
    // size of printers without 2-pass options. When the PPD lacks the option they are accepted
    // and kept as print settings, so they travel with the job.
    static bool isFreeJobOptionKey(const QString& key);
    // The marked choice keyword of an option, or a null text.
    QString markedChoice(const QString& key) const;

    // The job options, in order: every print setting, then every marked choice (a marked choice
    // wins over a print setting of the same name), their values as PrintingManager::
    // jobOptionValue spells them.
    QList<QPair<QString, QString>> jobOptions() const;
    // Submits the file to the queue; the job id, or 0 and the reason.
    int submitJob(const QString& file, const QString& title, QString* error);

    QString queue() const { return printer_.printerId; }
    bool canPrint() const { return connection_ != nullptr; }

private:
    QList<QPair<QByteArray, QByteArray>> markedChoices() const;
    void reportChanges(const QList<QPair<QByteArray, QByteArray>>& before);

    std::unique_ptr<PpdFile> ppd_;
    std::unique_ptr<CupsConnection> connection_;
    PrintSettingsStore settings_;
    // What printSettings() hands the panels: settings_ with the marked choices.
    std::unique_ptr<DialogPrintSettings> dialogSettings_;
    QueuePrinter printer_;
    PageFormat pageFormat_;
    std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
    std::vector<HostedPanel> panels_;
};
