#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;

// The guest print's success page (page "guestSuccessMessageScreen"): the release code, then
// Done, which restarts the client so that nothing of the guest's session survives.
class InitialView : public LinkedView {
    Q_OBJECT
public:
    explicit InitialView(QWidget* parent = nullptr);

    QAbstractButton* guestPrintSuccessDoneButton() const;
    QAbstractButton* guestPrintSuccessQuorButton() const;

    // Done: asks for the restart after one second.
    void guestPrintExit();

signals:
    void relaunchRequested(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
};
