#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;
class QLabel;
class QSlider;

// The session time-out page (page "timeoutSelectionScreen") of a shared computer: after how many
// minutes without activity a signed-in user is signed out; 1 means never. Next stores the
// choice ("TimeoutSession") and moves on to the lab print time-out.
class SliderView : public LinkedView {
    Q_OBJECT
public:
    static constexpr int kMinimumMinutes = 1;
    static constexpr int kMaximumMinutes = 60;
    static constexpr int kDefaultMinutes = 5;

    explicit SliderView(QWidget* parent = nullptr);

    QLabel* sessionTime() const;
    QSlider* userSessionSlider() const;
    QAbstractButton* userSessionNextButton() const;

    // The slider moved: the label and the chosen minutes follow it.
    void showSliderValue(QSlider* slider);
    // Next.
    void goNextToSliderScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
};
