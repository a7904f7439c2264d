/*
 * Sets the controller up at launch and handles its shutdown: it registers handlers for named
 * notifications from a table, applies accessibility texts to login controls, and watches the
 * console session. awakeFromNib drives the start: texts, observers and panel hand-offs first, then
 * either normalFlow, which restores the stored model and starts, or terminate when the session is
 * not on the console. terminate asks applicationShouldTerminate on the main thread and then quits
 * once work has ended. SingleInstance and ConsoleSession are built on first use and kept for the
 * controller's lifetime.
 */
#include "client/app/ViewNavigation.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/ConsoleSession.h"
#include "platform/appkit/SingleInstance.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

using Handler = void (ViewNavigation::*)(const QString&, const QVariantMap&);

// Pairs a notification name with the member function that handles it. The table order is both the
// registration order and the order of observedNotificationNames.
struct Observed {
    const char* name;
    Handler handler;
};

// The client's named notifications and their handlers, in the order they are registered.
const Observed kObserved[] = {
    {"userToSchoolSelection", &ViewNavigation::selctionScreenToSchoolSelection},
    {"schoolToUserSelection", &ViewNavigation::schoolSelectionToUserSelection},
    {"schoolListToSlider", &ViewNavigation::schoolSelectionToSliderScreen},
    {"schoolListToLogin", &ViewNavigation::schoolSelectionToLoginScreen},
    {"sliderViewToPromtView", &ViewNavigation::sliderToPrompt},
    {"promptToSliderScreen", &ViewNavigation::promptToSlider},
    {"promptToGuestEnableScreen", &ViewNavigation::promptToGuestEnable},
    {"guestEnableToPrompScreen", &ViewNavigation::guestEnableToPrompt},
    {"guestEnableToLoginScreen", &ViewNavigation::guestEnableToLogin},
    {"firstIntroToSecondScreen", &ViewNavigation::firstToSecond},
    {"secondIntroToFirstScreen", &ViewNavigation::secondToFirst},
    {"secondIntroToThirdScreen", &ViewNavigation::secondToThird},
    {"thirdToSecondScreen", &ViewNavigation::thirdToSecond},
    {"nextToThirdScreen", &ViewNavigation::nextToThird},
    {"guestPrintingViewToLoginView", &ViewNavigation::guestToLogin},
    {"guestPrintToSuccessScreen", &ViewNavigation::guestToSuccessScreen},
    {"guestPrintToNextScreen", &ViewNavigation::guestPrintToNext},
    {"enableViews", &ViewNavigation::enableRequireViews},
    {"labLoginToUserSelection", &ViewNavigation::labLogToUser},
    {"alertView", &ViewNavigation::alertShow},
    {"loginToFirstIntro", &ViewNavigation::loginToIntro},
    {"showSigninPanel", &ViewNavigation::showSignin},
    {"showMenuIcon", &ViewNavigation::showMenuIcon},
    {"updateIcons", &ViewNavigation::updateIcons},
    {"loginasLabUser", &ViewNavigation::loginasLabUser},
    {"clearSessValue", &ViewNavigation::clearSessVal},
    {"labPrintSliderToPrompt", &ViewNavigation::labSessionToPrompt},
    {"labPrintTimerToSliderScreen", &ViewNavigation::labSessionToSlider},
    {"forceSignout", &ViewNavigation::forceSignout},
    {"updateMenuIcon", &ViewNavigation::updateMenuIcon},
};

// What a control of the login window tells assistive technology. Controls are found among the
// controller's interface objects by their outlet name.
struct AccessibilityText {
    // Looked up by object name with findChild under the wizard window. Entries whose control is
    // missing are skipped.
    const char* outlet;
    const char* roleDescription; // null: none
    const char* label;           // null: none
    // Written as the accessibilityElement property of every control that is found.
    // guestRegistration is the only entry set to false.
    bool madeAccessible;
    // Only greenLockIcon sets this, and its accessibilityRole property becomes an empty string.
    bool emptyRole;
};

