#pragma once

#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/PipelineHost.h"
#include "client/pipeline/intake/SpoolFirstSight.h"
#include "client/pipeline/intake/SpoolListingLog.h"
#include "client/pipeline/intake/SpoolSettling.h"
#include "client/pipeline/intake/SpoolWriters.h"
#include "client/shell/panel/PanelControllerDelegate.h"
#include "client/shell/wizard/PageTransition.h"
#include "client/state/SignInSession.h"
#include "client/store/FileDetail.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AlertHandle;
class QuitWindow;
class ConsoleSession;
class HttpPostConnection;
class LoginController;
class LoginOutlets;
class TooltipView;
class WizardWindow;
class GuestView;
class QThread;
class RunLoopThread;
class ScopedTrace;
class MenubarController;
class SingleInstance;

// The application controller. The one made at start-up drives the windows; "spare" instances
// made by plain construction carry no interface objects, and their operations change only
// process-wide state, settings, the store, the log, notifications and requests.
class ViewNavigation : public QObject, public PipelineHost, public PanelControllerDelegate {
    Q_OBJECT
public:
    explicit ViewNavigation(QObject* parent = nullptr);
    ~ViewNavigation() override;

    // Trims the client's log to the lines of its last four days (see ViewNavigationLogs.cpp).
    void clearLogFiles() override;

    // User notifications, analytics hits and the print-server list come from PipelineHost, so
    // the job's road reaches them without including the application.

    // --- Spool poll and job intake (ViewNavigationPoll.cpp).

    // Starts the poll thread: its own event loop with the repeating poll timer.
    void startPollThread();
    void stopPollThread();
    // Body of the poll thread: arms the repeating timer that runs startPrintJob.
    void doPrintJob();
    // One poll of the spool folder, which waits for the jobs it took. A poll never starts
    // while one runs on the poll thread.
    void startPrintJob();
    // Printer determination and the paper-size gate for the job in CurrentJob.
    virtual void startOperation();
    // Retry of the signed-in user's unuploaded jobs: handed to the pipeline's thread, which
    // runs doSyncingOperation and then each job it found, one at a time.
    void syncing() override;
    // The retry belongs to the session it was asked for in (`session`): a sign-out ends it.
    void doSyncingOperation(SignInSession::Generation session = SignInSession::kNone);
    // One job of the retry, on the pipeline's thread, under the job's own owner; kNone is the
    // session running now.
    static void retryUnuploadedJob(const QString& uuid,
                                   SignInSession::Generation session = SignInSession::kNone);
    // The rows of the last retry.
    std::vector<FileDetail> fetchedRecordsArray() const;

    // Poll timer interval; tests shorten it instead of waiting for the real 3.0 s.
    static void setPollIntervalForTesting(int milliseconds);
    static int pollInterval();
    // How many polls of this controller have ended: a test waits for a poll that saw a file.
    int pollsEnded() const { return pollsEnded_.load(); }

    // "no" while a lab user is signed in (set by the inactivity sign-out).
    Guarded<QString> checkLogoutScreen;

    // --- Window and session operations the poll asks for. They act on the interface objects
    // of the controller made at start-up; a spare controller has none, so they change nothing
    // on screen. Declared virtual so that the windows built later plug in here.
    QWidget* wizardWindow() const { return wizardWindow_; }
    void setWizardWindow(QWidget* window) { wizardWindow_ = window; }

    virtual void bringWindowForward();
    virtual bool isWizardWindowVisible();
    virtual void closeWizardWindow();
    virtual void relaunchAfterDelay(double seconds);
    virtual void displaySessionViews();
    virtual void displayLabUserViewStartOPeration();
    virtual void showGuestPrinting();
    virtual void hideGuestPrinting();
    virtual void showProgressBar();
    virtual void displayWebView();
    virtual void emptyUserNameAndPassword();
    virtual void showCompleteAlertInDelegate();
    virtual void showPrintAlert();
    // The guest print page takes the job handed to it (the poll's), or waits for one.
    virtual void guestPrint();
    virtual void guestPrint(const QString& uuid, const QString& path);
    virtual void updateNormalIcon();

private:
    void runSessionSchoolViews();
    // The poll's look at the folder: registers, takes and queues the jobs it finds, and
    // answers their tickets without waiting for them.
    std::vector<PipelineExecutor::TicketPtr> pollSpoolFolder();

