#pragma once

#include <QProgressBar>

// A progress indicator: a spinner while indeterminate, a bar with a value when determinate.
// Qt animates an indeterminate bar by itself; whether the indicator was started is kept as
// well, as the client's layouts start and stop it explicitly (dynamic property "animating").
class ProgressIndicator : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget* parent = nullptr);

    void setIndeterminate(bool indeterminate);
    bool isIndeterminate() const { return indeterminate_; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    // Value of a determinate indicator, 0 to 100.
    void setDoubleValue(double value);
    double doubleValue() const { return value_; }

private:
    void apply();

    bool indeterminate_ = true;
    bool animating_ = false;
    double value_ = 0.0;
};
