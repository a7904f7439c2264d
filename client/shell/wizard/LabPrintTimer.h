#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;
class QLabel;
class QSlider;

// The lab print time-out page (page "labPrintTimeoutScreen") of a shared computer: how many
// seconds a job printed while nobody is signed in waits for a sign-in before it is deleted. Next
// stores the choice ("LabTimeout") and moves on to the print prompt; Back returns to the session
// time-out.
class LabPrintTimer : public LinkedView {
    Q_OBJECT
public:
    // The slider starts above 0: a stored 0 would mean "no hold" to the print hold, while the
    // page reads 0 as "not moved".
    static constexpr int kMinimumSeconds = 10;
    static constexpr int kMaximumSeconds = 300;
    static constexpr int kDefaultSeconds = 60;

    explicit LabPrintTimer(QWidget* parent = nullptr);

    QLabel* labTimerPrint() const;
    QSlider* printTimeoutSlider() const;
    QAbstractButton* printSessionNextButton() const;
    QAbstractButton* printSessionBackButton() const;

    // The slider moved: the label and the chosen seconds follow it.
    void ShowLabTimerSlider(QSlider* slider);
    // Next.
    void LabPrintTimerToNextScreen();
    // Back.
    void LabPrintTimerToPreviousScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
};
