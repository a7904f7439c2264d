/*
 * Stores the school picked from the list in the preference plist and steers the login page by
 * posting named view commands and notifications. getPlPath chooses the plist file, and
 * storeSchoolKeys writes the selected school's fields there under the settings lock. The flow
 * methods pick commands by computer type and school type. On a lab computer the order is
 * nonADFlow, the modal confirmation, then confirmLab, which stores the keys first and only then
 * branches into labFederatedinternal or labSession, which read values back through GeneralModel.
 * The state lives in the shared SelectedSchool, BundleConfig and SessionFlags, not in the object.
 */
#include "client/session/SchoolSelectionUtil.h"

#include "client/pipeline/authorisation/LoginController.h"
#include "client/state/ClientState.h"
#include "client/state/ViewCommand.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr const char* kClass = "SchoolSelectionUtil";

void notify(const char* name) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

void command(const char* word) {
    ViewCommand::post(QString::fromLatin1(word));
}

// The per-user plist lives in the client folder; getPlPath creates that folder before copying the
// bundle's default into it.
QString perUserPlist() {
    return Folders::clientFolder() + QStringLiteral("/quorPreference.plist");
}

QVariant plistValue(const char* key) {
    return GeneralModel().plistValue(QString::fromLatin1(key));
}

// A lab computer is one whose bundle PCType is LABUSER; getPlPath tests for STUDENT in the same
// way.
bool isLabComputer() {
    return BundleConfig::shared().PCType.get() == QLatin1String("LABUSER");
}

// Used before a web sign-on URL is loaded: the cookies go and webLoginLoaded starts again from 0.
void clearWebSignOn() {
    GeneralModel().clearCookies();
    SessionFlags::shared().webLoginLoaded = 0;
}
} // namespace