    // The wizard window of the controller made at start-up; spare controllers have none.
    QPointer<QWidget> wizardWindow_;

    std::unique_ptr<RunLoopThread> pollThread_;
    Guarded<std::shared_ptr<PipelineExecutor::Ticket>> syncTicket_;
    std::atomic<bool> pollRunning_{false};
    // When the previous poll began: a job that arrived while a long pipeline run kept the
    // poll away is still taken although it is older than the age window.
    std::optional<QDateTime> previousPollStart_;
    SpoolListingLog spoolListingLog_;
    SpoolSettling spoolSettling_;
    SpoolFirstSight spoolFirstSight_;
    SpoolWriters spoolWriters_;
    std::atomic<int> pollsEnded_{0};
    Guarded<std::vector<FileDetail>> fetchedRecordsArray_;

public:
    // --- Login window: the view-command dispatcher and the operations of the login page's
    // controls (client/session/ViewNavigationViewCommands.cpp, ViewNavigationLoginForm.cpp,
    // ViewNavigationLoginLayouts.cpp, ViewNavigationWebLayouts.cpp,
    // ViewNavigationGuestAndTimer.cpp). The operations act on the controls of the wizard window
    // this controller holds, always on the main thread (handed there from any other thread);
    // on a controller without a window they change nothing on screen.

    // Makes the wizard window with its login page, holds it, and fills the calls the
    // authorisation makes into the login window (AuthHandOffs). Main thread.
    WizardWindow* makeWizardWindow();

    // The words of the command table in the order they are tested (words tested again appear
    // again).
    static QStringList viewCommandWords();

    // Sign-in form.
    void clearErrorMsg();
    // Empties the form and its error line: what one person typed or was told there is not for
    // whoever comes to the computer next.
    void clearLoginPageForNextStudent();
    void hideWebView();
    void showErrorMsgForEmptyField();
    void getUserName();
    void rememberState();
    void fillUserNameAndPasswordField();
    void hideLoginProcess();
    void showUserNameAndPasswordField();
    void enterUserName();
    void emptyUserName();
    void setUserNameAndPasswordLabel();
    void hideGuest();
    void labLogToUser();
    // The login window, when it shows, says what went wrong with a sign-in at the service.
    void showSignInProblem(const QString& text);
    void hideProgressbarAtLogin();

    // User-name and password layouts and the account buttons.
    void showInternalLogin();
    void setADLogin();
    void displayViewForADLogin();
    void hibeShibLoginView();
    void showFederatedLogin();
    void showNonFederatedLogin();
    void federateSchool();
    void nonFederateSchool();
    void displayFederatedView();
    void hideFederatedView();
    void buttonAllignmentForStudent();
    void buttonAllignmentForLab();
    void nonSessionInGuest();
    void hideShibLogin();
    void shibHidden();
    void hideBackButton();
    void hideBakButton();
    void showBakButton();
    void prefEnable();
    void enableGuest();
    void labSessionAvail();

    // Web sign-on layouts.
    void showSessionLogin();
    void showSession();
    void displayShibViews();
    void showShibViews();
    void loadShibUrl();
    void loadWebUrl();
    void displayWebViewContent();
    void goToNonShib();
    void nonShibAllignment();
    void shibHideBack();
    void shibHideGuest();
    void shibHideNoAccount();
    void showLabUserLogin();
    void labUserButtonAllignment();
    void sessionViewInGuest();
    // As a direct call: the first pass only (the command runs the second pass later in the
    // table).
    void shibLoginButtonAllignment();
    void shibAllignment();
    void hideAccountSession();
    void showBackButton();
    void hideBackButtonStudent();
    void showExitButton();
    void enableBackButton();

    // Guest print progress, lab hold countdown, window.
    void displayGuestPrintViews();
    void hideGuestPrintViews();
    void setUploadPercent();
    void setCompleteStatus();
    void setFailedStatus();
    void enableGuestPrint();
    void displayTimerLabel();
    void setTimerValue();
    void hideTimerCancel();
    void hideTimer();
    void invalidateWindowTimer();
    void fireWindowTimer();
    void closeWindow();
    // One tick of the lab print hold's countdown.
    virtual void updateWindowTimer();

    // Sign-in failure of a directory user on a lab computer.
    void enableTheViewLoginFailed();
    // Page move from the school list to the session time-out page.
    virtual void schoolListViewToSliderView();

