/*
 * Drives the panel window that opens from the tray's status item. setHasActivePanel is the one
 * switch for opening and closing: opening starts a periodic table refresh, and closing invalidates
 * list reads still under way. Placement is worked out in bottom-left screen coordinates;
 * panelFrame, hangsBelow and arrowX depend only on their arguments and constants. openPanel
 * converts the result for Qt and animates to it; if the tray has not placed the item yet, it waits
 * for the item's geometry and then jumps to the corrected frame. applyLayout picks the visible
 * controls from stored credentials, session flags and plist values; sign-in runs as a pipeline job
 * the panel waits for, and sign-out first checks the store for live jobs.
 */
#include "client/shell/panel/PanelController.h"

#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/shell/panel/BackgroundView.h"
#include "client/shell/panel/MessagePopover.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/shell/panel/StatusItemView.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/ClientState.h"
#include "client/state/SignInSession.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/LoginItem.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace {

constexpr const char* kClass = "PanelController";

// Used in place of the login controller when set; it is read once per sign-in on the main thread
// and captured into the job, so a change affects only later sign-ins.
Guarded<PanelController::SignIn> signInOverride;
// Period of the table refresh timer, read only when that timer is created, so a new value takes
// effect at the next opening.
std::atomic<int> refreshIntervalMs{2000};
// When false, opening and closing skip the move and fade: the window is placed or hidden at once.
std::atomic<bool> animationsEnabled{true};

// Tests presence only: a key counts as soon as UserDefaults gives a valid QVariant for it,
// whatever the value, even an empty string.
bool present(const QString& key) {
    return UserDefaults::value(key).isValid();
}

// A fresh GeneralModel is made for each read; a missing value, or one that does not convert to
// text, yields an empty string.
QString plistText(const QString& key) {
    return GeneralModel().plistValue(key).toString();
}

// Rounding to whole points, halves away from zero.
qreal whole(qreal value) {
    return std::round(value);
}

} // namespace

// Only the delegate is stored here; the window and its controls come later, from window() on first
// use.
PanelController::PanelController(PanelControllerDelegate* delegate, QObject* parent)
    : QObject(parent), delegate_(delegate) {
    ScopedTrace trace(kClass, "initWithDelegate");
}

PanelController::~PanelController() {
    // Ends any wait on the status item's geometry, which also tells the item to stop waiting; the
    // refresh timer is a child of this object and is stopped before it is deleted with it.
    stopWaitingForTheItem();
    if (panelTimer_ != nullptr) {
        panelTimer_->stop();
    }
}

Panel* PanelController::window() {
    // The window is loaded lazily; null comes back if loading left window_ empty.
    if (window_ == nullptr) {
        loadWindow();
    }
    return window_.get();
}

// --- Settings for tests.

void PanelController::setSignInForTesting(SignIn signIn) {
    signInOverride.set(std::move(signIn));
}

void PanelController::setRefreshIntervalForTesting(int milliseconds) {
    // Zero or a negative value restores the 2000 ms default; for example, -5 stores 2000.
    refreshIntervalMs.store(milliseconds > 0 ? milliseconds : 2000);
}

int PanelController::refreshInterval() {
    return refreshIntervalMs.load();
}

void PanelController::setAnimationsEnabledForTesting(bool enabled) {
    animationsEnabled.store(enabled);
}

void PanelController::runAction(const QString& operation) {
    // Built once, on the first call, and shared by all controllers; the names must match the
    // operation strings callers send.
    static const std::map<QString, void (PanelController::*)()> operations{
        {QStringLiteral("gotoQUOR"), &PanelController::gotoQUOR},
        {QStringLiteral("gotoQuorRegister"), &PanelController::gotoQuorRegister},
        {QStringLiteral("gotoQuorForgotPassword"), &PanelController::gotoQuorForgotPassword},
        {QStringLiteral("gotoQUORDownload"), &PanelController::gotoQUORDownload},
        {QStringLiteral("changeSchool"), &PanelController::changeSchool},
        {QStringLiteral("openShibPopup"), &PanelController::openShibPopup},
        {QStringLiteral("quitAction"), &PanelController::quitAction},
        {QStringLiteral("closeDemoPanel"), &PanelController::closeDemoPanel},
    };
    const auto found = operations.find(operation);
    // An unknown name does nothing; "quitAction", for example, calls quitAction() on this
    // controller.
    if (found != operations.end()) {
        (this->*found->second)();
    }
}

// --- Loading.

