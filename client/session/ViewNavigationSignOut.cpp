// The sign-out: from the panel, the preferences popover, the lab prompt after a print and the
// cancel of a guest print. A job still in flight is cancelled only when the user agrees.

#include "client/app/ViewNavigation.h"
#include "client/session/LoginOutlets.h"
#include "client/state/ClientState.h"
#include "client/state/JobCancel.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/Announcer.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kYes = 0;

QString plistText(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key)).toString();
}

bool labComputer() {
    return plistText("pcTypeSession") == QLatin1String("LABUSER");
}

bool sessionSchool() {
    return plistText("schoolTypeSession") == QLatin1String("SESSION");
}

int guestEnabled() {
    return GeneralModel().plistValue(QStringLiteral("enableGuestSession")).toInt();
}

} // namespace

// A job of this session: the job in flight, a job of the signed-in user still "PROCESSING",
// or a job waiting to be taken. A job file alone is none: a failed job keeps its file for the
// retry, and a file found too old stays until the user retries it; counted, either would keep
// a lab user signed in for ever. Rows left "PROCESSING" by other users or from before the
// store's window do not count.
bool ViewNavigation::printJobPending() {
    return !DatabaseController().getLiveProcessingDetails().empty();
}

QString ViewNavigation::cancelPrintQuestion(const std::vector<FileDetail>& live) {
    QStringList documents;
    // In the order they were printed.
    for (auto row = live.rbegin(); row != live.rend(); ++row) {
        documents << DocumentNames::shown(*row);
    }
    if (documents.isEmpty()) {
        return QStringLiteral("Do you want to cancel your print and logout?");
    }
    if (documents.size() == 1) {
        return QStringLiteral("Do you want to cancel your print \u201c%1\u201d and log out?")
            .arg(documents.first());
    }
    return QStringLiteral("Do you want to cancel your %1 prints (%2) and log out?")
        .arg(documents.size())
        .arg(DocumentNames::quotedList(documents));
}

// Cancels this session's jobs: the live ones (their rows and files, the running upload
// stops) and the job files waiting in the spool folder. Nothing else in the store or the
// folder is touched. The live jobs' rows and the session's end come first, so no job it queued
// authorises after and a kill right after the answer undoes neither.
bool ViewNavigation::cancelPendingPrint() {
    ScopedTrace trace("ViewNavigation", "cancelPendingPrint");
    CurrentJob& job = CurrentJob::shared();
    DatabaseController store;
    const std::vector<FileDetail> live = store.getLiveProcessingDetails();
    // The cancel and the sign-out are recorded before anything else, one right after the
    // other: the jobs' rows in one transaction, then the session's end (its stored values go).
    // A client killed now comes back with neither the jobs nor the session. A store that does
    // not take the cancel leaves everything as it was: jobs, files and session.
    if (!store.cancelJobs(live)) {
        trace.log(QStringLiteral("the job store did not take the cancel; nothing is cancelled"));
        return false;
    }
    SignInSession::end();
    const QString inFlight = job.currentUuid.get();
    if (std::none_of(live.begin(), live.end(),
                     [&inFlight](const FileDetail& row) { return row.uuid == inFlight; })) {
        // Nothing is being printed: a cancel request would stay behind and stop the next job.
        job.jobCancelRequested = 0;
        job.cancelUpload.setNo();
        job.stopCurrentPrint = 0;
    } else {
        JobCancel::request(inFlight);
        job.stopCurrentPrint = 1;
    }
    for (const FileDetail& row : live) {
        trace.log(QStringLiteral("cancelled %1").arg(row.uuid));
    }
    const QString folder = Folders::spoolFolder(GeneralModel::userName());
    // A document kept for another name's sign-in (a sign-in a stopped client never finished)
    // is not this session's to cancel.
    const QStringList keptForOthers = store.pathsKeptForOtherNames(SignInSession::endedUserName());
    for (const QString& name : GeneralModel().getPSfile()) {
        const QString path = QDir(folder).filePath(name);
        if (keptForOthers.contains(path)) {
            continue;
        }
        // A registered job goes with its row; a job file not registered yet on its own. A row
        // the store would not delete keeps its file.
        if (store.deleteDocsbyPath(path) == DatabaseController::JobDeletion::StoreUnavailable) {
            continue;
        }
        if (QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) {
            QFile::remove(path);
        }
    }
    return true;
}

void ViewNavigation::tellCancelRefused(bool stillSignedIn) {
    showNotification(QStringLiteral("Print not canceled"),
                     stillSignedIn ? QStringLiteral("Your print is not canceled and you are still "
                                                    "signed in: Quor could not reach its list of "
                                                    "jobs just now. Try again in a moment.")
                                   : QStringLiteral("Your print is not canceled: Quor could not "
                                                    "reach its list of jobs just now."));
}

