#include "client/shell/wizard/WizardWindow.h"

#include "client/session/LoginView.h"
#include "client/shell/LinkedView.h"
#include "client/shell/PageParts.h"
#include "client/shell/wizard/PageFade.h"
#include "client/shell/wizard/WizardPages.h"
#include "platform/appkit/ReturnPressesButton.h"
#include "platform/foundation/ScopedTrace.h"

#include <QCloseEvent>
#include <QPushButton>

#include <cmath>

WizardWindow::WizardWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("wizardWindow"));
    setWindowTitle(QStringLiteral("Quor"));
    setFixedSize(LinkedView::kWidth, LinkedView::kHeight);

    // The desktop draws the window's title bar with its own close button; this outlet is that
    // button's action, never drawn a second time inside the window (see closeEvent).
    closeButton_ = new QPushButton(QStringLiteral("Close"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    closeButton_->hide();

    viewTemplate_ = new QWidget(this);
    viewTemplate_->setObjectName(QStringLiteral("viewTemplate"));
    viewTemplate_->setGeometry(0, 0, LinkedView::kWidth, LinkedView::kHeight);
    fade_ = new PageFade(viewTemplate_);

    WizardPages::build(*this);
    // Between a page's Back and Next, which every set-up page keeps at its corners.
    preferencesCancel_ = PageParts::button(this, "preferencesCancelButton", {245, 18, 110, 34},
                                           QStringLiteral("Cancel"));
    preferencesCancel_->hide();
    connect(this, &WizardWindow::pageMoved, this, [this] { showPreferencesCancel(); });
    showPage(loginScreen());
    ReturnPressesButton::install(this);
}

void WizardWindow::setPreferencesCancelShown(bool shown) {
    preferencesCancelShown_ = shown;
    showPreferencesCancel();
}

void WizardWindow::showPreferencesCancel() {
    // Only the set-up pages change preferences; the login page ends them.
    static const QStringList setUpPages{
        QStringLiteral("userTypeSelectionScreen"), QStringLiteral("schoolSelectionScreen"),
        QStringLiteral("timeoutSelectionScreen"),  QStringLiteral("labPrintTimeoutScreen"),
        QStringLiteral("promptEnableScreen"),      QStringLiteral("guestEnableScreen")};
    const LinkedView* shown = currentPage();
    const bool visible =
        preferencesCancelShown_ && shown != nullptr && setUpPages.contains(shown->objectName());
    preferencesCancel_->setVisible(visible);
    if (visible) {
        preferencesCancel_->raise();
    }
}

void WizardWindow::closeEvent(QCloseEvent* event) {
    // The title bar's close button is the window's close button: a close asked for by the
    // window system runs its action, which closes the window again (no longer spontaneously).
    // Without an action connected the window simply closes.
    if (event->spontaneous() && !closingByButton_) {
        ScopedTrace trace("WizardWindow", "closeEvent");
        closingByButton_ = true;
        closeButton_->click();
        closingByButton_ = false;
        if (!isVisible()) {
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

LoginView* WizardWindow::loginScreen() const {
    return qobject_cast<LoginView*>(page(QStringLiteral("loginScreen")));
}

LinkedView* WizardWindow::page(const QString& outletName) const {
    return viewTemplate_->findChild<LinkedView*>(outletName, Qt::FindDirectChildrenOnly);
}

QList<LinkedView*> WizardWindow::pages() const {
    return viewTemplate_->findChildren<LinkedView*>(Qt::FindDirectChildrenOnly);
}

void WizardWindow::addPage(LinkedView* page) {
    page->setParent(viewTemplate_);
    page->move(0, 0);
    page->hide();
    fade_->raise();
}

void WizardWindow::showPage(QWidget* page) {
    // After the moves asked for before, so none of them replaces this page later.
    finishMovesNow();
    for (LinkedView* other : pages()) {
        other->setVisible(other == page);
    }
    if (preferencesCancel_ != nullptr) {
        showPreferencesCancel();
    }
    keepFocusOn(page);
}

void WizardWindow::keepFocusOn(QWidget* page) {
    // A page that leaves takes the keyboard focus with it; the page that came gets it on its
    // first control, so the keyboard never points at nothing. A page that sets its own focus
    // when first drawn still does.
    QWidget* focused = focusWidget();
    if (page == nullptr ||
        (focused != nullptr && focused->isVisible() && page->isAncestorOf(focused))) {
        return;
    }
    for (QWidget* next = nextInFocusChain(); next != nullptr && next != this;
         next = next->nextInFocusChain()) {
        if (page->isAncestorOf(next) && next->isVisibleTo(page) && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) != 0) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

LinkedView* WizardWindow::currentPage() const {
    for (LinkedView* page : pages()) {
        if (page->isVisibleTo(viewTemplate_)) {
            return page;
        }
    }
    return nullptr;
}

void WizardWindow::movePage(const QString& fromPage, const QString& linkName, double seconds) {
    pendingMoves_.push_back(Move{fromPage, linkName, seconds});
    if (!fade_->isRunning()) {
        runMoves();
    }
}

void WizardWindow::runMoves() {
    while (!pendingMoves_.empty() && !fade_->isRunning()) {
        const Move move = pendingMoves_.front();
        pendingMoves_.pop_front();
        runMove(move);
    }
}

bool WizardWindow::runMove(const Move& move) {
    ScopedTrace trace("WizardWindow", "movePage");
    LinkedView* from = page(move.fromPage);
    LinkedView* to = from != nullptr ? from->link(move.linkName) : nullptr;
    if (from == nullptr || to == nullptr || currentPage() != from) {
        trace.log(QStringLiteral("no move from %1 by %2: %3")
                      .arg(move.fromPage, move.linkName,
                           from == nullptr ? QStringLiteral("no such page")
                           : to == nullptr ? QStringLiteral("the link names no page")
                                           : QStringLiteral("the page is not on screen")));
        return false;
    }
    trace.log(QStringLiteral("%1 -> %2 by %3 (%4 s)")
                  .arg(move.fromPage, to->objectName(), move.linkName)
                  .arg(move.seconds));
    const int milliseconds = static_cast<int>(std::lround(move.seconds * 1000.0));
    const bool fades = milliseconds > 0 && isVisible();
    const QPixmap leaving = fades ? from->snapshot() : QPixmap();
    from->hide();
    to->show();
    keepFocusOn(to);
    emit pageMoved(from->objectName(), to->objectName());
    if (fades) {
        fade_->start(leaving, to->snapshot(), milliseconds, [this] { runMoves(); });
    }
    return true;
}

bool WizardWindow::isFading() const {
    return fade_->isRunning();
}

int WizardWindow::fadeDurationMs() const {
    return fade_->durationMs();
}

void WizardWindow::finishMovesNow() {
    while (fade_->isRunning()) {
        fade_->finishNow();
    }
}