void PanelController::awakeFromNib() {
    // Dereferences every control pointer and window_, so these must all be set before it runs.
    ScopedTrace trace(kClass, "awakeFromNib");
    usernameField_->setAccessibleName(QStringLiteral("Please enter your username"));
    passwordField_->setAccessibleName(QStringLiteral("Please enter your password"));
    loginTitle_->setAccessibleName(QString());
    accLabelSeperateLine_->setAccessibleName(QString());
    versionLabelSeperateLine_->setAccessibleName(QString());
    signInButton_->setAccessibleDescription(QStringLiteral("Select this button to login"));
    forgotPswd_->setAccessibleDescription(
        QStringLiteral("Select this option to reset your password"));
    newAccountBut_->setAccessibleDescription(
        QStringLiteral("If you don't have the account use this option for registration"));
    signIn_->setAccessibleDescription(QStringLiteral("Select this button to sign out"));
    buttonname_->setAccessibleDescription(
        QStringLiteral("Select this button to open the Preference"));
    displayVersionNo_->setText(
        QStringLiteral("v%1").arg(AppVersionNumber::sharedInstanceWelcome().getVersionNumber()));

    // The window starts at the full panel size; openPanel later sets the real geometry.
    window_->resize(static_cast<int>(kPanelWidth), static_cast<int>(kPanelHeight));
    processBar_->hide();
    // Lowered so the first layout is not the preview layout.
    SessionFlags::shared().panelPreviewActive.setNo();
    // Signed in means both stored credentials are present; even then the sign-out button stays
    // hidden for the AD lab user type, as it does in applyLayout's AD layout.
    const bool signedIn =
        present(QStringLiteral("usernameSession")) && present(QStringLiteral("passwordSession"));
    signIn_->setVisible(signedIn &&
                        plistText(QStringLiteral("LabUserType")) != QLatin1String("AD"));
    buttonname1_->hide();
}

// --- State.

void PanelController::setHasActivePanel(bool flag) {
    ScopedTrace trace(kClass, "setHasActivePanel");
    // Makes sure the window and its controls exist before anything below touches them.
    window();
    // Only an opening request is examined: the panel lost focus less than kClickAfterResignMs ago,
    // while the item is handling a click.
    if (flag && !hasActivePanel_ && closedByTheItemsClick()) {
        // The click on the item took the focus from the open panel, which closed; the click
        // itself meant to close it, so it stays closed and the item's highlight goes off.
        trace.log(QStringLiteral("closed by the status item's click"));
        // Cleared so the same resign is not taken for a later click.
        resignedKeyAt_.invalidate();
        emit hasActivePanelChanged(false);
        return;
    }
    SessionFlags& session = SessionFlags::shared();
    const QString updateFlag = AuthReply::shared().updateAvailable.get();
    trace.log(QStringLiteral("update flag - %1").arg(updateFlag));
    // Checked again on the next event-loop turn, so a value written in the meantime still shows
    // the button; this code only ever shows it.
    QTimer::singleShot(0, this, [this] {
        if (AuthReply::shared().updateAvailable.get() == QLatin1String("true")) {
            updatesAvailbleBut_->show();
        }
    });

    // Typed credentials are wiped on every call, whether opening or closing.
    usernameField_->clear();
    passwordField_->clear();
    const bool hasUser = present(QStringLiteral("usernameSession"));
    const bool hasPassword = present(QStringLiteral("passwordSession"));
    // Only the exact value 1 means signed out.
    const bool signedOut = session.signedOut.load() == 1;
    // The account line hides when neither credential is stored (one alone keeps it) or after a
    // sign-out.
    if ((!hasUser && !hasPassword) || signedOut) {
        accountLabel_->hide();
        accLabelSeperateLine_->hide();
    }

    // A repeated call with the same flag skips the open and close work, but the fields and layout
    // below are still reset.
    if (flag != hasActivePanel_) {
        hasActivePanel_ = flag;
        emit hasActivePanelChanged(flag);
        if (flag) {
            // The table is reloaded when the store's answer is back.
            fetchFileArray();
            // There is one timer per open period: it is made here and deleted on close, so
            // reopening takes the interval current at that moment.
            if (panelTimer_ == nullptr) {
                panelTimer_ = new QTimer(this);
                panelTimer_->setObjectName(QStringLiteral("panelTimer"));
                panelTimer_->setInterval(refreshInterval());
                connect(panelTimer_, &QTimer::timeout, this, [this] { updateTable(); });
                panelTimer_->start();
            }
            // Ready-for-print files are fetched only when both credentials are stored.
            if (hasUser && hasPassword) {
                updateReadyforPrintFiles();
            }
            openPanel();
        } else {
            if (panelTimer_ != nullptr) {
                panelTimer_->stop();
                panelTimer_->deleteLater();
                panelTimer_ = nullptr;
            }
            // A read still under way, or asked for again, would refresh the closed panel.
            ++listReadGeneration_;
            listReadAgain_ = false;
            closePanel();
        }
    }

    // Runs on both opening and closing; applyLayout then sets the account name and the sign-out
    // button's visibility again from the stored state.
    errDisplayField_->clear();
    displayNameLabel_->clear();
    signIn_->hide();
    applyLayout();
}

