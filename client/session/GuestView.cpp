#include "client/session/GuestView.h"

#include "client/shell/PageParts.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

#include <QPushButton>

GuestView::GuestView(QWidget* parent) : LinkedView(QStringLiteral("guestPrintingScreen"), parent) {
    PageParts::background(this, "guestBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Guest printing"));
    PageParts::text(this, nullptr, {70, 270, 460, 44},
                    QStringLiteral("Print your document now, choosing the Quor printer."),
                    Qt::AlignCenter);
    auto* progress = new ProgressIndicator(this);
    progress->setObjectName(QStringLiteral("guestProgressIndicator"));
    BottomLeftFrames::setFrame(progress, {150, 200, 300, 20});
    auto* cancel = PageParts::button(this, "guestViewCancelButton", PageParts::kBackButton,
                                     QStringLiteral("Cancel"));
    PageParts::onPress(cancel, [this] { cancelGuestPrint(); });
    auto* cancelPrint = PageParts::button(this, "guestCancelPrint", PageParts::kNextButton,
                                          QStringLiteral("Cancel Print"));
    cancelPrint->hide();
}

void GuestView::cancelGuestPrint() {
    ScopedTrace trace("GuestView", "cancelGuestPrint");
    NotificationCenter::defaultCenter().post(QStringLiteral("guestPrintingViewToLoginView"));
}
