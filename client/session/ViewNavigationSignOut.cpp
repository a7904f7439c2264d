// The sign-out: from the panel, the preferences popover, the lab prompt after a print and the
// cancel of a guest print. A job still in flight is cancelled only when the user agrees.

#include "client/app/ViewNavigation.h"
#include "client/pipeline/JobPipeline.h"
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
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>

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

// Cancels the documents the sign-out's question named (`named`, as read for it) and nothing
// else: a document printed while the question was open was never agreed to. A named document
// completed meanwhile was printed, and stays so. The cancel and the session's
// end come first, so no job it queued authorises after and a kill right after the answer undoes
// neither; then the student hears what became of each document.
bool ViewNavigation::cancelPendingPrint(const std::vector<FileDetail>& named) {
    ScopedTrace trace("ViewNavigation", "cancelPendingPrint");
    CurrentJob& job = CurrentJob::shared();
    DatabaseController store;
    std::vector<FileDetail> notAsked;
    for (const FileDetail& row : store.getLiveProcessingDetails()) {
        if (std::none_of(named.begin(), named.end(),
                         [&row](const FileDetail& n) { return n.uuid == row.uuid; })) {
            notAsked.push_back(row);
        }
    }
    // The cancel and the sign-out are recorded before anything else, one right after the
    // other: the jobs' rows in one transaction, then the session's end (its stored values go).
    // A client killed now comes back with neither the jobs nor the session. A store that does
    // not take the cancel leaves everything as it was: jobs, files and session.
    const std::optional<std::vector<FileDetail>> cancelled = store.cancelJobs(named);
    if (!cancelled) {
        trace.log(QStringLiteral("the job store did not take the cancel; nothing is cancelled"));
        return false;
    }
    const std::vector<FileDetail>& agreed = *cancelled;
    SignInSession::end();
    const QString inFlight = job.currentUuid.get();
    if (std::none_of(agreed.begin(), agreed.end(),
                     [&inFlight](const FileDetail& row) { return row.uuid == inFlight; })) {
        // The job being printed is none of them: a cancel request would stop it, or stay
        // behind and stop the next job.
        job.jobCancelRequested = 0;
        job.cancelUpload.setNo();
        job.stopCurrentPrint = 0;
    } else {
        JobCancel::request(inFlight);
        job.stopCurrentPrint = 1;
    }
    QStringList canceled;
    for (auto row = agreed.rbegin(); row != agreed.rend(); ++row) {
        trace.log(QStringLiteral("cancelled %1").arg(row->uuid));
        // The job in flight is told by its own road, where the cancel stops it.
        if (row->uuid != inFlight) {
            canceled << DocumentNames::shown(*row);
        }
    }
    QStringList kept;
    for (auto row = notAsked.rbegin(); row != notAsked.rend(); ++row) {
        trace.log(QStringLiteral("kept %1: printed after the question").arg(row->uuid));
        kept << DocumentNames::shown(*row);
    }
    std::size_t sent = 0;
    for (const FileDetail& row : named) {
        const std::vector<FileDetail> now = store.fetchFileDetails(row.uuid);
        sent += !now.empty() && now.front().file_status == QLatin1String("COMPLETED") ? 1 : 0;
    }
    tellSignOutCancel(canceled, kept, sent);
    return true;
}

void ViewNavigation::tellSignOutCancel(const QStringList& canceled, const QStringList& kept,
                                       std::size_t sentMeanwhile) {
    if (!canceled.isEmpty()) {
        showNotification(QStringLiteral("Print canceled"), JobPipeline::canceledText(canceled));
    }
    if (sentMeanwhile > 0) {
        showNotification(QStringLiteral("Print uploaded"),
                         sentMeanwhile == 1
                             ? QStringLiteral("One print you were asked about was sent before "
                                              "your answer; it is not canceled.")
                             : QStringLiteral("%1 prints you were asked about were sent before "
                                              "your answer; they are not canceled.")
                                   .arg(sentMeanwhile));
    }
    if (!kept.isEmpty()) {
        const bool one = kept.size() == 1;
        QString become;
        if (labComputer()) {
            become = one ? QStringLiteral("It is not sent on your account now that you signed out.")
                         : QStringLiteral("They are not sent on your account now that you signed "
                                          "out.");
        } else {
            become = one ? QStringLiteral("It is sent when you sign in again.")
                         : QStringLiteral("They are sent when you sign in again.");
        }
        showNotification(QStringLiteral("Print not canceled"),
                         (one ? QStringLiteral("%1 was printed after you were asked, so your "
                                               "sign-out did not cancel it. %2")
                              : QStringLiteral("%1 were printed after you were asked, so your "
                                               "sign-out did not cancel them. %2"))
                             .arg(DocumentNames::quotedList(kept), become));
    }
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
        if (pending && !cancelPendingPrint(live)) {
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