void PanelController::setListShown(bool shown) {
    tableView_->setVisible(shown);
    scrollView_->setVisible(shown);
}

void PanelController::showForm(bool shown, bool withLinks) {
    // These controls follow shown alone; the register and forgot-password links also need
    // withLinks. For example, shown=true and withLinks=false leaves the fields and button without
    // the links.
    for (QWidget* control :
         {static_cast<QWidget*>(usernameLabel_), static_cast<QWidget*>(usernameField_),
          static_cast<QWidget*>(passwordField_), static_cast<QWidget*>(rememberMeMenu_),
          static_cast<QWidget*>(pwdIcon_), static_cast<QWidget*>(userIcon_),
          static_cast<QWidget*>(passwordfieldLabel_), static_cast<QWidget*>(signInButton_),
          static_cast<QWidget*>(loginText_), static_cast<QWidget*>(loginTitle_),
          static_cast<QWidget*>(loginTitleText_)}) {
        control->setVisible(shown);
    }
    newAccountBut_->setVisible(shown && withLinks);
    forgotPswd_->setVisible(shown && withLinks);
}

void PanelController::applyLayout() {
    // Picks one of six layouts; the first matching case wins, so their order decides. The chosen
    // layout then sets the visibility of every group.
    const SessionFlags& session = SessionFlags::shared();
    const bool hasUser = present(QStringLiteral("usernameSession"));
    const bool hasPassword = present(QStringLiteral("passwordSession"));
    const QString schoolType = plistText(QStringLiteral("schoolTypeSession"));
    const QString pcType = plistText(QStringLiteral("pcTypeSession"));
    Logger::log(QStringLiteral("School type - %1").arg(schoolType));
    Logger::log(QStringLiteral("User type - %1").arg(pcType));
    // A user signed in before this version kept no display name: the user name stands in.
    QString displayName = UserDefaults::string(QStringLiteral("displaynameSession"));
    if (displayName.trimmed().isEmpty()) {
        displayName = UserDefaults::string(QStringLiteral("usernameSession"));
    }
    const QString loggedInAs = QStringLiteral("Logged in as %1").arg(displayName);

    // brand covers buttonname2_, the logo and the web name; shibbo is the label used by the
    // SESSION school type.
    struct Layout {
        bool list, form, signIn, buttonname1, closeButton, brand, shibbo;
        QString displayName;
    };
    Layout layout;
    bool guestLayout = false;
    // An AD lab user with both credentials gets the list and the account name but no sign-out
    // button; because this case is tested first, the preview never applies to such a user.
    if (plistText(QStringLiteral("LabUserType")) == QLatin1String("AD") && hasUser && hasPassword) {
        layout = {true, false, false, true, false, true, false, loggedInAs};
    } else if (session.panelPreviewActive.isYes()) {
        layout = {false, false, false, false, true, false, false, QString()};
    } else if (hasUser && hasPassword && session.signedOut.load() != 1) {
        layout = {true, false, true, true, false, true, false, loggedInAs};
    } else if (session.guestSession.isYes()) {
        layout = {false, false, false, false, false, true, false, QString()};
        guestLayout = true;
    } else if (schoolType == QLatin1String("SESSION")) {
        layout = {false, false, false, false, false, true, true, QString()};
    } else {
        layout = {false, true, false, false, false, true, false, QString()};
    }

    setListShown(layout.list);
    // FEDERATED schools get the form without the register and forgot-password links.
    showForm(layout.form, schoolType != QLatin1String("FEDERATED"));
    signIn_->setVisible(layout.signIn);
    buttonname1_->setVisible(layout.buttonname1);
    closeButton_->setVisible(layout.closeButton);
    buttonname2_->setVisible(layout.brand);
    quorIcon_->setVisible(layout.brand);
    quorWeb_->setVisible(layout.brand);
    shibboLabel_->setVisible(layout.shibbo);
    guestNoteLabel_->setVisible(guestLayout);
    displayNameLabel_->setText(layout.displayName);
    // The name beside the logo sits on its middle when no account line follows it.
    quorWeb_->move(quorWeb_->x(), layout.displayName.isEmpty() ? 24 : 17);
    if (layout.form && pcType == QLatin1String("LABUSER")) {
        usernameField_->clear();
        passwordField_->clear();
        // The last student's choice is not the next one's.
        rememberMeMenu_->setChecked(false);
    }
    // Refreshed on every layout, although it is seen only while the form shows.
    loginText_->setText(signInNote(pcType));
}

