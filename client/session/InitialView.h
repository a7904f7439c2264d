#pragma once

#include "client/shell/LinkedView.h"

#include <chrono>

class ClockTimer;
class QAbstractButton;

// The guest print's success page (page "guestSuccessMessageScreen"): the release code, then
// Done, which restarts the client so that nothing of the guest's session survives. On a shared
// computer the code must not wait for the next person: it leaves the screen a minute after it
// came.
class InitialView : public LinkedView {
    Q_OBJECT
public:
    explicit InitialView(QWidget* parent = nullptr);

    QAbstractButton* guestPrintSuccessDoneButton() const;
    QAbstractButton* guestPrintSuccessQuorButton() const;

    // Done: asks for the restart after one second.
    void guestPrintExit();

    // How long the code stays on screen.
    static constexpr std::chrono::seconds kCodeShownFor{60};

signals:
    void relaunchRequested(double seconds);
    // The code has been on screen for kCodeShownFor.
    void releaseCodeExpired();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ClockTimer* codeTimer_ = nullptr;
};
