/*
 * Builds the second introduction page about the menu-bar panel, with Back and Next buttons that
 * post navigation notifications. Next also starts a panel preview. It sets the session's
 * panelPreviewActive flag, asks ViewNavigation to toggle the panel and posts the move on. It then
 * schedules clearMenu to reset the flag after kPreviewMilliseconds, or after the delay set for
 * tests.
 */
#include "client/shell/wizard/SecondIntroScreen.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/PageParts.h"
#include "client/state/SessionFlags.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <atomic>

namespace {
// -1 means no override. Any value of 0 or more replaces kPreviewMilliseconds, and 0 ends the
// preview on the next pass of the event loop.
std::atomic<int> previewDelayOverride{-1};
}

SecondIntroScreen::SecondIntroScreen(QWidget* parent)
    : LinkedView(QStringLiteral("secondIntroScreen"), parent) {
    PageParts::background(this, nullptr, QStringLiteral("intro_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Quor in the menu bar"));
    PageParts::text(this, nullptr, {60, 310, 480, 36},
                    QStringLiteral("Quor keeps running in the menu bar of your desktop."),
                    Qt::AlignCenter);
    PageParts::picture(this, nullptr, {70, 150, 140, 130}, QStringLiteral("intro_menubar"));
    PageParts::text(this, nullptr, {230, 150, 310, 130},
                    QStringLiteral("Click the Quor icon to open your panel:<br><br>"
                                   "\u2022 jobs ready to print with their release codes<br>"
                                   "\u2022 jobs still uploading, and failed ones to retry<br>"
                                   "\u2022 your preferences and signing out"));
    auto* back = PageParts::button(this, nullptr, PageParts::kBackButton, QStringLiteral("Back"));
    PageParts::onPress(back, [this] { goFirstScreen(); });
    auto* next = PageParts::button(this, nullptr, PageParts::kNextButton, QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { goThirdScreen(); });
}

void SecondIntroScreen::goFirstScreen() {
    ScopedTrace trace("SecondIntroScreen", "goFirstScreen");
    NotificationCenter::defaultCenter().post(QStringLiteral("secondIntroToFirstScreen"));
}

void SecondIntroScreen::goThirdScreen() {
    ScopedTrace trace("SecondIntroScreen", "goThirdScreen");
    SessionFlags::shared().panelPreviewActive.setYes();
    // A new controller owns no status item, so the panel it is asked to toggle stays closed.
    ViewNavigation().togglePanel();
    NotificationCenter::defaultCenter().post(QStringLiteral("secondIntroToThirdScreen"));
    // The override is read on each Next, so a delay set by a test applies to the next preview.
    const int delay = previewDelayOverride.load();
    // The application owns the timer: the preview ends even if the page has gone.
    QTimer::singleShot(delay >= 0 ? delay : kPreviewMilliseconds, QCoreApplication::instance(),
                       [] { clearMenu(); });
}

// Static and capturing nothing, so the timer can run it after the page is destroyed.
void SecondIntroScreen::clearMenu() {
    ScopedTrace trace("SecondIntroScreen", "clearMenu");
    SessionFlags::shared().panelPreviewActive.setNo();
}

void SecondIntroScreen::setPreviewDelayForTesting(int milliseconds) {
    // Setting -1 brings back kPreviewMilliseconds.
    previewDelayOverride = milliseconds;
}

void SecondIntroScreen::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // This page passes pageDrawn no focus flag or focus widget.
    pageDrawn(event, QStringLiteral("Second Intro Screen"));
}
