/*
 * Builds the first introduction page from page parts: a background, a title, two centred texts, a
 * picture with numbered steps beside it, a closing note and a default Next button. Next only posts
 * the "firstIntroToSecondScreen" notification on the default center. The page changes nothing
 * itself.
 */
#include "client/shell/wizard/FirstIntroscreen.h"

#include "client/shell/PageParts.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

#include <QLabel>
#include <QPushButton>

FirstIntroscreen::FirstIntroscreen(QWidget* parent)
    : LinkedView(QStringLiteral("firstIntroScreen"), parent) {
    PageParts::background(this, nullptr, QStringLiteral("intro_background"));
    // The y values fall as the parts go down the page (title 352, steps 150, note 70), so the
    // frames count y up from the bottom.
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Welcome to Quor"));
    PageParts::text(this, nullptr, {60, 310, 480, 36},
                    QStringLiteral("You are signed in. Printing works from every application "
                                   "on this computer."),
                    Qt::AlignCenter);
    PageParts::picture(this, nullptr, {70, 150, 140, 130}, QStringLiteral("intro_print"));
    // The bold numbers and line breaks depend on the label reading this text as rich text.
    PageParts::text(this, nullptr, {230, 150, 310, 130},
                    QStringLiteral("<b>1.</b> Open your document and choose <b>Print</b>.<br><br>"
                                   "<b>2.</b> Pick the <b>Quor</b> printer and print as usual."
                                   "<br><br><b>3.</b> Quor sends the job to your account."));
    PageParts::text(this, nullptr, {60, 70, 480, 40},
                    QStringLiteral("Nothing comes out yet: you collect the print at a Quor "
                                   "printer of your choice."),
                    Qt::AlignCenter);
    auto* next = PageParts::button(this, nullptr, PageParts::kNextButton, QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { goSecondScreen(); });
}

void FirstIntroscreen::goSecondScreen() {
    ScopedTrace trace("FirstIntroscreen", "goSecondScreen");
    // Posting the notification is the whole effect of Next here.
    NotificationCenter::defaultCenter().post(QStringLiteral("firstIntroToSecondScreen"));
}

void FirstIntroscreen::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // This page passes pageDrawn no focus flag or focus widget.
    pageDrawn(event, QStringLiteral("First Intro Screen"));
}