void ViewNavigation::doSignOut() {
    ScopedTrace trace("ViewNavigation", "doSignOut");
    MainThread::run([this] {
        if (guestPrintSignout.exchange(0) == 1) {
            signoutOperation();
            return;
        }
        const std::vector<FileDetail> live = DatabaseController().getLiveProcessingDetails();
        if (live.empty()) {
            signoutOperation();
            return;
        }
        buttonSignOut_ = Alerts::runModal(Alert{QStringLiteral("Cancel print process"),
                                                cancelPrintQuestion(live),
                                                {QStringLiteral("Yes"), QStringLiteral("No")}});
        if (buttonSignOut_ != kYes) {
            // The user stays signed in and the job goes on.
            return;
        }
        // The answer is recorded before anything else: the session's jobs and the session
        // itself end first, so a client killed from here on comes back signed out, with none of
        // the cancelled jobs.
        SessionFlags::shared().signedOut = 1;
        const bool pending = printJobPending();
        if (pending && !cancelPendingPrint()) {
            // Nothing was cancelled: the student stays signed in with the jobs.
            SessionFlags::shared().signedOut = 0;
            tellCancelRefused(true);
            return;
        }
        if (!pending) {
            SignInSession::end();
        }
        Logger::log(QStringLiteral("ViewNavigation:: doSignOut: Clear print job"));
        if (pending) {
            signoutOperation();
            SessionFlags::shared().showWindowAtNextPoll = 1;
        } else {
            showNotification(QStringLiteral("Print uploaded"),
                             QStringLiteral("Your print job has already completed - logging out"));
            signoutOperation();
        }
    });
}

void ViewNavigation::addAccessibiltyLogout() {
    ScopedTrace trace("ViewNavigation", "addAccessibiltyLogout");
    if (!labComputer()) {
        return;
    }
    const bool session = sessionSchool();
    onLoginWindow([session](LoginOutlets& o) {
        Announcer::announce(Announcer::focusedElement(o.window()),
                            QStringLiteral("Welcome to the login screen"),
                            Announcer::kHighPriority);
        if (session) {
            o.focus("webview");
            o.keyViewLoop({QStringLiteral("helpButton"), QStringLiteral("webview"),
                           QStringLiteral("nonShibbolethLogin"), QStringLiteral("guestPrinting"),
                           QStringLiteral("backButHidden")});
        } else {
            o.focus("username");
            o.keyViewLoop({QStringLiteral("helpButton"), QStringLiteral("username"),
                           QStringLiteral("password"), QStringLiteral("SignBut"),
                           QStringLiteral("forgotPassword"), QStringLiteral("noAccountSession"),
                           QStringLiteral("guestPrinting")});
        }
    });
}

void ViewNavigation::signoutOperation() {
    ScopedTrace trace("ViewNavigation", "signoutOperation");
    QString userName = UserDefaults::string(QStringLiteral("usernameSession"));
    // Nothing the ended session queued signs its user in again. (A cancel of the session's
    // jobs may have ended it already, first of all.)
    SignInSession::end();
    if (userName.isEmpty()) {
        userName = SignInSession::endedUserName();
    }
    addAccessibiltyLogout();
    emptyUserNameAndPassword();
    UserDefaults::remove(QStringLiteral("usernameSession"));
    UserDefaults::remove(QStringLiteral("passwordSession"));
    SharedInstances::shared().forgetSignIn();
    checkLogoutScreen = QStringLiteral("yes");
    auto toFront = [this] { MainThread::run([this] { bringWindowForward(); }); };
    toFront();
    const int guest = guestEnabled();
    if (guest == 1) {
        enableGuestPrint();
    }
    const bool lab = labComputer();
    const bool session = sessionSchool();
    if (lab) {
        invalidateWindowTimer();
        hideTimerCancel();
    } else if (!session) {
        onLoginWindow([](LoginOutlets& o) { o.enable({"backBut"}); });
    }
    sendReportToGoogle(QStringLiteral("Logout Process"),
                       QStringLiteral("%1 has logged out").arg(userName),
                       QStringLiteral("Logout screen"));
    SessionFlags::shared().changeSchool.setNo();
    signinPanel();
    QPointer<ViewNavigation> self(this);
    MainThread::post([self] {
        if (self) {
            self->bringWindowForward();
        }
    });
    if (lab) {
        emptyUserNameAndPassword();
    }
    if (session) {
        const bool directory = plistText("LabUserType") == QLatin1String("AD");
        onLoginWindow([lab, guest, directory](LoginOutlets& o) {
            o.hide({"username", "password", "loginHeader", "usernameImg", "userIconImg",
                    "pwdIconImg", "pwdImg", "loginText", "backBut", "noAccount", "noAccountImage",
                    "guestRegistration", "noAccountSession", "dontHaveAccountLabel",
                    "forgotPassword", "shibLogin", "guestPrinting", "SignBut", "rememberMe"});
            o.show({"webview", "addressBar", "greenLockIcon"});
            o.enable({"backButtonStudent"});
            if (lab) {
                o.show({"nonShibbolethLogin", "noAccountImage"});
                o.guestShift("nonShibbolethLogin", guest);
                if (directory) {
                    o.directoryShift("nonShibbolethLogin");
                } else if (guest == 1) {
                    o.show({"guestPrinting"});
                }
                o.hide({"noAccountSession"});
            } else {
                o.show({"backButtonStudent"});
            }
        });
        reloadSignOnPage();
    }
    toFront();
}
