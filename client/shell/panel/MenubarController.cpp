/*
 * Wraps a StatusItemView around a system tray icon, picking its picture from the menu-bar
 * appearance and from whether the current job's file exists, and keeping its tooltip in step with
 * the stored sign-in. Picture names and the highlight pass straight through to the view; the
 * highlight calls and updateNormalIcon refresh the tooltip first. The constructor also gives the
 * tray icon to UserNotifier, and the destructor hides it.
 */
#include "client/shell/panel/MenubarController.h"

#include "client/shell/panel/StatusItemView.h"
#include "client/state/CurrentJob.h"
#include "platform/appkit/PanelTheme.h"
#include "platform/appkit/UserNotifier.h"
#include "platform/foundation/LogQuietSection.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QSystemTrayIcon>

namespace {

const QString kWhite = QStringLiteral("DuzidUdi_White");
const QString kBlack = QStringLiteral("DuzidUdi_Black");
const QString kWhiteActive = QStringLiteral("DuzidUdi_White-active");
const QString kBlackActive = QStringLiteral("DuzidUdi_Black-active");

// A key counts as present whenever its stored value is valid; what it holds is not checked.
bool userDefaultPresent(const QString& key) {
    return UserDefaults::value(key).isValid();
}

} // namespace

MenubarController::MenubarController(QObject* parent) : QObject(parent) {
    ScopedTrace trace("MenubarController", "init");
    statusItemView_ = std::make_unique<StatusItemView>(std::make_unique<QSystemTrayIcon>());
    QSystemTrayIcon* item = statusItemView_->statusItem();
    statusItemView_->setImage(isDarkAppearance() ? kWhite : kBlack);
    // The highlighted picture is set to the white one whatever the appearance.
    statusItemView_->setAlternateImage(kWhite);
    // A click of either button reaches the application controller.
    statusItemView_->setAction([this] { emit clicked(); });
    mouseOverToolTipMsg();
    item->show();
    // With no notification service on the desktop, notifications become the item's messages.
    UserNotifier::defaultCenter().setTrayIcon(item);
    trace.log(QStringLiteral("status item made; system tray %1")
                  .arg(QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("available")
                                                                : QStringLiteral("not available")));
}

MenubarController::~MenubarController() {
    if (statusItemView_) {
        statusItemView_->statusItem()->hide();
    }
}

QSystemTrayIcon* MenubarController::statusItem() const {
    return statusItemView_->statusItem();
}

QString MenubarController::image() const {
    return statusItemView_->image();
}

QString MenubarController::alternateImage() const {
    return statusItemView_->alternateImage();
}

bool MenubarController::isDarkAppearance() {
    // Any value of this key counts as dark, not only a particular one.
    if (userDefaultPresent(QStringLiteral("AppleInterfaceStyle"))) {
        return true;
    }
    // The picture sits on the desktop's panel, which need not share the windows' colours.
    return PanelTheme::isDark();
}

void MenubarController::setImage(const QString& name) {
    statusItemView_->setImage(name);
}

void MenubarController::setAlternateImage(const QString& name) {
    statusItemView_->setAlternateImage(name);
}

bool MenubarController::hasActiveIcon() {
    mouseOverToolTipMsg();
    return statusItemView_->isHighlighted();
}

void MenubarController::setHasActiveIcon(bool active) {
    mouseOverToolTipMsg();
    statusItemView_->setHighlighted(active);
}

void MenubarController::updateNormalIcon() {
    // Every spool poll asks: only a call that changed something is logged.
    const LogQuietSection quiet(QStringLiteral("status item picture"));
    ScopedTrace trace("MenubarController", "updateNormalIcon");
    mouseOverToolTipMsg();
    const bool dark = isDarkAppearance();
    const QString path = CurrentJob::shared().currentFilePath.get();
    // A path naming a file no longer on disk counts as no job in flight.
    const bool active = !path.isEmpty() && QFileInfo::exists(path);
    // Dark: White-active or White. Light with a job: Black-active only when both username and
    // password are stored, else unchanged. Light without a job: Black.
    if (dark) {
        setImage(active ? kWhiteActive : kWhite);
    } else if (active) {
        // Without a stored sign-in the picture stays as it is.
        if (userDefaultPresent(QStringLiteral("usernameSession")) &&
            userDefaultPresent(QStringLiteral("passwordSession"))) {
            setImage(kBlackActive);
        }
    } else {
        setImage(kBlack);
    }
}

void MenubarController::updateIcon() {}

void MenubarController::mouseOverToolTipMsg() {
    // Either key alone counts as signed in here, while the light active picture needs both. With
    // only a password stored, the tip reads "(null)" for the user.
    const bool signedIn = userDefaultPresent(QStringLiteral("usernameSession")) ||
                          userDefaultPresent(QStringLiteral("passwordSession"));
    QString tip;
    if (signedIn) {
        const QVariant user = UserDefaults::value(QStringLiteral("usernameSession"));
        tip = QStringLiteral("Quor \r%1")
                  .arg(user.isValid() ? user.toString() : QStringLiteral("(null)"));
    } else {
        // The "\r" separates the name from the status in the tip.
        tip = QStringLiteral("Quor \rNot Logged in");
    }
    // The tip is set on every call, even when it has not changed.
    statusItemView_->statusItem()->setToolTip(tip);
}