QString SchoolSelectionUtil::getPlPath() {
    ScopedTrace trace(kClass, "getPlPath");
    const QString systemWide = Folders::systemPreferencePlist();
    // The system-wide file wins whenever it exists, whatever the computer type.
    if (QFileInfo::exists(systemWide)) {
        return systemWide;
    }
    const QString perUser = perUserPlist();
    // Only a student computer keeps an existing per-user file; any other type, for example
    // LABUSER, falls through and has it replaced by the default.
    if (QFileInfo::exists(perUser) &&
        BundleConfig::shared().PCType.get() == QLatin1String("STUDENT")) {
        return perUser;
    }
    const QString bundled =
        Bundle::main().pathForResource(QStringLiteral("quorPreference"), QStringLiteral("plist"));
    // The old file is removed first because QFile::copy does not overwrite an existing file; if
    // the removal fails, the empty path makes storeSchoolKeys show its permission alert.
    if (QFileInfo::exists(perUser) && !QFile::remove(perUser)) {
        trace.log(QStringLiteral("the per-user plist could not be replaced"));
        return {};
    }
    QDir().mkpath(Folders::clientFolder());
    // An empty bundled path means the bundle has no default plist, and then no copy is tried.
    if (bundled.isEmpty() || !QFile::copy(bundled, perUser)) {
        trace.log(QStringLiteral("the bundle's default plist could not be copied"));
        return {};
    }
    // An installed default is read-only; the user's copy is theirs to write.
    QFile::setPermissions(perUser, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return perUser;
}

bool SchoolSelectionUtil::storeSchoolKeys(bool directoryChoice, bool logFailure) {
    ScopedTrace trace(kClass, "storeSchoolKeys");
    // One step with every other settings update of this process: a sign-in storing the school
    // meanwhile would otherwise be written over with what this read.
    std::unique_lock<std::recursive_mutex> lock = GeneralModel::lockForUpdate();
    const QString path = getPlPath();
    const SelectedSchool& school = SelectedSchool::shared();
    // A missing or unreadable file gives an empty map, so the keys go into a fresh plist; keys
    // already in the file and not set below are kept.
    QVariantMap plist = PropertyList::readFile(path).toMap();
    plist.insert(QStringLiteral("schoolNameSession"), school.schoolDesc.get());
    plist.insert(QStringLiteral("schoolCodeSession"), school.locationCode.get());
    plist.insert(QStringLiteral("pcTypeSession"), BundleConfig::shared().PCType.get());
    plist.insert(QStringLiteral("schoolTypeSession"), school.schoolType.get());
    plist.insert(QStringLiteral("schoolDomainSession"), school.emailTextOnKeyboard.get());
    plist.insert(QStringLiteral("schoolUserLabelSession"), school.usernameLabel.get());
    plist.insert(QStringLiteral("schoolPwdLabelSession"), school.passwordLabel.get());
    // Only a directory choice touches LabUserType; otherwise the value from an earlier choice
    // stays.
    if (directoryChoice) {
        plist.insert(QStringLiteral("LabUserType"), school.adChoice.get());
    }
    // A school without a list of PDF paper sizes accepts the queue's own sizes: its key stays
    // absent, and an earlier school's list goes with that school.
    const QString allowedPaperSizes = school.quorpdfAllowedPaperSizes.get();
    // A text of whitespace alone counts as no list, e.g. " " removes the key.
    if (allowedPaperSizes.trimmed().isEmpty()) {
        plist.remove(QStringLiteral("pdfAllowedPaperSizes"));
    } else {
        plist.insert(QStringLiteral("pdfAllowedPaperSizes"), allowedPaperSizes);
    }
    const QString shibURL = school.shibURL.get();
    // A null URL leaves any earlier schoolShibUrlSession in place, while an empty but non-null one
    // overwrites it.
    if (!shibURL.isNull()) {
        plist.insert(QStringLiteral("schoolShibUrlSession"), shibURL);
    }
    // Directory users are never signed out for inactivity.
    plist.insert(QStringLiteral("TimeoutSession"), directoryChoice ? 0 : 5);
    Logger::log(QStringLiteral("Plist file path - %1").arg(path));

    GeneralModel model;
    // An empty path from getPlPath takes the same failure branch as a failed write.
    if (path.isEmpty() || !model.writeDatainPlist(path, plist)) {
        // The lock is released before the alert is raised, so the alert never runs while the
        // settings lock is held.
        lock.unlock();
        if (logFailure) {
            Logger::log(
                QStringLiteral("Failed to write data to the plist file due to permission issue"));
        }
        Alerts::post(Alert::acknowledgement(
            QStringLiteral("Access denied"),
            QStringLiteral("You need permission to make changes in the configuration file.")));
        return false;
    }
    // The stored copy is refreshed only after a write that succeeded, so readers going through
    // GeneralModel see the new school.
    model.refreshStoredPlist();
    return true;
}

void SchoolSelectionUtil::schoolTypeDecision() {
    ScopedTrace trace(kClass, "schoolTypeDecision");
    notify("schoolListToLogin");
    command("hideLoginProcess");
    const SelectedSchool& school = SelectedSchool::shared();
    const QString type = school.schoolType.get();
    // FEDERATED and INTERNAL share the credential form and differ only in the federate or
    // nonFederate command; SESSION goes to the web sign-on; any other type gets only the two posts
    // above.
    if (type == QLatin1String("FEDERATED") || type == QLatin1String("INTERNAL")) {
        command("showUserNameAndPasswordField");
        command("hibeShibLoginView");
        command(type == QLatin1String("FEDERATED") ? "federateSchool" : "nonFederateSchool");
        command("shibHidden");
    } else if (type == QLatin1String("SESSION")) {
        command("showSession");
        clearWebSignOn();
        const QString shibURL = school.shibURL.get();
        if (!shibURL.isNull()) {
            // Stored before loadWebUrl is posted; a null URL leaves the earlier stored value.
            UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"), shibURL);
        }
        command("loadWebUrl");
    }
}

void SchoolSelectionUtil::adFlow() {
    ScopedTrace trace(kClass, "adFlow");
    LoginController controller;
    command("closeWindow");
    UserDefaults::setValue(QStringLiteral("screenAD"), QStringLiteral("checkForAD"));
    notify("schoolListToLogin");
    command("setADLogin");
    notify("showMenuIcon");
    UserDefaults::setValue(QStringLiteral("PCTypeAd"), BundleConfig::shared().PCType.get());
    UserDefaults::setValue(QStringLiteral("AdSchoolDomain"),
                           SelectedSchool::shared().emailTextOnKeyboard.get());
    // True writes LabUserType and a time-out of 0, and false leaves the failure unlogged, with
    // only the alert. Directory sign-in starts only when the write succeeded.
    if (storeSchoolKeys(true, false)) {
        controller.loginForAD();
    }
}

void SchoolSelectionUtil::nonADFlow() {
    ScopedTrace trace(kClass, "nonADFlow");
    command("hideGuest");
    notify("showSigninPanel");
    // Only lab computers are asked; other types stop once the sign-in panel is shown.
    if (isLabComputer()) {
        // The modal alert blocks until it is answered, and its button index goes straight to
        // confirmLab.
        confirmLab(askLabConfirmation());
    }
}

int SchoolSelectionUtil::askLabConfirmation() {
    ScopedTrace trace(kClass, "askLabConfirmation");
    Alert alert;
    alert.messageText = QStringLiteral("Are you sure you want to select %1?")
                            .arg(SelectedSchool::shared().schoolDesc.get());
    alert.informativeText =
        QStringLiteral("School selection can only be changed by reinstalling the app.");
    alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    return Alerts::runModal(alert);
}

void SchoolSelectionUtil::confirmLab(int answer) {
    ScopedTrace trace(kClass, "confirmLab");
    // Any answer but button 0 leaves the settings and the page as they are.
    if (answer != kYes) {
        return;
    }
    command("hideBakButton");
    // A failed write ends the flow here; storeSchoolKeys has already shown the alert and logged
    // the failure.
    if (!storeSchoolKeys(false, true)) {
        return;
    }
    SessionFlags::shared().changeSchool.setNo();
    // The computer type is read back through GeneralModel's stored plist, not from BundleConfig.
    if (plistValue("pcTypeSession").toString() == QLatin1String("LABUSER")) {
        command("emptyUserNameAndPassword");
    }
    notify("schoolListToSlider");
    command("hideLoginProcess");
    const QString type = SelectedSchool::shared().schoolType.get();
    if (type == QLatin1String("FEDERATED") || type == QLatin1String("INTERNAL")) {
        labFederatedinternal();
    } else if (type == QLatin1String("SESSION")) {
        labSession();
    }
}

void SchoolSelectionUtil::labFederatedinternal() {
    ScopedTrace trace(kClass, "labFederatedinternal");
    // A missing enableGuestSession reads as 0, which hides guest printing below; the value is kept
    // in user defaults as a decimal string, e.g. 1 becomes "1".
    const qint64 guest = plistValue("enableGuestSession").toLongLong();
    UserDefaults::setValue(QStringLiteral("enableGuest"), QString::number(guest));
    command("showInternalLogin");
    command(SelectedSchool::shared().schoolType.get() == QLatin1String("FEDERATED")
                ? "showFederatedLogin"
                : "showNonFederatedLogin");
    command("hideShibLogin");
    const bool lab = plistValue("pcTypeSession").toString() == QLatin1String("LABUSER");
    // Guest printing is shown only on a lab computer whose guest setting is not zero.
    command(lab && guest != 0 ? "showGuestPrinting" : "hideGuestPrinting");
    command("hideBackButton");
}

void SchoolSelectionUtil::labSession() {
    ScopedTrace trace(kClass, "labSession");
    command("showSessionLogin");
    // Other types, e.g. STUDENT, get the student back button hidden instead of the lab user login.
    if (plistValue("pcTypeSession").toString() == QLatin1String("LABUSER")) {
        UserDefaults::setValue(QStringLiteral("enableGuest"),
                               QString::number(plistValue("enableGuestSession").toLongLong()));
        command("showLabUserLogin");
    } else {
        command("hideBackButtonStudent");
    }
    clearWebSignOn();
    // The URL comes from the plist that storeSchoolKeys wrote, which keeps an earlier URL when the
    // school has none.
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           plistValue("schoolShibUrlSession"));
    command("loadShibUrl");
}
