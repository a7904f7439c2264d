/*
 * Backs the support utility's window: it marks which of the client's files are present, states how
 * the client was installed, and runs bundled shell scripts that collect logs or remove the client.
 * The constructor finds the window's indicators, labels and buttons by name and connects the
 * buttons. applicationDidFinishLaunching then pairs five paths with five indicators and runs the
 * first check, which the refresh button repeats. The log and removal buttons each go through
 * authorize and then runScript, and they judge success only by a marker line in the script's
 * output.
 */
#include "support_utility/AppDelegate.h"

#include "platform/appkit/Alerts.h"
#include "platform/appkit/NamedImage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AdminPrompt.h"
#include "support_utility/MailController.h"
#include "support_utility/UtilityVersion.h"
#include "support_utility/UtilityWindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <atomic>
#include <sys/stat.h>

using utility::MailController;

namespace {

const QString kOkIcon = QStringLiteral("ok_icon.png");
const QString kCancelIcon = QStringLiteral("cancel_icon.png");

// A test override of the script time limit, shared by every instance; zero or less means the
// stored setting applies.
std::atomic<int> scriptTimeoutOverrideMs{0};

// Prefers a positive override, otherwise reads "scriptTimeoutSeconds" with 600 as the default and
// clamps it to at least one second. For example, 600 gives 600000 ms, while 0 or a value toInt
// cannot read gives 1000 ms.
int scriptTimeoutMs() {
    if (const int overridden = scriptTimeoutOverrideMs.load(); overridden > 0) {
        return overridden;
    }
    const int seconds = UserDefaults::value(QStringLiteral("scriptTimeoutSeconds"), 600).toInt();
    return std::max(seconds, 1) * 1000;
}

// The window may lack a named view, so a null indicator is skipped rather than drawn into.
void showIcon(QLabel* indicator, bool ok) {
    if (indicator != nullptr) {
        NamedImage::showFitted(indicator, ok ? kOkIcon : kCancelIcon);
    }
}

} // namespace

// The window is kept even when null, but then every lookup and button connection is skipped.
AppDelegate::AppDelegate(UtilityWindow* utilityWindow, QObject* parent) : QObject(parent) {
    window = utilityWindow;
    if (utilityWindow == nullptr) {
        return;
    }
    quorLogIndicatorImageView = utilityWindow->indicator("quorLogIndicatorImageView");
    installLogIndicatorImageView = utilityWindow->indicator("installLogIndicatorImageView");
    databaseIndicatorImageView = utilityWindow->indicator("databaseIndicatorImageView");
    applicationIndicatorImageView = utilityWindow->indicator("applicationIndicatorImageView");
    plistFileIndicatorImageView = utilityWindow->indicator("plistFileIndicatorImageView");
    binFileIndicatorImageView = utilityWindow->indicator("binFileIndicatorImageView");
    installationTypeLabel = utilityWindow->label("installationTypeLabel");
    version_Label = utilityWindow->label("version_Label");
    // A button the window does not have is simply left unconnected, here and for the two below.
    if (auto* button = utilityWindow->button("refreshButton")) {
        connect(button, &QPushButton::clicked, this, &AppDelegate::refreshAction);
    }
    if (auto* button = utilityWindow->button("collectLogsButton")) {
        connect(button, &QPushButton::clicked, this, &AppDelegate::collectLogFiles);
    }
    if (auto* button = utilityWindow->button("removeAppButton")) {
        connect(button, &QPushButton::clicked, this, &AppDelegate::removeOldAppAction);
    }
}

void AppDelegate::setScriptTimeoutForTesting(int milliseconds) {
    // Takes effect on the next runScript call in any instance.
    scriptTimeoutOverrideMs = milliseconds;
}

