/*
 * Carries the print dialog's state between the PPD, the print settings, the plug-in panels and the
 * print server. The constructor marks the PPD's defaults, and from then on the PPD's marks are the
 * dialog's choices: willChangePPDOptionKeyValue and markChoice mark a choice only when it is free
 * of conflicts, and they tell the panels whose keys changed. openPanels and closePanels run the
 * panels through one opening of the dialog. jobOptions merges the print settings and the marked
 * choices, and submitJob sends them with the file.
 */
#include "platform/printdialog/PrintDialogHost.h"

#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintDialogPlugin.h"
#include "platform/printdialog/PrintingManager.h"

#include <QHash>
#include <cups/cups.h>

std::unique_ptr<PrintDialogHost> PrintDialogHost::forPpdFile(const QString& path, QString* error) {
    PDE_TRACE("PrintDialogHost", "forPpdFile");
    auto ppd = PpdFile::openFile(path, error);
    if (!ppd) {
        return nullptr;
    }
    return std::make_unique<PrintDialogHost>(std::move(ppd), nullptr, QString());
}

std::unique_ptr<PrintDialogHost> PrintDialogHost::forQueue(const QString& server,
                                                           const QString& queue, QString* error) {
    PDE_TRACE("PrintDialogHost", "forQueue");
    auto connection = CupsConnection::connect(server, error);
    if (!connection) {
        return nullptr;
    }
    auto ppd = PpdFile::openFromQueue(*connection, queue, error);
    if (!ppd) {
        return nullptr;
    }
    return std::make_unique<PrintDialogHost>(std::move(ppd), std::move(connection), queue);
}

PrintDialogHost::PrintDialogHost(std::unique_ptr<PpdFile> ppd,
                                 std::unique_ptr<CupsConnection> connection, QString queue)
    : ppd_(std::move(ppd)), connection_(std::move(connection)) {
    PDE_TRACE("PrintDialogHost", "PrintDialogHost");
    printer_.printerId = std::move(queue);
    printer_.server = connection_ ? connection_->server() : QString();
    // dialogSettings_ is given settings_ and the PPD pointer; it is declared after ppd_ and
    // settings_, so it is destroyed before either of them.
    dialogSettings_ =
        std::make_unique<DialogPrintSettings>(settings_, ppd_ ? ppd_->get() : nullptr);
    if (ppd_) {
        // Every option then starts out with its default choice, so markedChoices and jobOptions
        // see a full set before any panel asks for a change.
        ppdMarkDefaults(ppd_->get());
    }
}

PrintDialogHost::~PrintDialogHost() {
    // Panels go before the plug-ins whose code they run and before the PPD they borrow.
    panels_.clear();
    plugins_.clear();
}

ppd_file_t* PrintDialogHost::ppdFile() {
    return ppd_ ? ppd_->get() : nullptr;
}

PrintSettings* PrintDialogHost::printSettings() {
    return dialogSettings_.get();
}

const PageFormat* PrintDialogHost::pageFormat() {
    ppd_file_t* ppd = ppdFile();
    if (!ppd) {
        return nullptr;
    }
    // With a null name, ppdPageSize returns the size of the marked PageSize choice, with width and
    // length in points.
    const ppd_size_t* size = ppdPageSize(ppd, nullptr);
    if (!size) {
        return nullptr;
    }
    pageFormat_.paperName = QString::fromUtf8(size->name);
    pageFormat_.widthPoints = size->width;
    pageFormat_.heightPoints = size->length;
    // pageFormat_ is refilled on each call, so a panel that holds the pointer sees the old values
    // until it calls again after a new mark.
    return &pageFormat_;
}

const QueuePrinter* PrintDialogHost::PMPrinter() {
    return &printer_;
}

QList<QPair<QByteArray, QByteArray>> PrintDialogHost::markedChoices() const {
    QList<QPair<QByteArray, QByteArray>> marks;
    ppd_file_t* ppd = ppd_ ? ppd_->get() : nullptr;
    if (!ppd) {
        return marks;
    }
    // One pair for each option that has a marked choice, in the PPD's option order.
    for (ppd_option_t* option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd)) {
        if (const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, option->keyword)) {
            marks.append({QByteArray(option->keyword), QByteArray(choice->choice)});
        }
    }
    return marks;
}

bool PrintDialogHost::isFreeJobOptionKey(const QString& key) {
    return key == QLatin1String("ZEWhiteAdjX") || key == QLatin1String("ZEWhiteAdjY");
}

