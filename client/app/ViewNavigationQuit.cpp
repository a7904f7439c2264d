// Quitting, the preferences wizard opened from the panel, the help links and the window
// handling of the application controller.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/service/ServiceWebPages.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/wizard/WizardWindow.h"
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
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// How long a store call waits for another process once a signal asked the client to end.
constexpr int kQuitBusyTimeoutMs = 1000;
// How long a running job may go on once a signal asked the client to end: the session ends the
// process a few seconds after its signal.
constexpr int kSignalJobGraceMs = 3000;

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
            // student's stored sign-in) alive until it was killed. A running job's steps reach
            // the store before each of its requests; a job cut short is taken up by the next
            // start's retry.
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
        preferencesOpen_ = true;
        if (auto* wizard = qobject_cast<WizardWindow*>(window)) {
            wizard->setPreferencesCancelShown(true);
        }
        if (window != nullptr) {
            if (window->findChild<QShortcut*>(QStringLiteral("closePreferencesShortcut")) ==
                nullptr) {
                auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
                escape->setObjectName(QStringLiteral("closePreferencesShortcut"));
                escape->setContext(Qt::WindowShortcut);
                connect(escape, &QShortcut::activated, this, [this] {
                    if (preferencesOpen_) {
                        closePreferences();
                    }
                });
            }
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

void ViewNavigation::closePreferences() {
    ScopedTrace trace("ViewNavigation", "closePreferences");
    // Nothing was changed: the sign-in markers go down, so the jobs are tracked again.
    SessionFlags::shared().changeSchool.setNo();
    SessionFlags::shared().preferenceFromSession.setNo();
    MainThread::run([this] { closeWizardWindow(); });
}

void ViewNavigation::quitWhenWorkEnds() {
    ScopedTrace trace("ViewNavigation", "quitWhenWorkEnds");
    PipelineExecutor& executor = PipelineExecutor::shared();
    // A client the user quit sends nothing more: what waits is left for the next start.
    executor.dropQueuedWork();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (!executor.busy()) {
        quitApplication();
        return;
    }
    const QString document = JobSettings::shared().docName.get();
    trace.log(QStringLiteral("a job is running; the client ends when it is done"));
    if (quitAskedBySignal_.load()) {
        // A job still running when the session's patience ends is left as a kill leaves it:
        // its recorded step is in the store, and the next start's retry goes on from there.
        QTimer::singleShot(kSignalJobGraceMs, app, [this] {
            if (!PipelineExecutor::shared().busy()) {
                return;
            }
            Logger::log(QStringLiteral("ViewNavigation:: quitWhenWorkEnds: asked to end by a "
                                       "signal; the running job is left to the next start"));
            applicationWillTerminate();
            exitProcess(0);
        });
    }
    MainThread::run([this, document] { showQuitNotice(document); });
    auto* watch = new QTimer(app);
    watch->setInterval(200);
    connect(watch, &QTimer::timeout, app, [this, watch] {
        if (PipelineExecutor::shared().busy()) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        if (quitNotice_ != nullptr) {
            quitNotice_->close();
        }
        Logger::log(QStringLiteral("ViewNavigation:: quitWhenWorkEnds: the running job ended"));
        quitApplication();
    });
    watch->start();
}

void ViewNavigation::quitApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued, so it also works before the event loop runs: the loop ends at its first turn.
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void ViewNavigation::showQuitNotice(const QString& document) {
    if (quitNotice_ == nullptr) {
        auto* notice = new QWidget(nullptr, Qt::Window);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setObjectName(QStringLiteral("quitNotice"));
        notice->setWindowTitle(QStringLiteral("Quor is quitting"));
        auto* layout = new QVBoxLayout(notice);
        layout->setContentsMargins(20, 18, 20, 18);
        layout->setSpacing(12);
        auto* heading = new QLabel(QStringLiteral("Finishing an upload before quitting"), notice);
        heading->setObjectName(QStringLiteral("quitNoticeHeading"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
        layout->addWidget(heading);
        auto* text = new QLabel(notice);
        text->setObjectName(QStringLiteral("quitNoticeText"));
        text->setWordWrap(true);
        text->setMinimumWidth(340);
        text->setText(
            document.trimmed().isEmpty()
                ? QStringLiteral("Quor quits as soon as the document it is sending now is sent. "
                                 "Documents still waiting are sent at the next start.")
                : QStringLiteral("Quor quits as soon as \u201c%1\u201d is sent. Documents still "
                                 "waiting are sent at the next start.")
                      .arg(document));
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(text);
        auto* progress = new QProgressBar(notice);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        layout->addWidget(progress);
        notice->adjustSize();
        quitNotice_ = notice;
    }
    quitNotice_->show();
    quitNotice_->raise();
    quitNotice_->activateWindow();
}

void ViewNavigation::showRunningClient() {
    ScopedTrace trace("ViewNavigation", "showRunningClient");
    if (quitNotice_ != nullptr) {
        quitNotice_->show();
        quitNotice_->raise();
        quitNotice_->activateWindow();
        return;
    }
    if (terminationRequested_.load()) {
        return;
    }
    if (menubarController_ != nullptr) {
        if (!menubarController_->hasActiveIcon()) {
            togglePanel();
        }
        return;
    }
    bringWindowForward();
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
