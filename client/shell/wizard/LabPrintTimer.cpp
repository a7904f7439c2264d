/*
 * Builds the shared-computer lab print time-out page: a bold seconds label, a slider from
 * kMinimumSeconds to kMaximumSeconds with a scale beneath it, a warning, and Back and Next
 * buttons. Moving the slider updates the label and the slider's accessibility description, and
 * writes the seconds into SetupChoices. Next stores that choice (or the default while it is still
 * 0), plus the school's sign-in URL when there is one. Only after a successful store does it post
 * the move on. Back posts without storing.
 */
#include "client/shell/wizard/LabPrintTimer.h"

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

// Written without the locale, like every number the pages show or store.
QString secondsText(int seconds) {
    // QString::number ignores the locale, so 120 always reads "120 Secs".
    return QString::number(seconds) + QStringLiteral(" Secs");
}

} // namespace

LabPrintTimer::LabPrintTimer(QWidget* parent)
    : LinkedView(QStringLiteral("labPrintTimeoutScreen"), parent) {
    ScopedTrace trace("LabPrintTimer", "awakeFromNib");
    PageParts::background(this, "printSessionBgImage", QStringLiteral("setup_background"));
    PageParts::title(this, nullptr, {40, 352, 520, 36}, QStringLiteral("Print time-out"));
    PageParts::text(this, nullptr, {60, 300, 480, 44},
                    QStringLiteral("How long does a job printed while nobody is signed in wait "
                                   "for someone to sign in?"),
                    Qt::AlignCenter);

    // The label starts at the default, matching the slider value set below. Its name lets
    // labTimerPrint() find it later.
    auto* label = PageParts::text(this, "labTimerPrint", {200, 248, 200, 36},
                                  secondsText(kDefaultSeconds), Qt::AlignCenter);
    QFont font = label->font();
    // One and a half times the inherited point size: for example, 13 pt becomes 19.5 pt.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    label->setFont(font);

    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("printTimeoutSlider"));
    BottomLeftFrames::setFrame(slider, {70, 206, 460, 30});
    // Arrow keys move the slider 5 seconds and page keys move it 30. A drag can still land on any
    // whole second in between.
    slider->setRange(kMinimumSeconds, kMaximumSeconds);
    slider->setSingleStep(5);
    slider->setPageStep(30);
    // The value is set before the handler is connected, so neither the range clamp nor this value
    // stores anything at construction; chosenLabTimeout stays as it was until the user moves the
    // slider.
    slider->setValue(kDefaultSeconds);
    // With Qt's default tracking, each step of a drag and each key press runs ShowLabTimerSlider.
    connect(slider, &QSlider::valueChanged, this, [this, slider] { ShowLabTimerSlider(slider); });

    // Labels for slider values 10 through 300. Only the last one carries the unit.
    auto* scale = new SliderScale(slider,
                                  {{10, QStringLiteral("10")},
                                   {60, QStringLiteral("60")},
                                   {120, QStringLiteral("120")},
                                   {180, QStringLiteral("180")},
                                   {240, QStringLiteral("240")},
                                   {300, QStringLiteral("300 Secs")}},
                                  this);
    scale->setObjectName(QStringLiteral("printSessionScale"));
    BottomLeftFrames::setFrame(scale, {70, 176, 460, 28});

    PageParts::picture(this, "printSessionWarningImage", {70, 100, 32, 32},
                       QStringLiteral("setup_warning"));
    PageParts::text(this, nullptr, {112, 88, 418, 56},
                    QStringLiteral("When nobody signs in before the time is up, the job is "
                                   "deleted and nothing is printed."));

    auto* back = PageParts::button(this, "printSessionBackButton", PageParts::kBackButton,
                                   QStringLiteral("Back"));
    PageParts::onPress(back, [this] { LabPrintTimerToPreviousScreen(); });
    auto* next = PageParts::button(this, "printSessionNextButton", PageParts::kNextButton,
                                   QStringLiteral("Next"));
    next->setDefault(true);
    PageParts::onPress(next, [this] { LabPrintTimerToNextScreen(); });

    // The accessibility description starts as the label's text ("60 Secs"), before any move.
    // ShowLabTimerSlider keeps it current afterwards.
    slider->setProperty("accessibilityValueDescription", label->text());
    PageParts::describe(slider, QStringLiteral("Print timeout slider"),
                        QStringLiteral("This slider is used to set print timeout"));
    PageParts::describe(next, QString(),
                        QStringLiteral("This button will navigate to the prompt enable screen"));
    PageParts::describe(
        back, QString(),
        QStringLiteral("This button will navigate to the user session timeout selection screen"));
    // The scale is marked decorative, since the slider's own description already gives the value.
    PageParts::decorative(scale);
}