QString PanelController::signInNote(const QString& pcType) {
    // On a shared computer a print is held only for the lab time-out and then cancelled; the
    // student must know how long it waits.
    const int seconds =
        pcType == QLatin1String("LABUSER") ? plistText(QStringLiteral("LabTimeout")).toInt() : 0;
    if (seconds <= 0) {
        return QStringLiteral("Use your school account. Your print jobs wait here until you sign "
                              "in.");
    }
    QString wait;
    // Whole minutes come first: 60 gives "1 minute" and 120 gives "2 minutes". Under a minute, 45
    // gives "45 seconds"; anything else, such as 90, gives "1 min 30 s".
    if (seconds % 60 == 0) {
        const int minutes = seconds / 60;
        wait =
            minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    } else if (seconds < 60) {
        wait = QStringLiteral("%1 seconds").arg(seconds);
    } else {
        wait = QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    return QStringLiteral("Use your school account. A print waits %1 for you to sign in; then "
                          "it is canceled.")
        .arg(wait);
}

void PanelController::showProcessBar() {
    // Deferred to the next event-loop turn; a range of 0 to 0 makes Qt's bar an indeterminate busy
    // indicator.
    QTimer::singleShot(0, this, [this] {
        processBar_->setRange(0, 0);
        processBar_->show();
    });
}

// --- Opening, closing, placing.

StatusItemView* PanelController::statusItemView() {
    // Null when there is no delegate, which makes placement fall back to a guessed rectangle.
    return delegate_ != nullptr ? delegate_->statusItemViewForPanelController(this) : nullptr;
}

QRectF PanelController::statusRectForWindow() {
    // The result is in the bottom-left coordinates the placement math uses.
    StatusItemView* view = statusItemView();
    if (view != nullptr) {
        // With a view, this is its global rect with y lowered by one rect height.
        QRectF rect = view->globalRect();
        rect.moveTop(rect.y() - rect.height());
        return rect;
    }
    // The empty rect is invalid, so the primary screen is used; the guess is centred, x = round((W
    // - kLength) / 2), at y = H - 2 * thickness.
    const QRectF screen = screenFrameFor({});
    const qreal thickness = StatusItemView::kStatusBarThickness;
    return {whole((screen.width() - StatusItemView::kLength) * 0.5),
            screen.height() - 2.0 * thickness, StatusItemView::kLength, thickness};
}

QRectF PanelController::screenFrameFor(const QRectF& statusRect) const {
    // Uses the screen holding the status rect's centre, then the primary screen; with no screen at
    // all, it returns a panel-sized rect at the origin.
    const QScreen* screen = nullptr;
    if (statusRect.isValid()) {
        screen = QGuiApplication::screenAt(
            BottomLeftFrames::screenToGlobal(statusRect).center().toPoint());
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return {0.0, 0.0, kPanelWidth, kPanelHeight};
    }
    return BottomLeftFrames::globalToScreen(QRectF(screen->geometry()));
}

QRectF PanelController::panelFrame(const QRectF& statusRect, const QRectF& screenFrame,
                                   bool preview) {
    // x centres the panel on the item; the panel's upper edge, y + height, lines up with the
    // status rect's upper edge.
    const qreal height = preview ? kPreviewHeight : kPanelHeight;
    qreal x = whole(statusRect.x() + statusRect.width() * 0.5 - 0.5 * kPanelWidth);
    const qreal y = statusRect.y() + statusRect.height() - height;
    const qreal rightLimit = screenFrame.x() + screenFrame.width() - kScreenMargin;
    // The overflow is subtracted, leaving the right edge exactly on the limit: x = rightLimit -
    // kPanelWidth.
    if (x + kPanelWidth > rightLimit) {
        x -= x + kPanelWidth - rightLimit;
    }
    // A tray may sit at the screen's left edge: the panel keeps inside that edge as well.
    const qreal leftLimit = screenFrame.x() + kScreenMargin;
    // This clamp runs last, so on a screen narrower than the panel plus both margins the left edge
    // wins.
    if (x < leftLimit) {
        x = leftLimit;
    }
    // A tray at the bottom of the screen: the panel opens above the item instead.
    if (y < screenFrame.y()) {
        // Placed with y = statusRect.y + 2 * statusRect.height, clear of the item.
        return {x, statusRect.y() + 2.0 * statusRect.height(), kPanelWidth, height};
    }
    return {x, y, kPanelWidth, height};
}

bool PanelController::hangsBelow(const QRectF& statusRect, const QRectF& panelFrame) {
    // In the normal case the two upper edges are equal, so this is true and the arrow is on top;
    // in the flipped case the panel sits higher and this is false.
    return panelFrame.y() + panelFrame.height() <= statusRect.y() + statusRect.height();
}

int PanelController::arrowX(const QRectF& statusRect, const QRectF& panelFrame) {
    // This is the item's centre measured from the panel's left edge; for example, a centre at 512
    // with the panel at x = 400 gives 112.
    const int value =
        static_cast<int>(whole(statusRect.x() + statusRect.width() * 0.5) - panelFrame.x());
    // The arrow stays on the straight part of the top edge, clear of the rounded corners.
    const int margin = 1 + BackgroundView::kCornerRadius + BackgroundView::kArrowWidth / 2;
    const int widest = static_cast<int>(panelFrame.width()) - margin;
    // Clamped to [margin, width - margin]; if the panel is narrower than twice the margin, the max
    // keeps the bounds ordered and the arrow pins at margin.
    return std::clamp(value, margin, std::max(margin, widest));
}

int PanelController::openDurationMs(bool fromClick, Qt::KeyboardModifiers modifiers) {
    // Only the Shift flag is tested, so Shift held together with other modifiers also gives the
    // slow 1.5 s open.
    if (fromClick && modifiers.testFlag(Qt::ShiftModifier)) {
        return 1500;
    }
    return 150;
}

void PanelController::openPanel() {
    ScopedTrace trace(kClass, "openPanel");
    Panel* panel = window();
    const QRectF statusRect = statusRectForWindow();
    const QRectF screenFrame = screenFrameFor(statusRect);
    const QRectF frame =
        panelFrame(statusRect, screenFrame, SessionFlags::shared().panelPreviewActive.isYes());

    StatusItemView* view = statusItemView();
    // With no view there is nothing to wait for: the fallback rect is all there is.
    const bool itemPlaced = view == nullptr || view->hasKnownGeometry();
    // Only a click on the item can slow the animation or log the geometry.
    const bool fromClick = view != nullptr && view->isHandlingClick();
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    const int duration = openDurationMs(fromClick, modifiers);
    // Exactly Shift+Alt, with no other modifier, logs the three rects in the form {{x, y}, {w,
    // h}}.
    if (fromClick && modifiers == (Qt::ShiftModifier | Qt::AltModifier)) {
        const auto text = [](const QRectF& r) {
            return QStringLiteral("{{%1, %2}, {%3, %4}}")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        Logger::log(
            QStringLiteral("Icon is at %1\n\tMenu is on screen %2\n\tWill be animated to %3")
                .arg(text(statusRect), text(screenFrame), text(frame)));
    }

    // The window moves from the item's rect to the panel frame; both are converted to Qt's global
    // top-left coordinates.
    const QRect start = BottomLeftFrames::screenToGlobal(statusRect).toRect();
    const QRect end = BottomLeftFrames::screenToGlobal(frame).toRect();
    // An earlier open or close animation is stopped before a new one drives the window's geometry
    // and opacity.
    if (animation_ != nullptr) {
        animation_->stop();
        animation_->deleteLater();
    }
    backgroundView_->setArrowOnTop(hangsBelow(statusRect, frame));
    backgroundView_->setArrowX(arrowX(statusRect, frame));
    // An arrow at a guessed corner would point at nothing.
    backgroundView_->setArrowShown(itemPlaced);
    // Once the item is placed, any earlier wait is dropped. Otherwise the panel opens at the
    // guessed place, and placeUnderItem moves it once the item reports its geometry.
    if (itemPlaced) {
        stopWaitingForTheItem();
    } else {
        trace.log(QStringLiteral("the tray has not placed the status item yet"));
        waitForTheItem(view);
    }
    // Without animations, the window jumps to its final frame and windowDidResize aims the arrow
    // from the real geometry.
    if (!animationsEnabled.load()) {
        panel->setGeometry(end);
        panel->setWindowOpacity(1.0);
        panel->show();
        panel->raise();
        panel->activateWindow();
        windowDidResize();
        // After the layout the open is part of is applied.
        QTimer::singleShot(0, this, [this] { focusOnOpen(); });
        return;
    }
    // The window starts fully transparent at the item's rect; it then moves and fades in together,
    // over the same duration.
    panel->setWindowOpacity(0.0);
    panel->setGeometry(start);
    panel->show();
    panel->raise();
    panel->activateWindow();

    animation_ = new QParallelAnimationGroup(this);
    auto* move = new QPropertyAnimation(panel, "geometry", animation_);
    move->setDuration(duration);
    move->setEndValue(end);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", animation_);
    fade->setDuration(duration);
    fade->setEndValue(1.0);
    animation_->addAnimation(move);
    animation_->addAnimation(fade);
    // The group deletes itself when it stops.
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
    // The focus moves once the animation should be over; using this as the context drops the call
    // if the controller is gone by then.
    QTimer::singleShot(duration, this, [this] { focusOnOpen(); });
}

void PanelController::focusOnOpen() {
    // The sign-in form starts at its user name, as a sign-in form does; otherwise the focus
    // goes where it always went.
    if (usernameField_->isVisibleTo(window_.get())) {
        usernameField_->setFocus();
    } else {
        searchField_->setFocus();
    }
}

void PanelController::waitForTheItem(StatusItemView* view) {
    // Nothing to do when already waiting on this view. Otherwise the old wait ends first, so at
    // most one connection and one awaited item exist; openPanel passes a non-null view here, since
    // a null view counts as placed.
    if (awaitedItem_ == view && itemPlaced_) {
        return;
    }
    stopWaitingForTheItem();
    awaitedItem_ = view;
    itemPlaced_ = connect(view, &StatusItemView::geometryKnown, this, [this] { placeUnderItem(); });
    view->waitForGeometry();
}

void PanelController::stopWaitingForTheItem() {
    // A repeated call changes nothing more: disconnecting an empty connection has no effect, and
    // awaitedItem_ is already null.
    disconnect(itemPlaced_);
    itemPlaced_ = {};
    if (awaitedItem_ != nullptr) {
        awaitedItem_->stopWaitingForGeometry();
    }
    awaitedItem_ = nullptr;
}

void PanelController::placeUnderItem() {
    ScopedTrace trace(kClass, "placeUnderItem");
    // The wait ends first, so only the first geometry report is acted on; a panel that is closed
    // or never loaded is left alone.
    stopWaitingForTheItem();
    if (window_ == nullptr || !hasActivePanel_) {
        return;
    }
    if (animation_ != nullptr) {
        animation_->stop();
        animation_->deleteLater();
    }
    // Any animation is cut short, and the window jumps to the recomputed frame, fully opaque, with
    // the arrow now shown.
    const QRectF statusRect = statusRectForWindow();
    const QRectF frame = panelFrame(statusRect, screenFrameFor(statusRect),
                                    SessionFlags::shared().panelPreviewActive.isYes());
    backgroundView_->setArrowOnTop(hangsBelow(statusRect, frame));
    backgroundView_->setArrowX(arrowX(statusRect, frame));
    backgroundView_->setArrowShown(true);
    window_->setGeometry(BottomLeftFrames::screenToGlobal(frame).toRect());
    window_->setWindowOpacity(1.0);
}

void PanelController::closePanel() {
    ScopedTrace trace(kClass, "closePanel");
    // Runs even without a window, so the item stops waiting.
    stopWaitingForTheItem();
    if (window_ == nullptr) {
        return;
    }
    Panel* panel = window_.get();
    if (animation_ != nullptr) {
        animation_->stop();
        animation_->deleteLater();
    }
    // Without animations the window hides at once; its opacity is left as it is, and the next open
    // sets it again.
    if (!animationsEnabled.load()) {
        panel->hide();
        return;
    }
    // The fade lasts 100 ms and the hide comes at 200 ms; the timer's context is the panel, so the
    // hide goes with the window if it is destroyed.
    animation_ = new QParallelAnimationGroup(this);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", animation_);
    fade->setDuration(100);
    fade->setEndValue(0.0);
    animation_->addAnimation(fade);
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
    QTimer::singleShot(200, panel, [this, panel] {
        // A panel opened again meanwhile stays.
        if (!hasActivePanel_) {
            panel->hide();
        }
    });
}

void PanelController::windowWillClose() {
    // Closing the window counts as closing the panel.
    setHasActivePanel(false);
}

void PanelController::windowDidResignKey() {
    // Only a visible, open panel records when it lost focus; closedByTheItemsClick reads that time
    // if the same click then asks to open the panel again.
    if (window_ != nullptr && window_->isVisible() && hasActivePanel_) {
        resignedKeyAt_.start();
        setHasActivePanel(false);
    }
}

bool PanelController::closedByTheItemsClick() const {
    // The delegate's lookup takes a non-const controller, hence the cast; a timer that was never
    // started gives false.
    const StatusItemView* view =
        delegate_ != nullptr
            ? delegate_->statusItemViewForPanelController(const_cast<PanelController*>(this))
            : nullptr;
    return view != nullptr && view->isHandlingClick() && resignedKeyAt_.isValid() &&
           resignedKeyAt_.elapsed() < kClickAfterResignMs;
}

void PanelController::windowDidResize() {
    // Re-aims the arrow from the window's current geometry; the arrow's side is left unchanged.
    if (window_ == nullptr) {
        return;
    }
    const QRectF frame = BottomLeftFrames::globalToScreen(QRectF(window_->geometry()));
    backgroundView_->setArrowX(arrowX(statusRectForWindow(), frame));
}

// --- Sign-in and sign-out.

void PanelController::loginQUOR() {
    ScopedTrace trace(kClass, "loginQUOR");
    SessionFlags& session = SessionFlags::shared();
    // These flags are reset before validation, so even a rejected attempt clears the signed-out
    // state.
    session.signedOut.store(0);
    CurrentJob::shared().stopCurrentPrint.store(0);
    session.networkAlertCount.store(0);
    const QString typedName = usernameField_->text();
    // The name is trimmed for sign-in, but the display name is stored as typed.
    const QString userName = typedName.trimmed();
    const QString password = passwordField_->text();
    // Both fields are checked before returning, and each error sets the message and the focus.
    // When both are empty, the password's message and focus win because they come last, and both
    // announcements are queued.
    if (userName.isEmpty()) {
        Logger::log(QStringLiteral("Username is not valid"));
        errDisplayField_->setText(QStringLiteral("Username should not be empty"));
        usernameField_->setFocus();
        announceLater(QStringLiteral("Username should not be empty"));
    }
    if (password.isEmpty()) {
        Logger::log(QStringLiteral("Invalid password"));
        errDisplayField_->setText(QStringLiteral("Password should not be empty"));
        passwordField_->setFocus();
        announceLater(QStringLiteral("Password should not be empty"));
    }
    if (userName.isEmpty() || password.isEmpty()) {
        return;
    }
    session.loginFailureCount.store(0);
    processBar_->setRange(0, 0);
    processBar_->show();
    errDisplayField_->clear();
    // Stored as the text "yes" or "no", not as a bool.
    if (rememberMeMenu_->isChecked()) {
        UserDefaults::setValue(QStringLiteral("rememberMeSession"), QStringLiteral("yes"));
        Logger::log(QStringLiteral("Remember me enabled"));
    } else {
        UserDefaults::setValue(QStringLiteral("rememberMeSession"), QStringLiteral("no"));
        Logger::log(QStringLiteral("Remember me disabled"));
    }
    UserDefaults::setValue(QStringLiteral("displaynameSession"), typedName);
    // A sign-in without a job still writes the shared authorisation state, so it takes its
    // turn on the pipeline's thread; the panel waits for it, serving its events.
    const SignIn signIn = signInOverride.get();
    // The job key carries the name and a SHA-256 hex digest of the password, not the password
    // itself; the same credentials always give the same key.
    const QString key =
        QStringLiteral("panel sign-in %1 %2")
            .arg(userName, QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(),
                                                                        QCryptographicHash::Sha256)
                                                   .toHex()));
    PipelineExecutor::shared()
        .submit(key, QStringLiteral("panel sign-in"),
                [signIn, userName, password, session = SignInSession::current()] {
                    SignInSession::setForWorkInFlight(session);
                    if (SignInSession::ended(session)) {
                        return;
                    }
                    SessionFlags::shared().statusLogin.setYes();
                    // A test's override replaces the real authentication.
                    if (signIn) {
                        signIn(userName, password);
                    } else {
                        LoginController().ws1Auth(userName, password);
                    }
                })
        ->wait();
    // Once the job has finished or been skipped, the panel closes whatever the outcome.
    processBar_->hide();
    closePanel();
    setHasActivePanel(false);
}