// The outcomes are: no PPD or an empty key or choice gives false; a free key the PPD lacks is
// stored as a print setting; an unknown option is accepted and nothing is marked; an unknown
// choice gives false; a conflict gives false; otherwise the choice is marked and the change is
// reported.
bool PrintDialogHost::willChangePPDOptionKeyValue(const QString& key, const QString& ppdChoice) {
    PDE_TRACE("PrintDialogHost", "willChangePPDOptionKeyValue");
    ppd_file_t* ppd = ppdFile();
    if (!ppd || key.isEmpty() || ppdChoice.isEmpty()) {
        return false;
    }
    const QByteArray keyword = key.toUtf8();
    const QByteArray choiceName = ppdChoice.toUtf8();
    if (isFreeJobOptionKey(key) && !ppdFindOption(ppd, keyword.constData())) {
        // Values the filter takes that the queue's PPD has no option for travel as print
        // settings.
        settings_.setValue(key, ppdChoice);
        return true;
    }
    ppd_option_t* option = ppdFindOption(ppd, keyword.constData());
    if (!option) {
        // One panel serves a family of printers: an option this printer does not have is
        // nothing to mark, and no reason to hold the print back.
        qInfo().noquote() << "PrintDialogHost:: willChangePPDOptionKeyValue: ignored" << key
                          << ppdChoice << "(the PPD has no such option)";
        return true;
    }
    if (!ppdFindChoice(option, choiceName.constData())) {
        qInfo().noquote() << "PrintDialogHost:: willChangePPDOptionKeyValue: no choice" << key
                          << ppdChoice;
        return false;
    }
    // Ask before marking, so that a refused choice leaves every mark as it was.
    cups_option_t* conflicting = nullptr;
    const int conflicts =
        cupsGetConflicts(ppd, keyword.constData(), choiceName.constData(), &conflicting);
    cupsFreeOptions(conflicts, conflicting);
    if (conflicts > 0) {
        qInfo().noquote() << "PrintDialogHost:: willChangePPDOptionKeyValue: refused" << key
                          << ppdChoice << "conflicts with" << conflicts << "option(s)";
        return false;
    }
    // The snapshot is taken before marking because ppdMarkOption can change other marks too
    // (PageSize and PageRegion, for one), and reportChanges reports every mark that differs.
    const auto before = markedChoices();
    ppdMarkOption(ppd, keyword.constData(), choiceName.constData());
    reportChanges(before);
    return true;
}

bool PrintDialogHost::markChoice(const QString& key, const QString& ppdChoice) {
    ppd_file_t* ppd = ppdFile();
    // Asked for by a person, an option the PPD lacks is a mistake to report, not to pass over.
    if (ppd && !isFreeJobOptionKey(key) && !ppdFindOption(ppd, key.toUtf8().constData())) {
        qInfo().noquote() << "PrintDialogHost:: markChoice: the PPD has no option" << key;
        return false;
    }
    return willChangePPDOptionKeyValue(key, ppdChoice);
}

void PrintDialogHost::reportChanges(const QList<QPair<QByteArray, QByteArray>>& before) {
    QHash<QByteArray, QByteArray> old;
    for (const auto& [keyword, choice] : before) {
        old.insert(keyword, choice);
    }
    for (const auto& [keyword, choice] : markedChoices()) {
        // old.value gives an empty array for a keyword that was absent, so an option marked for
        // the first time counts as changed. Only the current marks are walked, so an option that
        // lost its mark is not reported.
        if (old.value(keyword) == choice) {
            continue;
        }
        const QString key = QString::fromUtf8(keyword);
        for (HostedPanel& hosted : panels_) {
            // keys is filled by openPanels, so before that call no panel is told of any change.
            if (hosted.keys.contains(key)) {
                hosted.panel->PPDOptionKeyValueDidChange(key, QString::fromUtf8(choice));
            }
        }
    }
}

QString PrintDialogHost::markedChoice(const QString& key) const {
    ppd_file_t* ppd = ppd_ ? ppd_->get() : nullptr;
    if (!ppd) {
        return {};
    }
    const ppd_choice_t* choice = ppdFindMarkedChoice(ppd, key.toUtf8().constData());
    return choice ? QString::fromUtf8(choice->choice) : QString();
}