// Each accessor looks its child up by object name on every call, so it returns null if that name
// changes.
QLabel* LabPrintTimer::labTimerPrint() const {
    return findChild<QLabel*>(QStringLiteral("labTimerPrint"));
}

QSlider* LabPrintTimer::printTimeoutSlider() const {
    return findChild<QSlider*>(QStringLiteral("printTimeoutSlider"));
}

QAbstractButton* LabPrintTimer::printSessionNextButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("printSessionNextButton"));
}

QAbstractButton* LabPrintTimer::printSessionBackButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("printSessionBackButton"));
}

void LabPrintTimer::ShowLabTimerSlider(QSlider* slider) {
    ScopedTrace trace("LabPrintTimer", "ShowLabTimerSlider");
    const int seconds = slider->value();
    // The number is kept on the label as a property as well as in its text: for example, 120 and
    // "120 Secs".
    labTimerPrint()->setProperty("integerValue", seconds);
    labTimerPrint()->setText(secondsText(seconds));
    slider->setProperty("accessibilityValueDescription", labTimerPrint()->text());
    // This is written on every move, so leaving by Back still keeps the last position in the
    // shared choices that Next reads.
    SetupChoices::shared().chosenLabTimeout = seconds;
}

void LabPrintTimer::LabPrintTimerToNextScreen() {
    ScopedTrace trace("LabPrintTimer", "LabPrintTimerToNextScreen");
    SetupChoices& choices = SetupChoices::shared();
    // The slider never goes below 10, so 0 means it was never moved. In that case 60 is stored;
    // otherwise the chosen value is, for example 180.
    const int chosen = choices.chosenLabTimeout.load();
    QVariantMap values{{QStringLiteral("LabTimeout"), chosen == 0 ? kDefaultSeconds : chosen}};
    const QString shibURL = SelectedSchool::shared().shibURL.get();
    // Only a non-null URL is added under "schoolShibUrlSession". A null one leaves the key out.
    if (!shibURL.isNull()) {
        values.insert(QStringLiteral("schoolShibUrlSession"), shibURL);
    }
    // When the store fails, nothing is posted and the focus flag is kept, so the page stays and
    // Next can be pressed again.
    if (!storeSettings(values)) {
        return;
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("labPrintSliderToPrompt"));
    // The focus flag that pageDrawn receives below is reset whenever the page is left, by Next or
    // by Back.
    choices.labTimeoutFocusSet = 0;
}

void LabPrintTimer::LabPrintTimerToPreviousScreen() {
    ScopedTrace trace("LabPrintTimer", "LabPrintTimerToPreviousScreen");
    NotificationCenter::defaultCenter().post(QStringLiteral("labPrintTimerToSliderScreen"));
    SetupChoices::shared().labTimeoutFocusSet = 0;
}

void LabPrintTimer::paintEvent(QPaintEvent* event) {
    LinkedView::paintEvent(event);
    // This page passes pageDrawn its focus flag and the slider as the widget to focus.
    pageDrawn(event, QStringLiteral("Lab Print Timeout Screen"),
              &SetupChoices::shared().labTimeoutFocusSet, printTimeoutSlider());
}
