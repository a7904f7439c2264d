#include "client/session/GuestEnableView.h"

#include "client/shell/PageParts.h"
#include "client/state/SessionFlags.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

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
    box->setChecked(true);
    auto* back = PageParts::button(this, "guestEnableBackButton", PageParts::kBackButton,
                                   QStringLiteral("Back"));
    PageParts::onPress(back, [this] { goBackFromGuestEnableScreen(); });
    auto* next = PageParts::button(this, "guestEnableNextButton", PageParts::kNextButton,
                                   QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { goNextToGuestEnableScreen(); });
}

QCheckBox* GuestEnableView::guestEnableCheckBox() const {
    return findChild<QCheckBox*>(QStringLiteral("guestEnableCheckBox"));
}

void GuestEnableView::goBackFromGuestEnableScreen() {
    ScopedTrace trace("GuestEnableView", "goBackFromGuestEnableScreen");
    NotificationCenter::defaultCenter().post(QStringLiteral("guestEnableToPrompScreen"));
}

void GuestEnableView::goNextToGuestEnableScreen() {
    ScopedTrace trace("GuestEnableView", "goNextToGuestEnableScreen");
    if (!storeSettings(
            {{QStringLiteral("enableGuestSession"), guestEnableCheckBox()->isChecked() ? 1 : 0}})) {
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("showMenuIcon"));
    SessionFlags::shared().loginViewRelayout = 1;
    NotificationCenter::defaultCenter().post(QStringLiteral("guestEnableToLoginScreen"));
}
