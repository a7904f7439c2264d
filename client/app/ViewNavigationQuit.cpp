// Quitting, the preferences wizard opened from the panel, the help links and the window
// handling of the application controller.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineHost.h"
#include "client/service/ServiceWebPages.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/PanelController.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/NamedImage.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QUrl>
#include <QWidget>

namespace {

// How long a store call waits for another process once a signal asked the client to end.
constexpr int kQuitBusyTimeoutMs = 1000;

void refreshArchivedSettings() {
    GeneralModel model;
    model.removeStorePlistFileFromLocalDisk();
    model.storePlistDataToLocalDisk();
}

} // namespace

bool ViewNavigation::applicationShouldTerminate() {
    ScopedTrace trace("ViewNavigation", "applicationShouldTerminate");
    refreshArchivedSettings();
    // The store is saved before anything is given up, so that "Cancel" leaves a working
    // client: status item in place and the stored sign-in kept.
    DatabaseController store;
    QString error;
    if (!store.saveContext(&error)) {
        trace.log(QStringLiteral("the job store could not be saved: %1").arg(error));
        if (quitAskedBySignal_.load()) {
            // Nobody answers a question at log-out: unanswered, it kept the client (and a lab
            // student's stored sign-in) alive until it was killed. Every write is committed as
            // it is made; a job cut short is taken up by the next start's retry.
            trace.log(QStringLiteral("asked to end by a signal; quitting without asking"));
            return finishTermination(trace);
        }
        Alert alert;
        alert.messageText = QStringLiteral("Could not save changes while quitting. Quit anyway?");
        alert.informativeText = QStringLiteral(
            "Quitting now will lose any changes you have made since the last successful save");
        alert.buttons = {QStringLiteral("Quit anyway"), QStringLiteral("Cancel")};
        if (Alerts::runModal(alert) != 0) {
            return false;
        }
    }
    return finishTermination(trace);
}

bool ViewNavigation::finishTermination(ScopedTrace& trace) {
    MainThread::run([this] { menubarController_.reset(); });
    // Other desktop applications are not ended by this one on Linux; nothing to ask for.
    trace.log(QStringLiteral("no applications to terminate automatically"));
    if (GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString() ==
            QLatin1String("LABUSER") ||
        SessionFlags::shared().guestSession.isYes()) {
        PanelController().clearReadyForPrintArray();
        UserDefaults::setValue(QStringLiteral("screenAD"), QVariant());
        UserDefaults::setValue(QStringLiteral("usernameSession"), QVariant());
        UserDefaults::setValue(QStringLiteral("passwordSession"), QVariant());
        UserDefaults::setValue(QStringLiteral("userIdSession"), QVariant());
    }
    return true;
}

void ViewNavigation::terminateOnSignal() {
    quitAskedBySignal_ = true;
    // The session ends the process a few seconds after its signal: a store held by another
    // process must not make each write of the quit, or of the job being ended, wait 15 s.
    DatabaseController::setBusyTimeoutMs(kQuitBusyTimeoutMs);
    terminate();
}

void ViewNavigation::clickButton() {
    ScopedTrace trace("ViewNavigation", "clickButton");
    refreshArchivedSettings();
    UserDefaults::setValue(QStringLiteral("screenAD"), QVariant());
    terminate();
}

void ViewNavigation::openWindow() {
    ScopedTrace trace("ViewNavigation", "openWindow");
    SessionFlags::shared().changeSchool.setYes();
    MainThread::run([this] {
        QWidget* window = wizardWindow();
        if (window != nullptr) {
            window->show();
            window->raise();
            window->activateWindow();
        }
        transition.subtype = QLatin1String(PageTransition::kFade);
        const QString pcType =
            GeneralModel().plistValue(QStringLiteral("pcTypeSession")).toString();
        Logger::log(QStringLiteral("ViewNavigation:: openWindow: pcTypeSession - %1").arg(pcType));
        if (pcType == QLatin1String("LABUSER")) {
            SessionFlags::shared().preferenceFromSession.setYes();
            if (window != nullptr) {
                if (auto* back = window->findChild<QAbstractButton*>(QStringLiteral("backBut1"))) {
                    back->show();
                    NamedImage::show(back, QStringLiteral("cancel_button.png"));
                }
                if (auto* next = window->findChild<QAbstractButton*>(QStringLiteral("nextBut1"))) {
                    NamedImage::show(next, QStringLiteral("save_button.png"));
                }
            }
            movePage(QStringLiteral("loginScreen"), QStringLiteral("subPrevview"), 0.0);
        } else {
            movePage(QStringLiteral("loginScreen"), QStringLiteral("previousView"), 0.0);
        }
    });
    sendReportToGoogle(QStringLiteral("Change preference"),
                       QStringLiteral("%1 is trying to change the preferences")
                           .arg(UserDefaults::string(QStringLiteral("usernameSession"))),
                       QStringLiteral("Change preference screen"));
}

void ViewNavigation::callQuorNow() {
    ScopedTrace trace("ViewNavigation", "callQuorNow");
    MainThread::run([this] {
        if (QWidget* window = wizardWindow()) {
            if (auto* signIn = window->findChild<QWidget*>(QStringLiteral("SignBut"))) {
                signIn->setEnabled(true);
            }
        }
    });
    ServiceWebPages::open(QString());
}

void ViewNavigation::windowWillClose() {
    Logger::log(QStringLiteral("Window Closed"));
}

void ViewNavigation::refreshMenuPanel() {
    ScopedTrace trace("ViewNavigation", "refreshMenuPanel");
    MainThread::run([] {
        // The rows are rebuilt when the store's answer is back: the new controller lives
        // until then.
        auto* panel = new PanelController(nullptr, QCoreApplication::instance());
        QObject::connect(panel, &PanelController::storeRowsRead, panel, &QObject::deleteLater);
        panel->fetchFileArray();
    });
}
