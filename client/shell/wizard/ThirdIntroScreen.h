#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;

// The third introduction page (page "thirdIntroScreen"): collecting a print at the printer, the
// demonstration video, Back to the second page and Finish, which closes the window.
class ThirdIntroScreen : public LinkedView {
    Q_OBJECT
public:
    explicit ThirdIntroScreen(QWidget* parent = nullptr);

    QAbstractButton* introVideoButton() const;
    QAbstractButton* introFinishButton() const;
    QAbstractButton* introBackButton() const;

    // Finish.
    void goSchoolListScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
};