    // Branches that only the dispatcher runs: the second pass of "shibLoginButtonAllignment",
    // and "showUserNameAndPasswordField" as a command (which also shows backBut).
    void shibLoginButtonAllignmentSecondPass();
    void showUserNameAndPasswordFieldCommand();

    // --- Web single sign-on (client/session/ViewNavigationWebSignOn.cpp), main thread. The
    // controller is the web view's load delegate: every finished load of the sign-on page
    // comes to webView.

    // A load of the web view ended (`finished` false when it failed): address bar, the
    // signed-in user read from the page, the exit button, the reload and restart timers.
    void webView(bool finished);
    // Signs in with the e-mail and session the page gave, then loads the sign-on page again.
    void shibLoginFlow();
    // The reload 60 s after the page's first load (postponed while the user types into it).
    void reloadAfterInterval();
    // The restart 600 s after the first load, while the window shows.
    void clearCookieAfterInterval();
    // True from the start of a web sign-in until its authorisation (and the jobs it took) ended.
    bool webSignInRunning() const { return webSignInRunning_; }
    // The school's sign-on ended without a session: a line above the page says so and what to
    // do, until the next web sign-in or web layout.
    void showWebSignOnIncomplete();

    QPointer<QTimer> cookieClearTimer;
    // Finished loads counted towards showing the exit button.
    int feebackcount = 0;

private:
    void attachWebSignOnView();
    void armWebSignOnTimers();
    void startWebSignIn(const QString& user, const QString& session);
    void loadSignOnPage(const QString& address);
    // The session value read from the end page; kept in memory only, until the sign-in takes it.
    QString webSession_;
    bool webSignInRunning_ = false;
    // Set once a relaunch has started the new copy.
    bool relaunchStarted_ = false;

    void loadSignOnAddress(bool spinner, int clearCache);
    // Runs `work` on the main thread over the controls of the wizard window held then.
    void onLoginWindow(const std::function<void(LoginOutlets&)>& work);
    // --- end of login window
public:
    // --- Paper-size gates and print start (ViewNavigationPrintStart.cpp). They work on the
    // job in flight (CurrentJob, JobSettings) on the calling thread (the poll thread or a
    // background thread); the authorisation they start runs the rest of the pipeline before
    // they return.

    // PDF-queue job: refuses paper sizes the service or the school does not accept, else
    // starts the print.
    void checkingPdfPapersize();
    // PostScript-queue job: refuses paper sizes the service does not accept, else starts the
    // print.
    void checkingR450Papersize();
    // Refusal of a PDF-queue job: its rows and spool files are removed and the user is told
    // with an alert carrying `message`.
    void clearPSFiles(const QString& message);
    // Stamps the job with the school and computer type, and authorises it with the stored
    // credentials of the signed-in user.
    void startPrintProcess();

    // --- end of paper-size gates and print start
public:
    // --- Start-up, notifications and launch (ViewNavigationStartup.cpp,
    // ViewNavigationShellHandlers.cpp, ViewNavigationLaunch.cpp).
    // They run on the controller made at start-up, on the main thread, except the notification
    // handlers, which run on the posting thread.

    // Start-up once the controller and its interface objects exist: accessibility texts, the
    // 30 observers, the session-switch watch, the console check, then normalFlow.
    void awakeFromNib();
    // Registers the 30 observers on the default notification centre (once per controller).
    void addObserverForNotification();
    // The observed names in registration order.
    static const QStringList& observedNotificationNames();
    // Sets the accessibility texts on the login-window controls the controller holds.
    void setAccessibilityTexts();
    // The session-switch notifications: kSessionDidResignActive quits the client.
    static const QString kSessionDidBecomeActive;
    static const QString kSessionDidResignActive;
    void switchHandler(const QString& notificationName);
    // Restores a lost preference plist from "Quor.bin", then builds the first screen.
    void normalFlow();
    // The first page of the wizard window, once per start (ViewNavigationFirstScreen.cpp): the
    // computer-type choice on a computer never set up, the directory sign-in on the first start
    // of a directory-bound lab computer, else the login page laid out for the stored school and
    // computer type. Also prepares the page-change animation.
    virtual void initialNormalFlow();
    // The page-change animation the first screen attaches to the wizard window's page host.
    PageTransition transition;
    // Refreshes "Quor.bin" from the plist.
    void applicationWillTerminate();
    // True (after refreshing "Quor.bin") only when the wizard window's close button closed it.
    bool applicationShouldTerminateAfterLastWindowClosed();
    // The launch: may end the process (status 0) when another client is running.
    void applicationDidFinishLaunching();
    // The wizard window's close button: closing it this way ends the client, except while it
    // shows "Change Preferences", which it only closes.
    void closeThisWindow();
    // Closes "Change Preferences" without a change (its close button, Escape): the client runs
    // on in its status item.
    void closePreferences();
    bool preferencesOpen() const { return preferencesOpen_; }
    // The status item's click: flips its highlight and opens or closes the panel.
    void togglePanel() override;

