#include "client/app/ApplicationRelaunch.h"
#include "client/app/ClientIdentity.h"
#include "client/app/UploadActivity.h"
#include "client/app/ViewNavigation.h"
#include "client/app/WebEngineLogging.h"
#include "client/app/WindowTrackingRecorder.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/store/QuorReadConfig.h"
#include "platform/appkit/SingleInstance.h"
#include "platform/appkit/TerminationSignals.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard error becomes the client's log file. The file is created readable by the user
// alone: it holds job and user names.
bool attachLogFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return std::freopen(name.constData(), "a+", stderr) != nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    // Everything logged before the log file is trimmed and attached is held back, so that the
    // trimming never sees this run's lines and none of them is lost.
    Logger::holdLines();
    Logger::log(QStringLiteral("main:: main Method: starts"));
    ViewNavigation spare;

    const QString applicationSupport = Folders::applicationSupport();
    Logger::log(QStringLiteral("(\n    \"%1\"\n)").arg(applicationSupport));
    const QString clientFolder = Folders::clientFolder();
    if (!QFileInfo::exists(clientFolder) && !QDir().mkpath(clientFolder)) {
        Logger::log(QStringLiteral("Error: Create QUOR folder failed %1").arg(clientFolder));
    }

    WebEngineLogging::keepToFatalMessages();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ClientIdentity::apply();

    // The application controller with its interface objects.
    ViewNavigation viewNavigation;

    // A copy started by a restart waits here until the copy that started it has gone.
    ApplicationRelaunch::waitForPreviousCopy(viewNavigation.singleInstance().lockFilePath());

    // One client per user. A second start ends here, before it trims the log the running client
    // writes to or touches its store and settings; its lines join that log.
    if (!viewNavigation.singleInstance().claim()) {
        attachLogFile(Folders::clientLogFile());
        Logger::releaseHeldLines();
        Logger::log(QStringLiteral("main:: another client is running; this start ends"));
        return 0;
    }

    // From here on every recorded step lands in the job store, those of the window's thread
    // without holding it up.
    WindowTrackingRecorder::install();
    // Counted, so that a restart waits for an upload to end.
    UploadActivity::watchUploads([] { return std::make_shared<CRUFile>(); });

    QuorReadConfig config;
    config.readConfig();

    spare.clearLogFiles();
    attachLogFile(Folders::clientLogFile());
    Logger::releaseHeldLines();

    // The interface objects: the wizard window with its login page.
    viewNavigation.makeWizardWindow();
    viewNavigation.awakeFromNib();
    // The client lives on in the status item when its windows close, unless the controller
    // decides otherwise.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &viewNavigation, [&viewNavigation] {
        if (viewNavigation.applicationShouldTerminateAfterLastWindowClosed()) {
            viewNavigation.terminate();
        }
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &viewNavigation,
                     [&viewNavigation] { viewNavigation.applicationWillTerminate(); });
    // A logout or a service manager ends the client through the same quit.
    TerminationSignals terminationSignals(
        [&viewNavigation] { viewNavigation.terminateOnSignal(); });
    if (!viewNavigation.terminationRequested()) {
        // Once the event loop runs, as a finished launch.
        QTimer::singleShot(0, &viewNavigation,
                           [&viewNavigation] { viewNavigation.applicationDidFinishLaunching(); });
    }
    return QApplication::exec();
}