bool PrintDialogHost::addPlugin(std::unique_ptr<LoadedPlugin> plugin, QString* error) {
    PDE_TRACE("PrintDialogHost", "addPlugin");
    // The plug-in is kept even when it gives no panels, and it is stored after its panels, so
    // destruction can clear the panels first.
    const bool ok = addPanelsFrom(plugin->plugin(), plugin->bundle().name(), error);
    plugins_.push_back(std::move(plugin));
    return ok;
}

bool PrintDialogHost::addPanelsFrom(PrintDialogPlugin& plugin, const QString& pluginName,
                                    QString* error) {
    PDE_TRACE("PrintDialogHost", "addPanelsFrom");
    auto panels = plugin.PDEPanelsForType(QString::fromLatin1(kPrintDialogPaneType), this);
    if (!panels) {
        if (error) {
            *error = QStringLiteral("plug-in %1 gave no panels").arg(pluginName);
        }
        return false;
    }
    for (auto& panel : *panels) {
        // Null entries are dropped. name, kind and keys are filled by openPanels, and summary by
        // closePanels.
        if (panel) {
            panels_.push_back(HostedPanel{std::move(panel), pluginName, {}, {}, {}, {}});
        }
    }
    return true;
}

void PrintDialogHost::openPanels() {
    PDE_TRACE("PrintDialogHost", "openPanels");
    for (HostedPanel& hosted : panels_) {
        PrintDialogPanel& panel = *hosted.panel;
        hosted.name = panel.panelName();
        hosted.kind = panel.panelKind();
        hosted.keys = panel.supportedPPDOptionKeys();
        panel.restoreValuesAndReturnError();
        panel.panelView();
        panel.willShow();
    }
}

bool PrintDialogHost::closePanels(QString* error) {
    PDE_TRACE("PrintDialogHost", "closePanels");
    // why points at ignored when no error was asked for, so the steps below can write a reason
    // without checking for null.
    QString ignored;
    QString& why = error ? *error : ignored;
    // Each check runs over all panels before the next one starts, and the first refusal ends the
    // call: no panel saves while another still wants to stay open.
    for (HostedPanel& hosted : panels_) {
        if (!hosted.panel->shouldHide()) {
            why = QStringLiteral("panel \"%1\" wants to stay open").arg(hosted.name);
            return false;
        }
    }
    for (HostedPanel& hosted : panels_) {
        if (!hosted.panel->saveValuesAndReturnError()) {
            why = QStringLiteral("panel \"%1\" could not save its settings").arg(hosted.name);
            return false;
        }
    }
    for (HostedPanel& hosted : panels_) {
        hosted.summary = hosted.panel->summaryInfo();
    }
    for (HostedPanel& hosted : panels_) {
        // A panel that gives no answer counts as letting the print go.
        if (hosted.panel->shouldPrint() == std::optional<bool>(false)) {
            why = QStringLiteral("panel \"%1\" holds the print back").arg(hosted.name);
            return false;
        }
    }
    return true;
}

QList<QPair<QString, QString>> PrintDialogHost::jobOptions() const {
    QList<QPair<QString, QString>> options;
    QHash<QString, qsizetype> index;
    // A repeated name keeps its first position and takes the newer value. For example, a print
    // setting "Duplex" followed by a marked Duplex choice gives one entry, at the setting's place,
    // with the marked choice's value.
    auto put = [&](const QString& name, const QString& value) {
        const auto it = index.constFind(name);
        if (it != index.constEnd()) {
            options[*it].second = value;
        } else {
            index.insert(name, options.size());
            options.append({name, value});
        }
    };
    ppd_file_t* ppd = ppd_ ? ppd_->get() : nullptr;
    for (const auto& [key, value] : settings_.entries()) {
        put(key, PrintingManager::jobOptionValue(key, value, ppd));
    }
    for (const auto& [keyword, choice] : markedChoices()) {
        const QString key = QString::fromUtf8(keyword);
        put(key, PrintingManager::jobOptionValue(key, QString::fromUtf8(choice), ppd));
    }
    return options;
}

int PrintDialogHost::submitJob(const QString& file, const QString& title, QString* error) {
    PDE_TRACE("PrintDialogHost", "submitJob");
    if (!connection_) {
        if (error) {
            *error = QStringLiteral("no queue to print to");
        }
        return 0;
    }
    const int job = connection_->printFile(printer_.printerId, file, title, jobOptions(), error);
    // Only a positive id counts as a submitted job; anything else is returned as 0.
    if (job <= 0) {
        return 0;
    }
    qInfo().noquote() << "PrintDialogHost:: submitJob: job" << job << "on" << printer_.printerId;
    return job;
}
