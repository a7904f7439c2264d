/*
 * Starts the support utility: it makes the private work folder, sends standard error to the
 * utility's log file, then builds the window and its delegate and runs the event loop. Launch work
 * is queued to run once the loop has started.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "support_utility/AppDelegate.h"
#include "support_utility/UtilityWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard error becomes the utility's log, created readable by the user alone.
bool attachLogFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Opened only to create the file with mode 0600; an existing file keeps its rights, and
    // freopen then reopens it for appending.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return std::freopen(name.constData(), "a", stderr) != nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    Bundle::setMainDeliverable(QStringLiteral("quor-duzidudi-utility"));

    const QString workFolder = Folders::utilityWorkFolder();
    if (!Folders::makePrivateFolder(workFolder)) {
        Logger::log(QStringLiteral("Error: Create QUOR folder failed %1").arg(workFolder));
    }
    // Its result is ignored; when it fails, standard error stays where it was.
    attachLogFile(Folders::utilityLogFile());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quor-duzidudi-utility"));
    QApplication::setOrganizationName(QStringLiteral("Quor"));
    // Window and alert titles name the program as its user knows it.
    QApplication::setApplicationDisplayName(QStringLiteral("Quor Utility"));

    UtilityWindow window;
    AppDelegate delegate(&window);
    // The delegate answers true, so closing the window ends the program.
    QApplication::setQuitOnLastWindowClosed(
        delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     &AppDelegate::applicationWillTerminate);
    window.show();
    // A zero-delay single shot fires only after exec starts, so launch work runs with the window
    // already shown.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}
