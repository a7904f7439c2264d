/*
 * A QProgressBar that shows a value, runs Qt's busy bar, or paints its own turning spokes. Each
 * setter stores its field and calls apply. apply sets the range and value, the "animating"
 * property, and whether the turning_ timer runs. Each timer tick steps step_ and repaints, and
 * paintEvent draws from step_ when isSpinner holds. showEvent and hideEvent tie the timer to
 * visibility.
 */
#include "platform/appkit/ProgressIndicator.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {
// Twelve spokes at 80 ms a step make one full turn in 960 ms.
constexpr int kSpokes = 12;
constexpr int kTurnMs = 80;
} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent)
    : QProgressBar(parent), turning_(new QTimer(this)) {
    setTextVisible(false);
    turning_->setInterval(kTurnMs);
    connect(turning_, &QTimer::timeout, this, &ProgressIndicator::turn);
    // Starts indeterminate and stopped: range 0 to 100 at value 0, with the timer idle.
    apply();
}

void ProgressIndicator::setIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    apply();
}

void ProgressIndicator::startAnimation() {
    animating_ = true;
    apply();
}

void ProgressIndicator::stopAnimation() {
    animating_ = false;
    apply();
}

void ProgressIndicator::setDoubleValue(double value) {
    value_ = value;
    apply();
}

bool ProgressIndicator::isSpinner() const {
    // Counts as a spinner when the width is at most twice the height. 32 by 16 qualifies; 40 by 16
    // is a bar.
    return indeterminate_ && width() <= 2 * height();
}

void ProgressIndicator::apply() {
    setProperty("animating", animating_);
    // An indeterminate bar that is not started stands still: shown empty.
    if (indeterminate_ && animating_) {
        // A zero range makes QProgressBar show its own busy animation, which is what a wide
        // indicator uses.
        setRange(0, 0);
    } else {
        setRange(0, 100);
        // The value is truncated, so 42.9 shows as 42.
        setValue(indeterminate_ ? 0 : static_cast<int>(value_));
    }
    // Only a started spinner on screen turns; a stopped one draws nothing.
    if (indeterminate_ && animating_ && isVisible()) {
        // isVisible is false before the first show, so starting a hidden indicator only records
        // the state. showEvent runs apply again to start the timer.
        turning_->start();
    } else {
        turning_->stop();
    }
    update();
}

void ProgressIndicator::turn() {
    step_ = (step_ + 1) % kSpokes;
    update();
}

void ProgressIndicator::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    apply();
}

void ProgressIndicator::hideEvent(QHideEvent* event) {
    QProgressBar::hideEvent(event);
    turning_->stop();
}

void ProgressIndicator::paintEvent(QPaintEvent* event) {
    if (!isSpinner()) {
        QProgressBar::paintEvent(event);
        return;
    }
    if (!animating_) {
        // A stopped spinner draws nothing, not even the bar's frame.
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = palette().color(QPalette::WindowText);
    // Spokes fading behind the leading one, which moves one place on each turn.
    for (int i = 0; i < kSpokes; ++i) {
        QColor spoke = ink;
        // Age is how many steps a spoke trails the leading one, where i equal to step_ gives 0.
        // Alpha falls from 1.0 at age 0 to 0.25 at age 11.
        const int age = (step_ - i + kSpokes) % kSpokes;
        spoke.setAlphaF(1.0 - 0.75 * age / static_cast<double>(kSpokes - 1));
        painter.setPen(QPen(spoke, std::max(1.5, side * 0.09), Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        // For a 24-pixel side, spokes run from 5.28 to 10.56 pixels out from the centre, with a
        // pen width of max(1.5, 2.16).
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.44));
        painter.restore();
    }
}
