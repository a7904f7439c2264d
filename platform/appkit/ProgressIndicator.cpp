#include "platform/appkit/ProgressIndicator.h"

ProgressIndicator::ProgressIndicator(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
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

void ProgressIndicator::apply() {
    setProperty("animating", animating_);
    // An indeterminate bar that is not started stands still: shown empty.
    if (indeterminate_ && animating_) {
        setRange(0, 0);
    } else {
        setRange(0, 100);
        setValue(indeterminate_ ? 0 : static_cast<int>(value_));
    }
}
