#pragma once

#include "client/shell/LinkedView.h"

// The first introduction page (page "firstIntroScreen"), shown after the first sign-in on a
// personal computer: how to print with Quor.
class FirstIntroscreen : public LinkedView {
    Q_OBJECT
public:
    explicit FirstIntroscreen(QWidget* parent = nullptr);

    // Next.
    void goSecondScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
};