    // The status item (none until a school and computer type are stored or "showMenuIcon").
    MenubarController* menubarController() const { return menubarController_.get(); }
    void setMenubarController(std::unique_ptr<MenubarController> controller);
    // Makes the status item and keeps it (main thread); throws what making it threw.
    void makeMenubarController();

    // The one-running-client rule and the login session of this controller.
    SingleInstance& singleInstance();
    ConsoleSession& consoleSession();

    // Ends the application: asked for by the console check and a session switch. The event
    // loop ends at its next turn (or at once when it starts), so applicationWillTerminate runs.
    void terminate() override;
    // The same quit asked for by a signal (the session's log-out or shutdown): nobody may be
    // there to answer a question, and the session ends the process soon after, so the quit asks
    // nothing and no store call waits long; what cannot be recorded is left to the next start.
    void terminateOnSignal();
    bool terminationRequested() const { return terminationRequested_.load(); }
    // Ends the process at once with the status (the launch's exits).
    virtual void exitProcess(int status);
    // Ends the event loop at its next turn (or at once when it starts), so
    // applicationWillTerminate runs.
    virtual void quitApplication();

    // The 30 notification handlers, in registration order.
    void selctionScreenToSchoolSelection(const QString& name, const QVariantMap& userInfo);
    void schoolSelectionToUserSelection(const QString& name, const QVariantMap& userInfo);
    void schoolSelectionToSliderScreen(const QString& name, const QVariantMap& userInfo);
    void schoolSelectionToLoginScreen(const QString& name, const QVariantMap& userInfo);
    void sliderToPrompt(const QString& name, const QVariantMap& userInfo);
    void promptToSlider(const QString& name, const QVariantMap& userInfo);
    void promptToGuestEnable(const QString& name, const QVariantMap& userInfo);
    void guestEnableToPrompt(const QString& name, const QVariantMap& userInfo);
    void guestEnableToLogin(const QString& name, const QVariantMap& userInfo);
    void firstToSecond(const QString& name, const QVariantMap& userInfo);
    void secondToFirst(const QString& name, const QVariantMap& userInfo);
    void secondToThird(const QString& name, const QVariantMap& userInfo);
    void thirdToSecond(const QString& name, const QVariantMap& userInfo);
    void nextToThird(const QString& name, const QVariantMap& userInfo);
    void guestToLogin(const QString& name, const QVariantMap& userInfo);
    void guestToSuccessScreen(const QString& name, const QVariantMap& userInfo);
    void guestPrintToNext(const QString& name, const QVariantMap& userInfo);
    void enableRequireViews(const QString& name, const QVariantMap& userInfo);
    void labLogToUser(const QString& name, const QVariantMap& userInfo);
    void alertShow(const QString& name, const QVariantMap& userInfo);
    void loginToIntro(const QString& name, const QVariantMap& userInfo);
    void showSignin(const QString& name, const QVariantMap& userInfo);
    void showMenuIcon(const QString& name, const QVariantMap& userInfo);
    void updateIcons(const QString& name, const QVariantMap& userInfo);
    void loginasLabUser(const QString& name, const QVariantMap& userInfo);
    void clearSessVal(const QString& name, const QVariantMap& userInfo);
    void labSessionToPrompt(const QString& name, const QVariantMap& userInfo);
    void labSessionToSlider(const QString& name, const QVariantMap& userInfo);
    void forceSignout(const QString& name, const QVariantMap& userInfo);
    void updateMenuIcon(const QString& name, const QVariantMap& userInfo);
    // The modal alert with the message and a single acknowledgement button, on the main thread.
    void showAcknowledgementAlert(const QString& message);

    // --- Work of the wizard window, the login window, the panel and the inactivity sign-out,
    // virtual so tests can stand in for them.