void AppDelegate::applicationDidFinishLaunching() {
    ScopedTrace trace("AppDelegate", "applicationDidFinishLaunching");
    // Shows as "V <short version>.<bundle version>".
    const QString version = QStringLiteral("V %1.%2").arg(UtilityVersion::shortVersionString(),
                                                          UtilityVersion::bundleVersion());
    if (version_Label != nullptr) {
        version_Label->setText(version);
    }
    Logger::log(QStringLiteral("App version is %1").arg(version));
    Logger::log(QStringLiteral("OS version is %1 %2")
                    .arg(SystemVersion::productName(), SystemVersion::productVersion()));

    // paths_ and indicators_ are paired by index, so the two lists must stay in the same order:
    // Quor.bin with the bin mark, the client log with the log mark, the job store with the
    // database mark, the program with the application mark and the installer log with its mark.
    // Until this runs, a refresh only does the plist check.
    paths_ = {Folders::clientFolder() + QStringLiteral("/Quor.bin"), Folders::clientLogFile(),
              Folders::jobStoreFile(), Folders::installedClientProgram(), Folders::installerLog()};
    indicators_ = {binFileIndicatorImageView, quorLogIndicatorImageView, databaseIndicatorImageView,
                   applicationIndicatorImageView, installLogIndicatorImageView};
    checkFileStatus();
}

void AppDelegate::checkFileStatus() {
    ScopedTrace trace("AppDelegate", "checkFileStatus");
    // Stops at the shorter list, so an extra path or indicator is ignored.
    for (qsizetype i = 0; i < paths_.size() && i < indicators_.size(); ++i) {
        const QString& path = paths_.at(i);
        // Permissions are logged before the presence check, so a missing path is logged too, as 0.
        checkPermissionOfTheFile(path);
        const bool present = QFileInfo::exists(path);
        showIcon(indicators_.at(i), present);
        trace.log(present ? QStringLiteral("file is present in this path - %1").arg(path)
                          : QStringLiteral("file is not present in this path - %1").arg(path));
    }
    checkPlistFile();
}

void AppDelegate::checkPlistFile() {
    ScopedTrace trace("AppDelegate", "checkPlistFile");
    // The system preference plist alone decides the installation type. The plist mark is also
    // green when only the installed client's default plist exists.
    const bool silent = QFileInfo::exists(Folders::systemPreferencePlist());
    if (installationTypeLabel != nullptr) {
        // The two words alone told nobody what they mean or what follows from them.
        installationTypeLabel->setText(
            silent ? QStringLiteral("Silent Installation: set up for every user by the school's "
                                    "administrator, who chose the school.")
                   : QStringLiteral("Manual Installation: installed by hand; each user chooses "
                                    "the school when Quor first starts."));
    }
    showIcon(plistFileIndicatorImageView,
             silent || QFileInfo::exists(Folders::installedClientDefaultPlist()));
}

void AppDelegate::checkPermissionOfTheFile(const QString& path) {
    ScopedTrace trace("AppDelegate", "checkPermissionOfTheFile");
    // A path that is not there has no permissions: 0, as the file attributes give then.
    struct stat status {};
    const int permissions =
        ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
    Logger::log(QStringLiteral("AppDelegate:: checkFileStatus: Permission of the file - %1 is %2")
                    .arg(path)
                    .arg(permissions));
}

void AppDelegate::refreshAction() {
    ScopedTrace trace("AppDelegate", "refreshAction");
    checkFileStatus();
}

// Called after a successful removal so the marks show the files that are now gone.
void AppDelegate::reloadTheApp() {
    ScopedTrace trace("AppDelegate", "reloadTheApp");
    checkFileStatus();
}

void AppDelegate::removeOldAppAction() {
    ScopedTrace trace("AppDelegate", "removeOldAppAction");
    authToRemove();
}

bool AppDelegate::authorize(const QString& prompt, const QString& actionLabel) {
    // The right only opens the gate: the scripts run as the user, so no privilege is taken and
    // the prompt is a plain confirmation.
    const AdminPrompt::Request request{UtilityVersion::bundleIdentifier(), prompt,
                                       AdminPrompt::Kind::Confirmation, actionLabel};
    // A declined or failed prompt is logged, and callers return without running any script.
    if (!AdminPrompt::authorize(request)) {
        Logger::log(QStringLiteral("Authorization failed"));
        return false;
    }
    return true;
}