void PanelController::showSigninPanel() {
    ScopedTrace trace(kClass, "showSigninPanel");
    // A sign-out is always asked first. Where it would cancel a job of this session, the
    // application's sign-out asks that question ("cancel your print and logout?") and this one
    // is left out; it asks it for exactly the jobs this read finds. A failed job's file kept for
    // its retry, or another user's row, is nothing the sign-out cancels.
    const QString storeFile = DatabaseController().storeFile();
    WindowStoreReads::read<bool>(
        this,
        [storeFile] { return !DatabaseController(storeFile).getLiveProcessingDetails().empty(); },
        [this](bool jobRunning) {
            if (jobRunning) {
                // With a live job, the application's forced sign-out takes over through the
                // forceSignout notification.
                NotificationCenter::defaultCenter().post(QStringLiteral("forceSignout"));
                return;
            }
            // Raised so the popover builds the sign-out question rather than the preferences menu;
            // the popover lowers the flag itself.
            SessionFlags::shared().signinPopoverRequested.setYes();
            // Anchored on the sign-out button's rect in its parent's coordinates. 500 is the width
            // limit, which the popover ignores, and the controls answer to this controller and the
            // delegate.
            MessagePopover::showRelativeToRect(
                signIn_->geometry(), signIn_->parentWidget(), MessagePopover::Edge::MaxY,
                QStringLiteral("Are you sure want to sign out ?"), 500.0, {this, delegate_});
        });
}

