/*
 * Builds the session time-out page: a slider from 1 to 60 minutes, a large label showing its
 * value, and a SliderScale of captions under it. Each slider change rewrites the label, the
 * slider's spoken value and SetupChoices::chosenSessionTimeout. Next writes "TimeoutSession", plus
 * the selected school's sign-on URL when there is one, through storeSettings. Only when that
 * succeeds does it post the move and clear the page's focus flag.
 */
#include "client/shell/wizard/SliderView.h"

#include "client/shell/PageParts.h"
#include "client/shell/wizard/SliderScale.h"
#include "client/state/SelectedSchool.h"
#include "client/state/SetupChoices.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ScopedTrace.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// Written without the locale: the text is stored and compared, and must not follow the
// desktop's digits or separators.
QString minutesText(int minutes) {
    // For example 15 gives "15 Mins", with Arabic digits whatever the desktop locale.
    return QString::number(minutes) + QStringLiteral(" Mins");
}

} // namespace

SliderView::SliderView(QWidget* parent)
    : LinkedView(QStringLiteral("timeoutSelectionScreen"), parent) {
    ScopedTrace trace("SliderView", "awakeFromNib");
    PageParts::background(this, "userSessionBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Session time-out"));
    PageParts::text(this, nullptr, {60, 300, 480, 44},
                    QStringLiteral("How long may a signed-in user leave this computer idle "
                                   "before Quor signs them out?"),
                    Qt::AlignCenter);

    auto* label = PageParts::text(this, "sessionTime", {200, 248, 200, 36},
                                  minutesText(kDefaultMinutes), Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    label->setFont(font);

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("userSessionSlider"));
    BottomLeftFrames::setFrame(slider, {70, 206, 460, 30});
    slider->setRange(kMinimumMinutes, kMaximumMinutes);
    // Page Up, Page Down or a click on the groove moves the slider by 5 minutes.
    slider->setPageStep(5);
    // Set before the connection below, so the starting value does not run showSliderValue, and
    // chosenSessionTimeout is left untouched until the slider first moves.
    slider->setValue(kDefaultMinutes);
    // The connection belongs to this page, so it ends when the page is destroyed.
    connect(slider, &QSlider::valueChanged, this, [this, slider] { showSliderValue(slider); });

    // The scale's frame below has the slider's x (70) and width (460), which keeps the ticks under
    // the handle positions; value 1 is captioned "No Timeout".
    auto* scale = new SliderScale(slider,
                                  {{1, QStringLiteral("No Timeout")},
                                   {15, QStringLiteral("15")},
                                   {30, QStringLiteral("30")},
                                   {45, QStringLiteral("45")},
                                   {60, QStringLiteral("60")}},
                                  this);
    scale->setObjectName(QStringLiteral("sessionTimeScale"));
    BottomLeftFrames::setFrame(scale, {70, 176, 460, 28});

    PageParts::picture(this, "userSessionWarningImage", {70, 100, 32, 32},
                       QStringLiteral("setup_warning"));
    PageParts::text(this, nullptr, {112, 88, 418, 56},
                    QStringLiteral("At \"No Timeout\" users stay signed in until they sign out "
                                   "themselves. Time-outs of 2 minutes or more warn the user one "
                                   "minute before the end."));

    auto* next = PageParts::button(this, "userSessionNextButton", PageParts::kNextButton,
                                   QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { goNextToSliderScreen(); });

    // Starts as "5 Mins", the label's text for kDefaultMinutes.
    slider->setProperty("accessibilityValueDescription", label->text());
    PageParts::describe(slider, QStringLiteral("Session timeout slider"),
                        QStringLiteral("This slider is used to set user session timeout"));
    PageParts::describe(
        next, QString(),
        QStringLiteral("This button will navigate to the print timeout selection screen"));
    // The scale is hidden from screen readers; the slider speaks its value through the description
    // property instead.
    PageParts::decorative(scale);
}

QLabel* SliderView::sessionTime() const {
    return findChild<QLabel*>(QStringLiteral("sessionTime"));
}

QSlider* SliderView::userSessionSlider() const {
    return findChild<QSlider*>(QStringLiteral("userSessionSlider"));
}

QAbstractButton* SliderView::userSessionNextButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("userSessionNextButton"));
}

void SliderView::showSliderValue(QSlider* slider) {
    ScopedTrace trace("SliderView", "showSliderValue");
    int minutes = slider->value();
    // Only values above 1 are shown in minutes; 1 or below shows "No Timeout" and stores 1, so any
    // lower value is raised to 1.
    if (minutes > 1) {
        sessionTime()->setText(minutesText(minutes));
    } else {
        sessionTime()->setText(QStringLiteral("No Timeout"));
        minutes = 1;
    }
    slider->setProperty("accessibilityValueDescription", sessionTime()->text());
    SetupChoices::shared().chosenSessionTimeout = minutes;
}

void SliderView::goNextToSliderScreen() {
    ScopedTrace trace("SliderView", "goNextToSliderScreen");
    SetupChoices& choices = SetupChoices::shared();
    const int chosen = choices.chosenSessionTimeout.load();
    // A stored 0 is sent as kDefaultMinutes (5), which matches the slider's starting position when
    // it was never moved.
    QVariantMap values{{QStringLiteral("TimeoutSession"), chosen == 0 ? kDefaultMinutes : chosen}};
    // A school without a web sign-on address leaves the stored one as it is.
    const QString shibURL = SelectedSchool::shared().shibURL.get();
    // The test is isNull, not isEmpty, so an empty but non-null URL is still written.
    if (!shibURL.isNull()) {
        values.insert(QStringLiteral("schoolShibUrlSession"), shibURL);
    }
    // When storing fails the page stays, nothing is posted, and the focus flag keeps its value.
    if (!storeSettings(values)) {
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("sliderViewToPromtView"));
    // The focus flag is cleared only after the move has been posted.
    choices.sessionTimeoutFocusSet = 0;
}

void SliderView::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // The slider is the widget pageDrawn is given to focus.
    pageDrawn(event, QStringLiteral("Lab Timeout Screen"),
              &SetupChoices::shared().sessionTimeoutFocusSet, userSessionSlider());
}
