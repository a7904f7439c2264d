// The lab print hold: a job printed on a lab computer while nobody is signed in waits with a
// countdown on the login page until someone signs in, or is deleted when the countdown ends or
// its cancel button is pressed.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/JobPipeline.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/session/LoginOutlets.h"
#include "client/state/ClientState.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QHash>

#include <utility>

namespace {

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

} // namespace

void ViewNavigation::holdWaitingJobs(const QStringList& waitingPaths) {
    ScopedTrace trace("ViewNavigation", "holdWaitingJobs");
    CurrentJob& job = CurrentJob::shared();
    const bool holding = SessionFlags::shared().windowTimerRuns();
    const bool noHold = GeneralModel().plistValue(QStringLiteral("LabTimeout")).toInt() == 0;
    QStringList joining;
    job.heldPrintPaths.update([&](QStringList& held) {
        if (!holding) {
            // A hold ended by a sign-in or a guest print that left jobs waiting: they wait for
            // the person at the computer again.
            held.clear();
        }
        for (const QString& path : waitingPaths) {
            if (!held.contains(path)) {
                joining << path;
            }
        }
        if (!joining.isEmpty() && !noHold) {
            held << joining;
            job.heldPrintPath.set(held.last());
        }
    });
    if (joining.isEmpty()) {
        return;
    }
    if (noHold) {
        // Nobody can take these jobs within a hold; waiting, they would be printed for
        // whoever signs in next.
        Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: session timeout not added"));
        MainThread::post([this, joining] { notifyHeldJobsCanceled(cancelHeldJobs(joining)); });
        return;
    }
    SessionFlags::shared().labPrintHeld.setYes();
    MainThread::post([this] { showPrintAlert(); });
}

void ViewNavigation::showPrintAlert() {
    ScopedTrace trace("ViewNavigation", "showPrintAlert");
    MainThread::run([this, &trace] {
        SessionFlags& flags = SessionFlags::shared();
        // A guest's release code is not for the person who prints next.
        leaveGuestReleaseCode();
        CurrentJob& job = CurrentJob::shared();
        const bool anyHeld = job.heldPrintPaths.update([&job](QStringList& held) {
            const QString newest = job.heldPrintPath.get();
            if (!newest.isEmpty() && !held.contains(newest)) {
                held << newest;
            }
            return !held.isEmpty();
        });
        if (!anyHeld) {
            // The hold ended with its jobs between the poll's hand-over and this call.
            trace.log(QStringLiteral("no job is held"));
            return;
        }
        const bool running = flags.windowTimerRuns();
        displayTimerLabel();
        flags.windowTimerSeconds = GeneralModel().plistValue(QStringLiteral("LabTimeout")).toInt();
        setTimerValue();
        if (!running) {
            auto* timer = new ClockTimer(this);
            timer->setInterval(std::chrono::seconds(1));
            connect(timer, &ClockTimer::timeout, this, [this] { updateWindowTimer(); });
            flags.windowTimer.set(timer);
            timer->start();
            bringWindowForward();
        } else {
            Logger::log(QStringLiteral("ViewNavigation:: showPrintAlert: Window timer running"));
        }
    });
}

void ViewNavigation::cancelTimer() {
    ScopedTrace trace("ViewNavigation", "cancelTimer");
    endLabHold();
    ViewCommand::post(QStringLiteral("hideTimer"));
}

void ViewNavigation::endLabHold() {
    ScopedTrace trace("ViewNavigation", "endLabHold");
    MainThread::run([] { SessionFlags::forgetTimer(SessionFlags::shared().windowTimer); });
    CurrentJob& job = CurrentJob::shared();
    const QStringList held = job.heldPrintPaths.update([&job](QStringList& list) {
        job.heldPrintPath.set(QString());
        return std::exchange(list, QStringList());
    });
    notifyHeldJobsCanceled(cancelHeldJobs(held));
}

QStringList ViewNavigation::cancelHeldJobs(const QStringList& paths) {
    DatabaseController store;
    QHash<QString, QString> names;
    for (const FileDetail& row : store.fetchFileDetailsWithStatusIn(QStringLiteral("N"))) {
        names.insert(row.file_path, DocumentNames::shown(row));
    }
    // A job a sign-in has taken is that person's print, even when its hold runs out before the
    // sign-in ends: while the sign-in runs (the job queued or in flight), or once a sign-in
    // succeeded for it (it has its user). A job whose sign-in was refused or failed is nobody's
    // and goes with the hold.
    QStringList taken;
    for (const FileDetail& row : store.fetchFileDetailsWithStatusIn(QStringLiteral("Y"))) {
        if (!row.user_id.isEmpty() || PipelineExecutor::shared().isQueuedOrRunning(row.uuid)) {
            taken << row.file_path;
        }
    }
    QStringList canceled;
    for (const QString& path : paths) {
        if (taken.contains(path)) {
            Logger::log(QStringLiteral("ViewNavigation:: cancelHeldJobs: taken by a sign-in - %1")
                            .arg(path));
            continue;
        }
        // Told only for a job this hold's end deleted: one gone already (cancelled by another
        // road) was told there.
        if (store.deleteDocsbyPath(path) == DatabaseController::JobDeletion::Deleted) {
            canceled << names.value(path, DocumentNames::shown(FileDetail{}));
        }
    }
    return canceled;
}

void ViewNavigation::notifyHeldJobsCanceled(const QStringList& documents) {
    if (!documents.isEmpty()) {
        showNotification(QStringLiteral("Print canceled"), JobPipeline::canceledText(documents));
    }
}

void ViewNavigation::backToShibLogin() {
    ScopedTrace trace("ViewNavigation", "backToShibLogin");
    showShibViews();
    GeneralModel model;
    if (plistText("pcTypeSession") == QLatin1String("LABUSER")) {
        const int enableGuest = model.plistValue(QStringLiteral("enableGuestSession")).toInt();
        UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(enableGuest));
        shibLoginButtonAllignment();
        if (plistText("LabUserType") == QLatin1String("AD")) {
            shibAllignment();
        } else if (enableGuest == 1) {
            showGuestPrinting();
        }
        hideAccountSession();
    } else {
        showBackButton();
    }
    model.clearCookies();
    SessionFlags::shared().webLoginLoaded = 0;
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           model.plistValue(QStringLiteral("schoolShibUrlSession")));
    loadShibUrl();
}