const AccessibilityText kAccessibilityTexts[] = {
    {"username", nullptr, nullptr, true, false},
    {"password", nullptr, nullptr, true, false},
    {"SignBut", "Select this button to login", nullptr, true, false},
    {"forgotPassword", "Select this option to reset your password", nullptr, true, false},
    {"guestRegistration", "If you don't have the account use this option for registration", nullptr,
     false, false},
    {"noAccountSession", "If you don't have the account use this option for registration", nullptr,
     true, false},
    // Read by its own title, "Back"; where it goes is its description.
    {"backBut", "This button will navigate to user selection page", nullptr, true, false},
    {"helpButton", "Select this option for help", nullptr, true, false},
    {"ChooseType", "Select this option to change the user", nullptr, true, false},
    {"refreshButton", "Click this button to refresh the web page", nullptr, true, false},
    {"greenLockIcon", nullptr, nullptr, true, true},
    {"guestPrinting",
     "User has no account button, In case don't have account use this option to print and get "
     "Quor code",
     nullptr, true, false},
    {"nonShibbolethLogin", "Non shibboleth user can select this button", nullptr, true, false},
    {"shibLogin", "Shibboleth user can select this button", nullptr, true, false},
};

} // namespace

// Shared by the console-session connections and switchHandler's comparison, so both sides use the
// same strings.
const QString ViewNavigation::kSessionDidBecomeActive = QStringLiteral("sessionDidBecomeActive");
const QString ViewNavigation::kSessionDidResignActive = QStringLiteral("sessionDidResignActive");

const QStringList& ViewNavigation::observedNotificationNames() {
    // Built once, on the first call, from kObserved, so the names match the registered handlers
    // one for one.
    static const QStringList names = [] {
        QStringList list;
        for (const Observed& observed : kObserved) {
            list.append(QLatin1String(observed.name));
        }
        return list;
    }();
    return names;
}

SingleInstance& ViewNavigation::singleInstance() {
    // The turned-away connection is made only when the object is created, so repeated calls never
    // add a second lambda.
    if (!singleInstance_) {
        singleInstance_ = std::make_unique<SingleInstance>();
        // A start turned away shows nothing itself: this client comes forward instead.
        connect(singleInstance_.get(), &SingleInstance::secondStartTurnedAway, this,
                [this](qint64 processId) {
                    Logger::log(QStringLiteral("ViewNavigation:: a later start (process %1) was "
                                               "turned away; this client comes forward")
                                    .arg(processId));
                    showRunningClient();
                });
    }
    return *singleInstance_;
}

ConsoleSession& ViewNavigation::consoleSession() {
    // Created on first use. awakeFromNib reaches it only through here.
    if (!consoleSession_) {
        consoleSession_ = std::make_unique<ConsoleSession>();
    }
    return *consoleSession_;
}

void ViewNavigation::awakeFromNib() {
    ScopedTrace trace("ViewNavigation", "awakeFromNib");
    // Texts, observers and panel hand-offs are set before the console check, so they are in place
    // even when the client then terminates.
    setAccessibilityTexts();
    addObserverForNotification();
    installPanelHandOffs();

    ConsoleSession& session = consoleSession();
    // A later call (the poll may start up again) keeps the one watch it already has.
    static_cast<void>(disconnect(&session, nullptr, this, nullptr));
    connect(&session, &ConsoleSession::sessionDidBecomeActive, this,
            [this] { switchHandler(kSessionDidBecomeActive); });
    connect(&session, &ConsoleSession::sessionDidResignActive, this,
            [this] { switchHandler(kSessionDidResignActive); });

    // currentSession may be empty. In that case the log line shows an empty session id.
    const std::optional<ConsoleSession::Session> current = session.currentSession();
    if (ConsoleSession::isOnConsole(current)) {
        // The session is watched only on the console, and the connections above already exist when
        // watching starts.
        session.startWatching();
        normalFlow();
    } else {
        trace.log(QStringLiteral("the login session %1 is not on the console")
                      .arg(current ? current->id : QString()));
        // Ending here can still be declined by applicationShouldTerminate.
        terminate();
    }
}

void ViewNavigation::addObserverForNotification() {
    ScopedTrace trace("ViewNavigation", "addObserverForNotification");
    // A second call returns at once, so each notification keeps a single registration.
    if (!observers_.empty()) {
        return;
    }
    observers_.reserve(std::size(kObserved));
    for (const Observed& observed : kObserved) {
        const Handler handler = observed.handler;
        // Each observer captures the member pointer and calls it on this controller with the
        // notification's name and info.
        observers_.emplace_back(QLatin1String(observed.name),
                                [this, handler](const QString& name, const QVariantMap& info) {
                                    (this->*handler)(name, info);
                                });
    }
}

