#pragma once

#include "client/shell/LinkedView.h"

class QCheckBox;

// The guest-printing page of the set-up wizard (page "guestEnableScreen"), the last set-up page
// of a shared computer: whether people without an account may print one job as a guest.
class GuestEnableView : public LinkedView {
    Q_OBJECT
public:
    explicit GuestEnableView(QWidget* parent = nullptr);

    QCheckBox* guestEnableCheckBox() const;

    // The box was clicked.
    void checkBoxGuest();

    // Back to the print-prompt page.
    void goBackFromGuestEnableScreen();
    // Next: stores the choice and shows the login page.
    void goNextToGuestEnableScreen();

    // The box's state, 1 = on; follows the box.
    int guestEnableState = 1;

protected:
    void paintEvent(QPaintEvent* event) override;
};
