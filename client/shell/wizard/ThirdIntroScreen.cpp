#include "client/shell/wizard/ThirdIntroScreen.h"

#include "client/shell/PageParts.h"
#include "client/state/SetupChoices.h"
#include "client/state/ViewCommand.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

#include <QLabel>
#include <QPushButton>

ThirdIntroScreen::ThirdIntroScreen(QWidget* parent)
    : LinkedView(QStringLiteral("thirdIntroScreen"), parent) {
    PageParts::background(this, "introBgImage", QStringLiteral("intro_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Collect your print"));
    PageParts::text(this, "introPoint1Label", {80, 290, 440, 28},
                    QStringLiteral("<b>1.</b> Go to any Quor printer."));
    PageParts::text(this, "introPoint2aLabel", {80, 260, 440, 28},
                    QStringLiteral("<b>2.</b> Enter the release code shown in your panel,"));
    // Indented 20 points past the step label above, as the continuation of step 2; it is made
    // decorative below.
    PageParts::text(this, "introPoint2bLabel", {100, 234, 420, 28},
                    QStringLiteral("or sign in at the printer with your Quor account."));
    PageParts::text(this, "introGroupaLabel", {80, 180, 440, 24},
                    QStringLiteral("<b>New to Quor?</b>"));
    PageParts::text(this, "introGroupbLabel", {80, 156, 440, 24},
                    QStringLiteral("A short video shows a print from your desk to the printer,"));
    PageParts::text(this, "introGroupcLabel", {80, 132, 440, 24}, QStringLiteral("step by step."));
    auto* video = PageParts::button(this, "introVideoButton", {80, 86, 170, 34},
                                    QStringLiteral("Watch the video"));
    auto* back =
        PageParts::button(this, "introBackButton", PageParts::kBackButton, QStringLiteral("Back"));
    // The lambda captures nothing, so Back does not depend on this page's state; the trace still
    // uses the name goSecondScreen.
    PageParts::onPress(back, [] {
        ScopedTrace trace("ThirdIntroScreen", "goSecondScreen");
        NotificationCenter::defaultCenter().post(QStringLiteral("thirdToSecondScreen"));
    });
    auto* finish = PageParts::button(this, "introFinishButton", PageParts::kNextButton,
                                     QStringLiteral("Finish"));
    finish->setDefault(true);
    // Return presses Finish, because it is the default button.
    PageParts::onPress(finish, [this] { goSchoolListScreen(); });
    // Between Back and Finish.
    auto* copyright =
        PageParts::text(this, "copyrightBgImage", {140, 18, 320, 34},
                        QStringLiteral("\u00a9 Quor. All rights reserved."), Qt::AlignCenter);
    // The colour comes from the palette's mid role, so it follows the widget's palette rather than
    // a fixed colour.
    copyright->setStyleSheet(QStringLiteral("color: palette(mid);"));

    PageParts::describe(video, QString(),
                        QStringLiteral("This button will navigate to the browser and play the "
                                       "demonstration video for the first time user"));
    PageParts::describe(
        finish, QString(),
        QStringLiteral("This button will close the introduction screen of this application"));
    for (const char* decorative :
         {"copyrightBgImage", "introPoint2bLabel", "introGroupbLabel", "introGroupcLabel"}) {
        PageParts::decorative(findChild<QWidget*>(QLatin1String(decorative)));
    }
}

QAbstractButton* ThirdIntroScreen::introVideoButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("introVideoButton"));
}

QAbstractButton* ThirdIntroScreen::introBackButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("introBackButton"));
}

QAbstractButton* ThirdIntroScreen::introFinishButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("introFinishButton"));
}

void ThirdIntroScreen::goSchoolListScreen() {
    ScopedTrace trace("ThirdIntroScreen", "goSchoolListScreen");
    // Cleared before either notification is posted.
    SetupChoices::shared().thirdIntroFocusSet = 0;
    NotificationCenter::defaultCenter().post(QStringLiteral("nextToThirdScreen"));
    // Posted after the move notification, so the move is announced before the window is asked to
    // close.
    ViewCommand::post(QStringLiteral("closeWindow"));
}

void ThirdIntroScreen::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    pageDrawn(event, QStringLiteral("Third Intro Screen"),
              &SetupChoices::shared().thirdIntroFocusSet, introVideoButton());
}