    // Replaces the page on screen, `fromPage`, by the page its link names, fading over
    // `duration` seconds (ViewNavigationWizard.cpp). A move waits for a fade still running; a
    // move whose "from" page is not on screen then is logged and changes nothing. Returns once
    // the move has started (or was queued) on the main thread.
    virtual void movePage(const QString& fromPage, const QString& link, double duration);
    // The help button: a new help tooltip under it, replacing the one kept before.
    void showHelpToolTip();
    // The help tooltip's controller, or null before the help button was pressed.
    TooltipView* optionPopover() const { return optionPopover_.get(); }
    // The third introduction page's video button: the service's "/newuser" page in the browser.
    void showVideo();
    // Connects the wizard window's buttons that act on the controller (main thread).
    void connectWizardActions(WizardWindow* window);
    void connectGuestPrintActions(WizardWindow* window);
    // The wizard's guest print page; null without the window.
    GuestView* guestPrintPage() const;
    // The guest print page's cancel-print button: asks, then cancels the job and signs out.
    void cancelThisPrints();
    // Takes a guest's release code off the screen (its time ran out, or the next print came):
    // the guest session ends and the login page is back for the next person. Main thread.
    void leaveGuestReleaseCode();
    // The view-command dispatcher (client/session/ViewNavigationViewCommands.cpp): runs every
    // branch of the command table whose word equals `word`, in table order, on the main thread,
    // and returns when they have taken effect.
    virtual void runViewCommand(const QString& word);
    // Signs the panel out: the stored sign-in keys and the panel's ready-to-print list.
    virtual void signinPanel();
    // Stops the 15 s checks and arms the inactivity sign-out (ViewNavigationSessionTimeout.cpp).
    virtual void resetTimer();
    // The sign-out request: asks first when a print job would be cancelled
    // (ViewNavigationSignOut.cpp).
    void doSignOut() override;
    // Sets the panel's hasActivePanel (opens or closes it).
    virtual void setHasActivePanel(bool active);

    // --- Lab print hold, inactivity time-out and sign-out (client/session/
    // ViewNavigationLabHold.cpp, ViewNavigationSessionTimeout.cpp, ViewNavigationSignOut.cpp).
    // All on the main thread (handed there from any other); every timer is a ClockTimer.

    // The hold's cancel button: every held job no sign-in has taken is deleted.
    void cancelTimer();
    // The spool poll's hand-over on a lab computer while nobody is signed in: the waiting jobs
    // not yet held join the hold, which starts or counts down again from "LabTimeout". Without
    // a hold ("LabTimeout" 0) they are cancelled at once. Any thread.
    void holdWaitingJobs(const QStringList& waitingPaths);
    // The web sign-on layout of the login page after a guest print.
    void backToShibLogin();
    // The armed delay ended with `token`: the 15 s checks start unless a job is live.
    void clearSessionValue(int token);
    // The 15 s check: opens the warning with its 60 s countdown once the time-out is due.
    void notifyUsers();
    void startTimerCountLab();
    void updateWindowTimerLab();
    // The warning "Stay Signed In" / "Log Out" and what its answer does.
    void showTimeoutAlert();
    // The countdown ran out: the forced sign-out unless "Stay Signed In" came.
    void checkResponseValue();
    // The sign-out itself, and the focus set-up of the login page it leaves behind.
    void signoutOperation();
    void addAccessibiltyLogout();
    // 1: the next doSignOut signs out without asking (the guest print's cancel).
    std::atomic<int> guestPrintSignout{0};
    // Seconds left of the warning's countdown, and the warning's text while it is open.
    int timerWindowCountDown() const { return timerWindowCountDown_; }
    QString timeoutAlertText() const;

    // --- Quit, the preferences wizard from the panel, help links and window handling
    // (ViewNavigationQuit.cpp).

    // The quit sequence of every termination request: false when the user chose to keep the
    // client running after the store could not be saved.
    bool applicationShouldTerminate();
    // What the quit gives up once it goes ahead (status item, a lab computer's stored sign-in).
    bool finishTermination(ScopedTrace& trace);
    // "Quit" of the preferences popover.
    void clickButton() override;
    // "Change Preferences" of the preferences popover.
    void openWindow() override;
    // The end of a quit the user agreed to: queued work is dropped at once; a job still
    // running is finished first, with a window saying so, and the application ends when it is
    // done. The running client's window comes back when a later start is turned away.
    void quitWhenWorkEnds();
    // A later start of the client was turned away: show this one (the quit's notice while it
    // quits, else the panel or the window).
    void showRunningClient();
    void callQuorNow();
    void windowWillClose();
    // Rebuilds the panel's job list from the store.
    void refreshMenuPanel();

