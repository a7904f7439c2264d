/*
 * Ends a sign-in through a hand-off that install registers with AuthHandOffs, so install has to
 * run before the first sign-in that should reach it. loggedShowStatusbar greets the user, sends an
 * analytics event and clears two session flags. After that it either closes the window, or fills
 * the plist's school and computer type from the local database when the reply lacked them and
 * chooses between the first introduction page and closing.
 */
#include "client/session/SignInCompletion.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/authorisation/AuthHandOffs.h"
#include "client/pipeline/authorisation/LoginUtil.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

void SignInCompletion::install() {
    AuthHandOffs::shared().loggedShowStatusbar.set(
        [](LoginUtil& util, const QString& userId) { loggedShowStatusbar(util, userId); });
}

void SignInCompletion::loggedShowStatusbar(LoginUtil& util, const QString& userId) {
    ScopedTrace trace("LoginUtil", "loggedShowStatusbar");
    trace.log(QStringLiteral("Inputs -> userId:%1").arg(userId));
    // 1. A spare controller for the notification and the analytics event.
    auto navigation = std::make_shared<ViewNavigation>();
    SharedInstances::shared().sharedViewNavigation.set(navigation);

    // 2. Greeting, except for a directory user.
    GeneralModel model;
    // A missing LabUserType reads as an empty string, which is not AD, so the greeting is shown.
    if (model.plistValue(QStringLiteral("LabUserType")).toString() != QLatin1String("AD")) {
        navigation->showNotification(QStringLiteral("Notification"),
                                     QStringLiteral("You are now logged into Quor."));
    } else {
        Logger::log(QStringLiteral("LoginUtil:: loggedShowStatusbar: AD user is selected"));
    }

    // 3. Analytics event.
    // The name this sign-in signed in with (its reply's own), not whatever the shared login
    // modal holds by now.
    const std::shared_ptr<LoginModal> modal = SharedInstances::shared().sharedLoginModal.get();
    util.loginreport =
        QStringLiteral("Login success for %1")
            .arg(!util.userSessionValue.isEmpty() ? util.userSessionValue
                                                  : (modal ? modal->getUserName() : QString()));
    navigation->sendReportToGoogle(QStringLiteral("Login"), util.loginreport,
                                   QStringLiteral("Login screen"));

    // 4.
    SessionFlags& flags = SessionFlags::shared();
    flags.statusLogin.set(QString());
    flags.changeSchool.set(QString());

    // 5. / 6.
    if (util.statusLogin != QLatin1String("yes")) {
        ViewCommand::post(QStringLiteral("closeWindow"));
        return;
    }
    // Filled in only when either value is missing; the first row that getUserDefaultSettings
    // returns is taken as the newest.
    if (util.pcTypeSession.isNull() || util.schoolCodeSession.isNull()) {
        util.fetchedDetailArray = DatabaseController().getUserDefaultSettings(userId);
        if (!util.fetchedDetailArray.empty()) {
            const UserDetail& newest = util.fetchedDetailArray.front();
            util.quorPrefPlist = model.getPlistfilepath();
            // Read, set and written back as one step with the set-up screens' own.
            if (!model.updatePlistValues({{QStringLiteral("schoolCodeSession"), newest.school_code},
                                          {QStringLiteral("pcTypeSession"), newest.pc_type}})) {
                trace.log(QStringLiteral("the preference plist could not be written"));
            }
        } else {
            // With no stored row the plist is left as it is and only the stored copy is refreshed.
            model.refreshStoredPlist();
        }
    }
    util.firstLoginSess = UserDefaults::value(QStringLiteral("firstLoginSession")).toString();
    // An absent key, not an empty value, marks the first sign-in; once it is set to yes, every
    // later sign-in closes the window.
    const bool firstLoginUnset =
        !UserDefaults::value(QStringLiteral("firstLoginSession")).isValid();
    // A lab computer never sees the introduction and never sets the key, so it always closes.
    if (firstLoginUnset && util.pcTypeSession != QLatin1String("LABUSER")) {
        UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
        NotificationCenter::defaultCenter().post(QStringLiteral("loginToFirstIntro"));
    } else {
        flags.closeWindowAtNextPoll.setYes();
        ViewCommand::post(QStringLiteral("closeWindow"));
    }
}
