#pragma once

#include "client/shell/LinkedView.h"

// The guest print page (page "guestPrintingScreen"): waits for the guest's job and shows its
// upload.
class GuestView : public LinkedView {
    Q_OBJECT
public:
    explicit GuestView(QWidget* parent = nullptr);

    // Back to the login page.
    void cancelGuestPrint();
};
