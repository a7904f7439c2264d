// Quitting, the preferences wizard opened from the panel, the help links and the window
// handling of the application controller.

#include "client/app/QuitWindow.h"
#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/service/ServiceWebPages.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/NamedImage.h"
#include "platform/appkit/UrlOpener.h"
#include "platform/foundation/ClockTimer.h"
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

#include <algorithm>
#include <chrono>

namespace {

// How long a store call waits for another process once a signal asked the client to end.
constexpr int kQuitBusyTimeoutMs = 1000;
// How long a running job may go on once a signal asked the client to end: the session ends the
// process a few seconds after its signal.
constexpr int kSignalJobGraceMs = 3000;
// How long the quit's window shows what happened before the client ends by itself.
constexpr int kOutcomeShownSeconds = 30;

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

namespace {

// A job's state as the quit's window reads it from the store.
struct QuitJobState {
    bool found = false;
    QString name;
    QString status;
    // Told as the user's to act on: only their Retry sends it, never the next start.
    bool waitsForUser = false;
    QString printedAt;
    // The document as the student knows it (DocumentNames).
    QString shown;
    JobRoadRecord::Step step = JobRoadRecord::Step::None;
};

QuitJobState readQuitJob(const QString& uuid, bool withStep) {
    QuitJobState state;
    if (uuid.isEmpty()) {
        return state;
    }
    DatabaseController store;
    const std::vector<FileDetail> rows = store.fetchFileDetails(uuid);
    if (!rows.empty()) {
        state.found = true;
        state.name = rows.front().file_name;
        state.status = rows.front().file_status;
        state.waitsForUser = !rows.front().waits_for_user.isEmpty();
        state.printedAt = rows.front().insert_dt;
        state.shown = DocumentNames::shown(rows.front());
    }
    if (withStep) {
        if (const std::optional<JobRoadRecord> record = store.fetchJobRoad(uuid)) {
            state.step = record->step;
        }
    }
    return state;
}

// What the quit waits for while the job is at `step`.
QString waitsForText(JobRoadRecord::Step step, int uploadPercent) {
    switch (step) {
    case JobRoadRecord::Step::None:
        return QStringLiteral("Now: waiting for the print service to accept it.");
    case JobRoadRecord::Step::IdIssued:
        return QStringLiteral("Now: preparing it for the print server.");
    case JobRoadRecord::Step::Compressed:
        return QStringLiteral("Now: sending it to the print server (%1 %).")
            .arg(std::clamp(uploadPercent, 0, 100));
    case JobRoadRecord::Step::Uploaded:
        return QStringLiteral("Now: waiting for the print server to take it.");
    case JobRoadRecord::Step::PrintServerRegistered:
    case JobRoadRecord::Step::RegistrationSent:
        return QStringLiteral("Now: waiting for the print service to register it.");
    case JobRoadRecord::Step::Registered:
        return QStringLiteral("Now: finishing it.");
    }
    return QString();
}

// Every document of the outcome named alike: by its name once known (a job not read yet by the
// name its file carries), else by when it was printed.
QString shownDocument(const QString& name, const QuitJobState& state) {
    const QString known = !name.trimmed().isEmpty() ? name : state.shown;
    return known.trimmed().isEmpty() ? QStringLiteral("A document")
                                     : QStringLiteral("\u201c%1\u201d").arg(known.trimmed());
}

// What happened to a document: sent, or kept for the next start (a job cut short or failed
// is taken up again by the next start), or not sent when its job is gone (cancelled).
QString outcomeText(const QuitJobState& state, bool stillRunning) {
    if (state.status == QLatin1String("COMPLETED")) {
        return QStringLiteral("sent");
    }
    if (!state.found && !stillRunning) {
        return QStringLiteral("not sent");
    }
    if (state.waitsForUser && !stillRunning) {
        return QStringLiteral("not sent; retry it from the Quor menu");
    }
    return QStringLiteral("kept; sent at the next start");
}

} // namespace

void ViewNavigation::quitWhenWorkEnds() {
    ScopedTrace trace("ViewNavigation", "quitWhenWorkEnds");
    PipelineExecutor& executor = PipelineExecutor::shared();
    // A client the user quit sends nothing more: what waits is left for the next start.
    const QStringList kept = executor.dropQueuedWork();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    if (!executor.busy()) {
        quitApplication();
        return;
    }
    // A second quit while the first waits keeps what the first dropped.
    quit_.update([&kept](QuitState& quit) {
        quit.uuid = CurrentJob::shared().currentUuid.get();
        quit.document = JobSettings::shared().docName.get();
        for (const QString& uuid : kept) {
            if (!quit.kept.contains(uuid)) {
                quit.kept << uuid;
            }
        }
    });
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
    MainThread::run([this] { showQuitNotice(); });
}

void ViewNavigation::showQuitNotice() {
    if (quitNotice_ == nullptr) {
        auto* notice = new QuitWindow;
        // The controller is each connection's context: a window that outlives it never calls
        // into it.
        connect(notice, &QuitWindow::quitNowRequested, this, [this] { quitNow(); });
        connect(notice, &QuitWindow::closeRequested, this, [this] { endQuit(); });
        quitNotice_ = notice;
        const QuitState quit = quit_.get();
        notice->showWaiting(quit.document, QString(), static_cast<int>(quit.kept.size()));
        // The window follows the job: what it waits for while it runs, and what happened
        // once it ended.
        auto* watch = new QTimer(notice);
        watch->setInterval(200);
        connect(watch, &QTimer::timeout, this, [this] { followQuitJob(); });
        watch->start();
        followQuitJob();
    }
    quitNotice_->show();
    quitNotice_->raise();
    quitNotice_->activateWindow();
}

void ViewNavigation::followQuitJob() {
    QuitWindow* notice = quitNotice_;
    if (notice == nullptr || quitRead_) {
        return;
    }
    const bool running = PipelineExecutor::shared().busy();
    if (notice->showsOutcome()) {
        // An outcome shown while the job still ran ("Quit now") is read again once it ended.
        if (!(quitOutcomeRunning_ && !running)) {
            return;
        }
    } else if (running && !quitNowChosen_) {
        // One store read a second is enough for a line that changes with the job's steps.
        if (quitLastRead_.isValid() && quitLastRead_.elapsed() < 1000) {
            return;
        }
        quitLastRead_.start();
    }
    const QuitState quit = quit_.get();
    const bool outcome = notice->showsOutcome() || !running || quitNowChosen_;
    quitRead_ = true;
    WindowStoreReads::read<std::vector<QuitJobState>>(
        notice,
        [quit, outcome] {
            std::vector<QuitJobState> states{readQuitJob(quit.uuid, !outcome)};
            if (outcome) {
                for (const QString& uuid : quit.kept) {
                    states.push_back(readQuitJob(uuid, false));
                }
            }
            return states;
        },
        [this, quit, outcome](std::vector<QuitJobState> states) {
            quitRead_ = false;
            QuitWindow* notice = quitNotice_;
            if (notice == nullptr || states.empty()) {
                return;
            }
            const bool running = PipelineExecutor::shared().busy();
            if (!outcome) {
                if (!notice->showsOutcome()) {
                    notice->showWaiting(
                        quit.document.isEmpty() ? states.front().name : quit.document,
                        quit.uuid.isEmpty()
                            ? QString()
                            : waitsForText(states.front().step,
                                           CurrentJob::shared().uploadPercent.load()),
                        static_cast<int>(quit.kept.size()));
                }
                return;
            }
            QStringList lines;
            if (!quit.uuid.isEmpty()) {
                lines << QStringLiteral("%1: %2").arg(shownDocument(quit.document, states.front()),
                                                      outcomeText(states.front(), running));
            }
            for (std::size_t i = 1; i < states.size(); ++i) {
                lines << QStringLiteral("%1: %2").arg(shownDocument(QString(), states[i]),
                                                      outcomeText(states[i], false));
            }
            if (lines.isEmpty()) {
                if (!running) {
                    // The work it waited for was no document's (a sign-in): nothing to tell.
                    endQuit();
                    return;
                }
                lines << QStringLiteral("No document is being sent.");
            }
            quitOutcomeRunning_ = running;
            const bool first = !notice->showsOutcome();
            notice->showOutcome(lines);
            Logger::log(
                QStringLiteral("ViewNavigation:: quit: %1").arg(lines.join(QStringLiteral("; "))));
            if (first) {
                // Read, the window goes by itself: nobody may be there to close it.
                ClockTimer::singleShot(std::chrono::seconds(kOutcomeShownSeconds), notice,
                                       [this] { endQuit(); });
            }
        });
}

void ViewNavigation::quitNow() {
    ScopedTrace trace("ViewNavigation", "quitNow");
    // The outcome is shown at once; the job goes on only until the window is closed, and is
    // then left as a kill leaves it, for the next start.
    quitNowChosen_ = true;
    followQuitJob();
}

void ViewNavigation::endQuit() {
    ScopedTrace trace("ViewNavigation", "endQuit");
    QuitWindow* notice = quitNotice_;
    if (notice == nullptr) {
        return;
    }
    notice->hide();
    notice->deleteLater();
    quitNotice_ = nullptr;
    if (PipelineExecutor::shared().busy()) {
        Logger::log(QStringLiteral("ViewNavigation:: endQuit: the running job is left to the "
                                   "next start"));
        applicationWillTerminate();
        exitProcess(0);
        return;
    }
    Logger::log(QStringLiteral("ViewNavigation:: quitWhenWorkEnds: the running job ended"));
    quitApplication();
}

void ViewNavigation::quitApplication() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Queued, so it also works before the event loop runs: the loop ends at its first turn.
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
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
