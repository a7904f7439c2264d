/*
 * Builds the guest-printing set-up page and handles its three controls. The checkbox updates
 * guestEnableState and rewrites the local plist on each click, and Back posts a notification for
 * the prompt page. Next posts the show or hide command and stores enableGuestSession. Only if that
 * store succeeds does it rewrite the plist, move to the login page, update the database record and
 * user defaults, and pick the session or non-session path from schoolTypeSession. Both navigation
 * actions clear guestEnableFocusSet, which paintEvent hands to pageDrawn by address.
 */
#include "client/session/GuestEnableView.h"

#include "client/shell/PageParts.h"
#include "client/state/BundleConfig.h"
#include "client/state/CurrentJob.h"
#include "client/state/SelectedSchool.h"
#include "client/state/SessionFlags.h"
#include "client/state/SetupChoices.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QPushButton>

GuestEnableView::GuestEnableView(QWidget* parent)
    : LinkedView(QStringLiteral("guestEnableScreen"), parent) {
    PageParts::background(this, "guestEnableBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Guest printing"));
    PageParts::picture(this, "guestIconImage", {260, 216, 80, 80}, QStringLiteral("setup_guest"));
    PageParts::text(this, "guestEnableLabel", {70, 140, 460, 64},
                    QStringLiteral("Guests without a Quor account can print one job from this "
                                   "computer and collect it with a release code."),
                    Qt::AlignCenter);
    auto* box = new QCheckBox(QStringLiteral("Allow guest printing"), this);
    box->setObjectName(QStringLiteral("guestEnableCheckBox"));
    BottomLeftFrames::setFrame(box, {228, 100, 200, 28});
    // Starts checked to agree with guestEnableState's default of 1; setChecked does not emit
    // clicked, so checkBoxGuest does not run here.
    box->setChecked(true);
    connect(box, &QCheckBox::clicked, this, [this] { checkBoxGuest(); });
    auto* back = PageParts::button(this, "guestEnableBackButton", PageParts::kBackButton,
                                   QStringLiteral("Back"));
    PageParts::onPress(back, [this] { goBackFromGuestEnableScreen(); });
    auto* next = PageParts::button(this, "guestEnableNextButton", PageParts::kNextButton,
                                   QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { goNextToGuestEnableScreen(); });

    // These lookups use the outlet names passed to PageParts above; renaming an outlet there needs
    // the same change here, or findChild returns nullptr.
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("guestIconImage")));
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("guestEnableLabel")));
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("guestEnableBgImage")));
    PageParts::describe(box, QStringLiteral("Guest enable"),
                        QStringLiteral("This checkbox is used to enable the guest"));
    PageParts::describe(next, QString(),
                        QStringLiteral("This button will navigate to the login screen"));
    PageParts::describe(back, QString(),
                        QStringLiteral("This button will navigate to the prompt enable screen"));
}

void GuestEnableView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // The focus flag is passed by address so pageDrawn may change it; Back and Next reset it to 0.
    pageDrawn(event, QStringLiteral("GuestPrinting enable screen"),
              &SetupChoices::shared().guestEnableFocusSet, guestEnableCheckBox());
}

void GuestEnableView::checkBoxGuest() {
    ScopedTrace trace("GuestEnableView", "checkBoxGuest");
    // Read after the click, so the state is the box's new value: 1 when checked, 0 when not.
    guestEnableState = guestEnableCheckBox()->isChecked() ? 1 : 0;
    GeneralModel model;
    // The old plist file is removed before the data is written again.
    model.removeStorePlistFileFromLocalDisk();
    model.storePlistDataToLocalDisk();
}

QCheckBox* GuestEnableView::guestEnableCheckBox() const {
    // Gives nullptr if the box is missing; the callers here use the result without checking.
    return findChild<QCheckBox*>(QStringLiteral("guestEnableCheckBox"));
}

void GuestEnableView::goBackFromGuestEnableScreen() {
    ScopedTrace trace("GuestEnableView", "goBackFromGuestEnableScreen");
    NotificationCenter::defaultCenter().post(QStringLiteral("guestEnableToPrompScreen"));
    SetupChoices::shared().guestEnableFocusSet = 0;
}

void GuestEnableView::goNextToGuestEnableScreen() {
    ScopedTrace trace("GuestEnableView", "goNextToGuestEnableScreen");
    // Posted before storeSettings, so the show or hide command goes out even when storing fails
    // and the method returns.
    ViewCommand::post(guestEnableState != 0 ? QStringLiteral("showGuestPrinting")
                                            : QStringLiteral("hideGuestPrinting"));
    // On failure nothing below runs: the plist stays as it is, the page does not move, and
    // guestEnableFocusSet keeps its value.
    if (!storeSettings({{QStringLiteral("enableGuestSession"), guestEnableState}})) {
        return;
    }
    GeneralModel model;
    model.removeStorePlistFileFromLocalDisk();
    model.storePlistDataToLocalDisk();
    NotificationCenter::defaultCenter().post(QStringLiteral("showMenuIcon"));
    SessionFlags& flags = SessionFlags::shared();
    // Set before the notification that moves to the login page is posted.
    flags.loginViewRelayout = 1;
    NotificationCenter::defaultCenter().post(QStringLiteral("guestEnableToLoginScreen"));
    DatabaseController().updateUUIDschoolAndType(SelectedSchool::shared().locationCode.get(),
                                                 BundleConfig::shared().PCType.get(),
                                                 CurrentJob::shared().currentUuid.get());
    // Taken from the plist value read back, not from guestEnableState. toInt gives 0 for a value
    // that is missing or not a number, so 1 is stored as "1" and anything unreadable as "0".
    UserDefaults::setValue(
        QStringLiteral("enableGuest"),
        QString::number(model.plistValue(QStringLiteral("enableGuestSession")).toInt()));
    // An exact, case-sensitive match, so "session" in lower case takes the non-session branch.
    if (model.plistValue(QStringLiteral("schoolTypeSession")).toString() ==
        QLatin1String("SESSION")) {
        ViewCommand::post(QStringLiteral("sessionViewInGuest"));
        // Cookies are cleared, webLoginLoaded is reset and the URL is copied into user defaults,
        // all before loadWebUrl is posted.
        model.clearCookies();
        flags.webLoginLoaded = 0;
        UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                               model.plistValue(QStringLiteral("schoolShibUrlSession")));
        ViewCommand::post(QStringLiteral("loadWebUrl"));
    } else {
        ViewCommand::post(QStringLiteral("nonSessionInGuest"));
    }
    // Opened from the preferences during a lab session: back to that session.
    if (flags.preferenceFromSession.isYes() &&
        UserDefaults::contains(QStringLiteral("usernameSession")) &&
        UserDefaults::contains(QStringLiteral("passwordSession"))) {
        ViewCommand::post(QStringLiteral("labSessionAvail"));
        flags.preferenceFromSession.setNo();
        // The timer is dropped on the main thread and is fetched from SessionFlags when the task
        // runs, not when it is posted.
        MainThread::run(
            [] { SessionFlags::forgetTimer(SessionFlags::shared().sessionNotifyTimer); });
        NotificationCenter::defaultCenter().post(QStringLiteral("clearSessValue"));
        ViewCommand::post(QStringLiteral("closeWindow"));
    }
    // Reached on every path that follows a successful storeSettings.
    SetupChoices::shared().guestEnableFocusSet = 0;
}
