// pde-host: opens a queue's PPD (or a PPD file), loads the print dialog plug-ins from its own
// plug-in folder, shows their panels and prints a document with the chosen settings. With
// --batch it runs without a person: choices and control settings come from the command line,
// and the document may be left out when only the panels' own jobs are wanted.

#include "platform/printdialog/BatchAlerts.h"
#include "platform/printdialog/PanelControls.h"
#include "platform/printdialog/PluginFolder.h"
#include "platform/printdialog/PrintDialogHost.h"
#include "platform/printdialog/PrintDialogWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <functional>

namespace {

// kUsage is for bad command lines, and kFailed for anything refused or failing once the arguments
// are valid.
enum ExitCode { kOk = 0, kUsage = 1, kFailed = 2 };

// Splits at the first '=', so "Sides=a=b" gives "Sides" and "a=b"; a missing or leading '=' such
// as "=x" fails, while an empty value such as "Duplex=" is accepted.
bool splitPair(const QString& text, QString* name, QString* value) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0) {
        return false;
    }
    *name = text.left(eq);
    *value = text.mid(eq + 1);
    return true;
}

int runBatch(PrintDialogHost& host, const QStringList& choices, const QStringList& controls,
             const QString& document, const QString& title) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    // No one answers a panel's alert here: each is reported and dismissed.
    const BatchAlerts alerts;
    const auto reportAlerts = [&] {
        for (const QString& alert : alerts.closed()) {
            err << "pde-host: alert dismissed: " << alert << "\n";
        }
        err.flush();
    };
    // The destructor runs on every return below, so dismissed alerts are reported whether the run
    // succeeds or stops early.
    struct Reporter {
        std::function<void()> report;
        ~Reporter() { report(); }
    } reporter{reportAlerts};
    // Choices are applied in command-line order, all of them before any control, and the first bad
    // pair stops the run.
    host.openPanels();
    for (const QString& pair : choices) {
        QString key;
        QString choice;
        if (!splitPair(pair, &key, &choice)) {
            err << "pde-host: --choice takes KEY=CHOICE, not " << pair << "\n";
            return kUsage;
        }
        // A refused choice stops at that pair; the choices marked before it stay marked.
        if (!host.markChoice(key, choice)) {
            err << "pde-host: choice " << key << "=" << choice << " refused\n";
            return kFailed;
        }
    }
    for (const QString& pair : controls) {
        QString name;
        QString value;
        if (!splitPair(pair, &name, &value)) {
            err << "pde-host: --control takes NAME=VALUE, not " << pair << "\n";
            return kUsage;
        }
        // The error is preset so that a name no panel view contains is reported; when a panel has
        // the control, operate may overwrite the text.
        QString error = QStringLiteral("no panel has control %1").arg(name);
        bool done = false;
        for (auto& hosted : host.panels()) {
            QWidget* view = hosted.panel->panelView();
            // Only the first panel whose view has a child widget of that object name is operated,
            // even if later panels share the name.
            if (view && view->findChild<QWidget*>(name)) {
                done = PanelControls::operate(view, name, value, &error);
                break;
            }
        }
        if (!done) {
            err << "pde-host: " << error << "\n";
            return kFailed;
        }
    }
    QString error;
    // Summaries and job options are read only after the panels are closed; if closing fails,
    // nothing is written.
    if (!host.closePanels(&error)) {
        err << "pde-host: " << error << "\n";
        return kFailed;
    }
    // The output lines start with summary:, option: and then job:, in that order.
    for (const auto& hosted : host.panels()) {
        for (auto it = hosted.summary.constBegin(); it != hosted.summary.constEnd(); ++it) {
            out << "summary: " << hosted.name << ": " << it.key() << ": " << it.value() << "\n";
        }
    }
    for (const auto& [name, value] : host.jobOptions()) {
        out << "option: " << name << "=" << value << "\n";
    }
    out.flush();
    // Without a document the run ends after the report with kOk.
    if (document.isEmpty()) {
        return kOk;
    }
    const int job = host.submitJob(document, title, &error);
    // A job id of 0 is taken as failure, and error is written out.
    if (job == 0) {
        err << "pde-host: " << error << "\n";
        return kFailed;
    }
    out << "job: " << job << "\n";
    return kOk;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pde-host"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a queue's print dialog panels and prints a document with them."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Print server, host[:port] or socket path."),
                                    QStringLiteral("server"));
    const QCommandLineOption queue(QStringLiteral("queue"), QStringLiteral("Queue to print to."),
                                   QStringLiteral("name"));
    const QCommandLineOption ppd(QStringLiteral("ppd"),
                                 QStringLiteral("PPD file to show the panels for (no printing)."),
                                 QStringLiteral("file"));
    const QCommandLineOption plugin(
        QStringLiteral("pde"),
        QStringLiteral("Plug-in bundle name to load; default: the ones the PPD names."),
        QStringLiteral("name"));
    const QCommandLineOption batch(QStringLiteral("batch"),
                                   QStringLiteral("Run without a window and print at once."));
    const QCommandLineOption choice(QStringLiteral("choice"),
                                    QStringLiteral("Mark a PPD choice (batch)."),
                                    QStringLiteral("KEY=CHOICE"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Operate a panel control (batch)."),
                                     QStringLiteral("NAME=VALUE"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("Job title."),
                                   QStringLiteral("text"));
    parser.addOptions({server, queue, ppd, plugin, batch, choice, control, title});
    parser.addPositionalArgument(QStringLiteral("document"), QStringLiteral("File to print."));
    parser.process(app);

    QTextStream err(stderr);
    // Equal means both or neither were given; exactly one is required.
    if (parser.isSet(queue) == parser.isSet(ppd)) {
        err << "pde-host: give exactly one of --queue and --ppd\n";
        return kUsage;
    }
    // More than one document is always refused; a queue needs a document unless --batch is set,
    // and with --ppd the document may be left out.
    const QStringList positional = parser.positionalArguments();
    // Unattended, a queue may be opened without a document: the panels' own jobs (a test
    // print, a stored setting) are then all that is sent.
    if (positional.size() > 1 ||
        (parser.isSet(queue) && positional.isEmpty() && !parser.isSet(batch))) {
        err << "pde-host: give one document to print\n";
        return kUsage;
    }
    const QString document = positional.value(0);
    // A named document must be an existing regular file, so a directory is refused as well.
    if (!document.isEmpty() && !QFileInfo(document).isFile()) {
        err << "pde-host: no file " << document << "\n";
        return kUsage;
    }

    QString error;
    auto host = parser.isSet(queue)
                    ? PrintDialogHost::forQueue(parser.value(server), parser.value(queue), &error)
                    : PrintDialogHost::forPpdFile(parser.value(ppd), &error);
    if (!host) {
        err << "pde-host: " << error << "\n";
        return kFailed;
    }
    // Bundles named with --pde are required, so a load failure ends the run; bundles the PPD names
    // are optional, and a load failure only warns. An addPlugin refusal warns in both cases.
    const PluginFolder folder(PluginFolder::defaultFolder());
    const QStringList names = parser.isSet(plugin)
                                  ? parser.values(plugin)
                                  : PluginFolder::bundleNamesFromPpd(host->ppdFile());
    for (const QString& name : names) {
        auto loaded = folder.load(name, &error);
        if (!loaded) {
            err << "pde-host: " << error << "\n";
            if (parser.isSet(plugin)) {
                return kFailed;
            }
            continue;
        }
        if (!host->addPlugin(std::move(loaded), &error)) {
            err << "pde-host: " << error << "\n";
        }
    }
    // Without --title the document's file name is the title, which is empty when there is no
    // document.
    const QString jobTitle =
        parser.isSet(title) ? parser.value(title) : QFileInfo(document).fileName();
    // The document is passed only for a queue, so a --ppd run never submits a job even when a
    // document was named.
    if (parser.isSet(batch)) {
        return runBatch(*host, parser.values(choice), parser.values(control),
                        parser.isSet(queue) ? document : QString(), jobTitle);
    }
    // Checked after the batch branch, so these options fail only when a window would be shown.
    if (parser.isSet(choice) || parser.isSet(control)) {
        err << "pde-host: --choice and --control need --batch\n";
        return kUsage;
    }
    host->openPanels();
    PrintDialogWindow window(*host, document, jobTitle);
    window.show();
    window.exec();
    // The run succeeds when a job was submitted, or when host->canPrint() is false, so a window
    // that could never print still exits with kOk.
    return window.jobId() > 0 || !host->canPrint() ? kOk : kFailed;
}