void ViewNavigation::setAccessibilityTexts() {
    // Nothing is set when there is no wizard window yet.
    QWidget* root = wizardWindow();
    if (root == nullptr) {
        return;
    }
    for (const AccessibilityText& text : kAccessibilityTexts) {
        QWidget* control = root->findChild<QWidget*>(QLatin1String(text.outlet));
        if (control == nullptr) {
            continue;
        }
        if (text.roleDescription != nullptr) {
            control->setAccessibleDescription(QString::fromUtf8(text.roleDescription));
        }
        if (text.label != nullptr) {
            control->setAccessibleName(QString::fromUtf8(text.label));
        }
        if (text.emptyRole) {
            control->setProperty("accessibilityRole", QString());
        }
        control->setProperty("accessibilityElement", text.madeAccessible);
    }
}

void ViewNavigation::switchHandler(const QString& notificationName) {
    ScopedTrace trace("ViewNavigation", "switchHandler");
    // Only resign-active ends the client. Become-active leaves just the trace.
    if (notificationName == kSessionDidResignActive) {
        Logger::log(QStringLiteral("RVX - Application shutdown!!! User account switching found."));
        terminate();
    }
}

void ViewNavigation::normalFlow() {
    ScopedTrace trace("ViewNavigation", "normalFlow");
    GeneralModel model;
    // The stored model is restored before initialNormalFlow runs, so the flow starts from the
    // saved data.
    model.restorePlistFromArchive();
    initialNormalFlow();
}

void ViewNavigation::applicationWillTerminate() {
    ScopedTrace trace("ViewNavigation", "applicationWillTerminate");
    GeneralModel model;
    // The old file is deleted before the current data is written, so the file on disk holds only
    // this last save.
    model.removeStorePlistFileFromLocalDisk();
    model.storePlistDataToLocalDisk();
}

bool ViewNavigation::applicationShouldTerminateAfterLastWindowClosed() {
    Logger::log(
        QStringLiteral("ViewNavigation:: applicationShouldTerminateAfterLastWindowClosed: starts"));
    // Quits only after closeThisWindow has set the flag to 1. The flag is reset, so a later
    // last-window close keeps the client running unless the button is used again.
    if (SessionFlags::shared().windowClosedByButton.load() != 1) {
        return false;
    }
    SessionFlags::shared().windowClosedByButton = 0;
    GeneralModel model;
    model.removeStorePlistFileFromLocalDisk();
    model.storePlistDataToLocalDisk();
    return true;
}

void ViewNavigation::closeThisWindow() {
    ScopedTrace trace("ViewNavigation", "closeThisWindow");
    // With preferences open, the button closes only preferences and leaves the flag alone.
    if (preferencesOpen_) {
        closePreferences();
        return;
    }
    SessionFlags::shared().windowClosedByButton = 1;
    closeWizardWindow();
}

void ViewNavigation::terminate() {
    bool agreed = true;
    // agreed starts true and takes applicationShouldTerminate's answer from the main thread. An
    // answer of false keeps the client running.
    MainThread::run([this, &agreed] { agreed = applicationShouldTerminate(); });
    if (!agreed) {
        Logger::log(QStringLiteral("ViewNavigation:: terminate: the user kept the client running"));
        return;
    }
    Logger::log(QStringLiteral("ViewNavigation:: terminate: the application ends"));
    // The flag is set before quitWhenWorkEnds, so it is in place when the deferred quit happens.
    terminationRequested_ = true;
    quitWhenWorkEnds();
}

void ViewNavigation::exitProcess(int status) {
    Logger::log(QStringLiteral("ViewNavigation:: exit(%1)").arg(status));
    // Nothing is written out after this: the user defaults go to disk first.
    UserDefaults::synchronize();
    // std::_Exit neither flushes stdio buffers nor runs exit handlers, so both streams are flushed
    // by hand.
    std::fflush(stdout);
    std::fflush(stderr);
    // At once, as the launch asks: nothing of this process runs on.
    std::_Exit(status);
}
