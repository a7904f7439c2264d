/*
 * Runs the system tray item that stands for the application: its picture, its tool tip and a
 * clicked signal for a trigger, a context request or a double click. Two picture names are kept, a
 * normal one and an alternate one, and the highlighted state decides which of them is shown.
 * showPicture is the single place that sets the icon, and it mirrors the names and the state into
 * the item's dynamic properties. updateNormalIcon picks the normal picture from the appearance,
 * the current job's file and the stored sign-in. Most calls also refresh the tool tip from the
 * user defaults.
 */
#include "client/shell/MenubarController.h"

#include "client/core/state/CurrentJob.h"
#include "platform/appkit/UserNotifier.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QSystemTrayIcon>

namespace {

const QString kWhite = QStringLiteral("DuzidUdi_White");
const QString kBlack = QStringLiteral("DuzidUdi_Black");
const QString kWhiteActive = QStringLiteral("DuzidUdi_White-active");
const QString kBlackActive = QStringLiteral("DuzidUdi_Black-active");

bool userDefaultPresent(const QString& key) {
    return UserDefaults::value(key).isValid();
}

QIcon picture(const QString& name) {
    const QString path = Bundle::main().pathForResource(name, QStringLiteral("png"));
    if (path.isEmpty()) {
        Logger::log(QStringLiteral("MenubarController: picture %1 is missing").arg(name));
        return {};
    }
    return QIcon(path);
}

} // namespace

MenubarController::MenubarController(QObject* parent) : QObject(parent) {
    ScopedTrace trace("MenubarController", "init");
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                    reason == QSystemTrayIcon::DoubleClick) {
                    emit clicked();
                }
            });
    // A white picture on a dark appearance and a black one on a light appearance; the alternate
    // picture starts white in both cases.
    image_ = isDarkAppearance() ? kWhite : kBlack;
    alternateImage_ = kWhite;
    showPicture();
    mouseOverToolTipMsg();
    statusItem_->show();
    // With no notification service on the desktop, notifications become the item's messages.
    UserNotifier::defaultCenter().setTrayIcon(statusItem_.get());
    trace.log(QStringLiteral("status item made; system tray %1")
                  .arg(QSystemTrayIcon::isSystemTrayAvailable() ? QStringLiteral("available")
                                                                : QStringLiteral("not available")));
}

MenubarController::~MenubarController() {
    if (statusItem_) {
        statusItem_->hide();
    }
}

bool MenubarController::isDarkAppearance() {
    if (userDefaultPresent(QStringLiteral("AppleInterfaceStyle"))) {
        return true;
    }
    // The palette needs a GUI application; under a core-only application the appearance counts as
    // light.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    // Lightness runs from 0 to 255, so a window colour of #303030 (lightness 48) counts as dark
    // and #f0f0f0 counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void MenubarController::showPicture() {
    // The alternate picture is shown only while the item is highlighted.
    const QString& name = highlighted_ ? alternateImage_ : image_;
    statusItem_->setIcon(picture(name));
    statusItem_->setProperty("imageName", image_);
    statusItem_->setProperty("alternateImageName", alternateImage_);
    statusItem_->setProperty("isHighlighted", highlighted_);
}

void MenubarController::setImage(const QString& name) {
    if (name == image_) {
        return;
    }
    image_ = name;
    showPicture();
}

void MenubarController::setAlternateImage(const QString& name) {
    if (name == alternateImage_) {
        return;
    }
    alternateImage_ = name;
    // The alternate picture is on screen only while highlighted; otherwise only the recorded name
    // changes.
    if (highlighted_) {
        showPicture();
    } else {
        statusItem_->setProperty("alternateImageName", alternateImage_);
    }
}

bool MenubarController::hasActiveIcon() {
    mouseOverToolTipMsg();
    return highlighted_;
}

void MenubarController::setHasActiveIcon(bool active) {
    mouseOverToolTipMsg();
    if (active == highlighted_) {
        return;
    }
    highlighted_ = active;
    showPicture();
}

void MenubarController::updateNormalIcon() {
    ScopedTrace trace("MenubarController", "updateNormalIcon");
    mouseOverToolTipMsg();
    const bool dark = isDarkAppearance();
    const QString path = CurrentJob::shared().currentFilePath.get();
    // The item looks active only while the current job names a file that exists on disk.
    const bool active = !path.isEmpty() && QFileInfo::exists(path);
    // Dark: white or white-active. Light and active: black-active, but only when both session keys
    // are stored. Light and inactive: black.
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
    // Either session key alone counts as signed in, so a stored password without a user name shows
    // "(null)" as the user.
    const bool signedIn = userDefaultPresent(QStringLiteral("usernameSession")) ||
                          userDefaultPresent(QStringLiteral("passwordSession"));
    QString tip;
    if (signedIn) {
        const QVariant user = UserDefaults::value(QStringLiteral("usernameSession"));
        // The carriage return splits the tip into the application name and the user line.
        tip = QStringLiteral("Quor \r%1")
                  .arg(user.isValid() ? user.toString() : QStringLiteral("(null)"));
    } else {
        tip = QStringLiteral("Quor \rNot Logged in");
    }
    statusItem_->setToolTip(tip);
}