    // --- The menu-bar panel (ViewNavigationPanel.cpp), main thread.

    // The one panel, made on first use; its open state is mirrored into the item's highlight.
    PanelController* panelController();
    // The status item's view, or null when there is no status item.
    StatusItemView* statusItemViewForPanelController(PanelController* controller) override;
    // Lets the authorisation reach the panel's operations (AuthHandOffs).
    static void installPanelHandOffs();

private:
    std::unique_ptr<PanelController> panelController_;
    std::unique_ptr<TooltipView> optionPopover_;
    std::unique_ptr<MenubarController> menubarController_;
    std::unique_ptr<SingleInstance> singleInstance_;
    // Made by the first screen for a possible directory sign-in.
    std::unique_ptr<LoginController> loginController_;
    // Shows the page of that name in the wizard window's page host (main thread); the window
    // keeps its page when it has none of that name.
    void showFirstPage(const QString& pageName, bool layerBackedHost);
    // Sets `transition` to a 0.5 s push with fade and attaches it to the page host.
    void preparePageTransition();
    std::unique_ptr<ConsoleSession> consoleSession_;
    std::vector<NotificationObserver> observers_;
    std::atomic<bool> terminationRequested_{false};
    // "Change Preferences" shows in the wizard window.
    bool preferencesOpen_ = false;
    // While a quit waits for the running job: the window that says so, and then what
    // happened to each document.
    struct QuitState {
        QString uuid;     // the running job's, empty for other work
        QString document; // its name when known
        QStringList kept; // the jobs dropped from the queue, for the next start
    };
    Guarded<QuitState> quit_;
    QPointer<QuitWindow> quitNotice_;
    bool quitRead_ = false;
    bool quitNowChosen_ = false;
    bool quitOutcomeRunning_ = false;
    QElapsedTimer quitLastRead_;
    void showQuitNotice();
    // Main thread: follows the running job in the quit's window.
    void followQuitJob();
    // "Quit now": the outcome at once; the client ends when the window is closed.
    void quitNow();
    // The window closed at the end: the client ends, leaving a job still running to the next
    // start.
    void endQuit();
    std::atomic<bool> quitAskedBySignal_{false};
    // The job the launch found in hand, run on the pipeline's thread.
    Guarded<std::shared_ptr<PipelineExecutor::Ticket>> launchJobTicket_;
    // Waits, serving the main thread's events, until that job has run.
    void waitForLaunchJob();
    // --- end of start-up, notifications and launch

    // Lab print hold, inactivity time-out and sign-out.
    void armSessionTimeout(bool directoryChecked);
    void reloadSignOnPage();
    void forgetSessionNotifyTimer();
    void signedOutByTimeout(bool notify);
    bool printJobPending();
    // The question a sign-out asks before it cancels the session's jobs (`live`, as
    // DatabaseController::getLiveProcessingDetails answers them), naming them.
    static QString cancelPrintQuestion(const std::vector<FileDetail>& live);
    // Cancels the documents the question named (`named`, as it read them) and ends the
    // session; false, with nothing cancelled and the session kept, when the job store did not
    // take the cancel (another process held it).
    bool cancelPendingPrint(const std::vector<FileDetail>& named);
    // What became of each document of a sign-out's cancel: canceled, sent before the answer,
    // printed after the question (not canceled).
    void tellSignOutCancel(const QStringList& canceled, const QStringList& kept,
                           std::size_t sentMeanwhile);
    // The cancel of the session's jobs did not happen: the student hears so.
    void tellCancelRefused(bool stillSignedIn);
    // The end of a hold by its countdown or its cancel button.
    void endLabHold();
    // Deletes each of `paths` that no sign-in has taken; returns their documents' names.
    static QStringList cancelHeldJobs(const QStringList& paths);
    void notifyHeldJobsCanceled(const QStringList& documents);
    int timerWindowCountDown_ = 0;
    QPointer<ClockTimer> windowTimerCount_;
    int hideAlertForSessionTimeout_ = 0;
    int sessionLogout_ = -1;
    int buttonSignOut_ = -1;
    std::shared_ptr<AlertHandle> timeoutAlert_;
    std::shared_ptr<AlertHandle> labLogoutAlert_;
};
