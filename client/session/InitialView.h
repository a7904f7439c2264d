#pragma once

#include "client/shell/LinkedView.h"

// The guest print's success page (page "guestSuccessMessageScreen"): the release code, then
// Done.
class InitialView : public LinkedView {
    Q_OBJECT
public:
    explicit InitialView(QWidget* parent = nullptr);
};