void PanelController::signinPanel() {
    ScopedTrace trace(kClass, "signinPanel");
    // The pre-fill values are read, but the form is emptied whatever they hold.
    UserDefaults::value(QStringLiteral("usernamePrePopulateVal"));
    UserDefaults::value(QStringLiteral("passwordPrePopulateVal"));
    Logger::log(QStringLiteral("PanelController:: signinPanel: pcTypeValue - %1")
                    .arg(plistText(QStringLiteral("pcTypeSession"))));
    // The ready-for-print list and the stored credentials and user id are dropped even when the
    // window was never loaded; only the switch to the empty form needs it.
    clearReadyForPrintArray();
    UserDefaults::setValue(QStringLiteral("usernameSession"), QVariant());
    UserDefaults::setValue(QStringLiteral("passwordSession"), QVariant());
    UserDefaults::setValue(QStringLiteral("userIdSession"), QVariant());
    if (window_ == nullptr) {
        return;
    }
    setListShown(false);
    showForm(true, true);
    usernameField_->clear();
    passwordField_->clear();
    signIn_->hide();
    errDisplayField_->clear();
}

void PanelController::clearReadyForPrintArray() {
    readyForPrintFiles_.reset();
    // The counter moves on every clear, including when the list was already empty.
    ++readyForPrintChanges_;
    SessionFlags::shared().clearReadyForPrint.setYes();
}