QString AppDelegate::runScript(const QString& name) {
    ScopedTrace trace("AppDelegate", "runScript");
    // An empty path means the script is not in the bundle. The empty output returned lacks every
    // completion marker, so callers treat it as a failure.
    const QString path = Bundle::main().pathForResource(name, QStringLiteral("sh"));
    if (path.isEmpty()) {
        trace.log(QStringLiteral("the script %1.sh is missing from the bundle").arg(name));
        return {};
    }
    QProcess task;
    // The script's own errors join the utility's log.
    task.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A script that reads input gets end of file at once instead of waiting.
    task.setStandardInputFile(QProcess::nullDevice());
    // The shell runs the script with its own file name, for example "Remove.sh", as the first
    // argument.
    task.start(QStringLiteral("/bin/sh"), {path, name + QStringLiteral(".sh")});
    if (!task.waitForStarted()) {
        trace.log(QStringLiteral("the script %1.sh could not be started").arg(name));
        return {};
    }
    // On timeout the process is killed and awaited. Whatever it printed before that is still
    // returned, and it will most likely lack the completion marker.
    if (!task.waitForFinished(scriptTimeoutMs())) {
        trace.log(QStringLiteral("the script %1.sh did not end in time and was stopped").arg(name));
        task.kill();
        task.waitForFinished();
    }
    // Only standard output is read; standard error went to the utility's own error channel.
    return QString::fromUtf8(task.readAllStandardOutput());
}

void AppDelegate::collectLogFiles() {
    ScopedTrace trace("AppDelegate", "collectLogFiles");
    if (!authorize(QStringLiteral("collect Logs?"), QStringLiteral("Collect Logs"))) {
        return;
    }
    const QString output = runScript(QStringLiteral("SendLog"));
    Logger::log(QStringLiteral("Log of the SendLog script:\n%1").arg(output));
    // Only the marker line counts as success; a missing, failed or timed-out script shows nothing
    // to the user.
    if (output.contains(QStringLiteral("Send log script completed"))) {
        // Only a mail program that took the draft is there to open; without one the user was
        // told where the draft is.
        if (sendMailWithLog()) {
            Alerts::post(Alert::acknowledgement(QStringLiteral("Open Mail"),
                                                QStringLiteral("Open the mail client to send "
                                                               "the email")));
        }
    }
}

bool AppDelegate::sendMailWithLog() {
    ScopedTrace trace("AppDelegate", "sendMailWithLog");
    MailController controller;
    // The draft path is kept in lastDraftPath_ whether or not a mail program took the draft.
    controller.sendMailwithLog(QString(), QString(), QString());
    lastDraftPath_ = controller.draftPath();
    return controller.mailProgramOpened();
}

void AppDelegate::authToRemove() {
    ScopedTrace trace("AppDelegate", "authToRemove");
    if (!authorize(QStringLiteral("Remove Quor from this computer?"), QStringLiteral("Remove"))) {
        return;
    }
    const QString output = runScript(QStringLiteral("Remove"));
    Logger::log(QStringLiteral("Log of the Remove script:\n%1").arg(output));
    // The window's marks change, but the user asked for a removal: the answer says whether it
    // happened.
    if (output.contains(QStringLiteral("Remove script completed"))) {
        // The marks are refreshed before the alert, so the window already shows the removal when
        // the user reads it.
        reloadTheApp();
        // The user's own data stays for the support mail; the user is told what stays and
        // where, so that it can be deleted once support no longer needs it.
        Alerts::post(Alert::acknowledgement(
            QStringLiteral("Quor was removed"),
            QStringLiteral("Quor is no longer installed on this computer. Your Quor data was "
                           "kept for the support mail: its log, jobs and preferences in %1, its "
                           "job store %2 and its settings %3. Delete them when support no longer "
                           "needs them.")
                .arg(Folders::clientFolder(), Folders::jobStoreFile(), UserDefaults::fileName())));
    } else {
        // Posted whenever the marker is absent, including when the script is missing or was
        // stopped for time.
        Alerts::post(Alert::acknowledgement(
            QStringLiteral("Quor could not be removed"),
            QStringLiteral("The removal did not finish; Quor may still be installed. Try "
                           "again, or collect the logs and send them to our support.")));
    }
}
