#pragma once

#include <QProgressBar>

class QTimer;

// A progress indicator: a spinner while indeterminate, a bar with a value when determinate.
// An indicator about as high as it is wide draws itself as a turning spinner while started and
// nothing while stopped; a wide one is the desktop's progress bar, which Qt animates by itself.
// Whether the indicator was started is kept as well, as the client's layouts start and stop it
// explicitly (dynamic property "animating").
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

    // True when the indicator draws itself as a spinner (indeterminate, about square).
    bool isSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply();
    void turn();

    bool indeterminate_ = true;
    bool animating_ = false;
    double value_ = 0.0;
    int step_ = 0;
    QTimer* turning_;
};
