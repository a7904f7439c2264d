/*
 * Builds the guest print's success page from named parts and shows the release code in a large,
 * selectable label. The page also hides the code again: it emits releaseCodeExpired once the page
 * has stayed visible for kCodeShownFor without a break. The timer runs only while the page is
 * shown. showEvent starts it from the full minute and hideEvent stops it, so leaving and coming
 * back starts the count again. Done resets the page's focus flag and asks for a relaunch, and the
 * other button opens the service's web site.
 */
#include "client/session/InitialView.h"

#include "client/service/ServiceWebPages.h"
#include "client/shell/PageParts.h"
#include "client/state/SetupChoices.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/ScopedTrace.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

InitialView::InitialView(QWidget* parent)
    : LinkedView(QStringLiteral("guestSuccessMessageScreen"), parent) {
    PageParts::background(this, "guestPrintSuccessBgImage", QStringLiteral("setup_background"));
    PageParts::picture(this, "guestPrintSuccessIconImage", {260, 270, 80, 80},
                       QStringLiteral("setup_guest"));
    PageParts::title(this, nullptr, {40, 220, 520, 36}, QStringLiteral("Your print is ready"));
    PageParts::text(this, nullptr, {70, 180, 460, 28},
                    QStringLiteral("Release it at any Quor printer with this code:"),
                    Qt::AlignCenter);
    // Filled by the guest print's completion just before this page is shown.
    QLabel* code =
        PageParts::text(this, "releaseCodeValue", {70, 120, 460, 50}, QString(), Qt::AlignCenter);
    // The font is copied from the label and then changed, so the family stays the same; only the
    // size (26 points) and the weight change.
    QFont large = code->font();
    large.setPointSize(26);
    large.setBold(true);
    code->setFont(large);
    // Selectable by mouse so the code can be copied, but not edited.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PageParts::text(this, "releaseCodeNote", {70, 84, 460, 24},
                    QStringLiteral("Note it down: it leaves this screen after a minute."),
                    Qt::AlignCenter);
    // Set up once here and started only by showEvent; single shot, so each start gives at most one
    // releaseCodeExpired.
    codeTimer_ = new ClockTimer(this);
    codeTimer_->setSingleShot(true);
    codeTimer_->setInterval(kCodeShownFor);
    // The lambda captures this; the timer is a child of the page, so it goes away with the page.
    connect(codeTimer_, &ClockTimer::timeout, this, [this] {
        ScopedTrace trace("InitialView", "releaseCodeExpired");
        emit releaseCodeExpired();
    });

    auto* about = PageParts::button(this, "guestPrintSuccessQuorButton", PageParts::kBackButton,
                                    QStringLiteral("About Quor"));
    PageParts::onPress(about, [] { ServiceWebPages::open(QString()); });
    auto* done = PageParts::button(this, "guestPrintSuccessDoneButton", PageParts::kNextButton,
                                   QStringLiteral("Done"));
    done->setDefault(true);
    PageParts::onPress(done, [this] { guestPrintExit(); });

    PageParts::describe(done, QString(),
                        QStringLiteral("This button will navigate to the login page"));
    PageParts::describe(
        about, QString(),
        QStringLiteral("This button opens the Quor web page %1").arg(ServiceWebPages::webSite()));
    // Both pictures were given these names a few lines above; marking them decorative keeps them
    // out of what screen readers announce.
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("guestPrintSuccessBgImage")));
    PageParts::decorative(findChild<QWidget*>(QStringLiteral("guestPrintSuccessIconImage")));
}

QAbstractButton* InitialView::guestPrintSuccessDoneButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("guestPrintSuccessDoneButton"));
}

QAbstractButton* InitialView::guestPrintSuccessQuorButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("guestPrintSuccessQuorButton"));
}

void InitialView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // The focus flag is passed by address along with Done; guestPrintExit sets it back to 0, so
    // the next guest's showing starts with it unset.
    pageDrawn(event, QStringLiteral("Guest Print ReleaseCode Screen"),
              &SetupChoices::shared().guestSuccessFocusSet, guestPrintSuccessDoneButton());
}

void InitialView::showEvent(QShowEvent* event) {
    LinkedView::showEvent(event);
    // Every showing restarts the full sixty seconds, so a page shown again gets a fresh minute.
    codeTimer_->start();
}

void InitialView::hideEvent(QHideEvent* event) {
    LinkedView::hideEvent(event);
    // Stopped on hide so that an expiry cannot fire for a page that is no longer on screen.
    codeTimer_->stop();
}

void InitialView::guestPrintExit() {
    ScopedTrace trace("InitialView", "guestPrintExit");
    // Reset before the relaunch is asked for, so nothing of this showing's focus state carries
    // over.
    SetupChoices::shared().guestSuccessFocusSet = 0;
    // The listener receives the delay in seconds; 1.0 is the one second the header promises.
    emit relaunchRequested(1.0);
}