// --- Switches.

void PanelController::segControlClicked(int selectedTag) {
    ScopedTrace trace(kClass, "segControlClicked");
    // Segment 0 turns notifications ON; any other tag turns them OFF.
    UserDefaults::setValue(QStringLiteral("notificationStatus"),
                           selectedTag == 0 ? QStringLiteral("ON") : QStringLiteral("OFF"));
    Logger::log(QStringLiteral("clickedSegmentTag - %1").arg(selectedTag));
}

void PanelController::LoginControlClicked(int selectedTag) {
    ScopedTrace trace(kClass, "LoginControlClicked");
    QString error;
    // Enabling stores ON only when it succeeds.
    if (selectedTag == 0) {
        if (LoginItem::setEnabled(true, &error)) {
            UserDefaults::setValue(QStringLiteral("loginStatus"), QStringLiteral("ON"));
        } else {
            Logger::log(QStringLiteral("SMLoginItemSet Enabled"));
            trace.log(error);
        }
    } else {
        if (!LoginItem::setEnabled(false, &error)) {
            Logger::log(QStringLiteral("SMLoginItemSet Disabled"));
            trace.log(error);
        }
    }
    // After a disable, or after any call that left error text, the stored status is read back from
    // LoginItem. For example, a failed enable while the login item is off stores OFF.
    if (!error.isEmpty() || selectedTag != 0) {
        // The switch shows what the desktop will do at the next login.
        UserDefaults::setValue(QStringLiteral("loginStatus"), LoginItem::isEnabled()
                                                                  ? QStringLiteral("ON")
                                                                  : QStringLiteral("OFF"));
    }
    Logger::log(QStringLiteral("clickedSegmentTag - %1").arg(selectedTag));
}

void PanelController::announceLater(const QString& text) {
    // Screen readers hear the error once the focus has settled on the field.
    Announcer::announceLater(
        1000,
        [window = QPointer<QWidget>(window_.get())]() -> QWidget* {
            return window != nullptr ? Announcer::focusedElement(window) : nullptr;
        },
        text, Announcer::kHighPriority);
}
