#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;
class QCheckBox;

// The print-prompt page (page "promptEnableScreen") of a shared computer: whether a lab user is
// asked, after each completed print, to stay signed in or sign out. Each click stores the box
// ("printPromptSession") at once.
class PromptEnableView : public LinkedView {
    Q_OBJECT
public:
    explicit PromptEnableView(QWidget* parent = nullptr);

    QCheckBox* promptCheckbox() const;
    QAbstractButton* promptNextButton() const;
    QAbstractButton* promptBackButton() const;

    // The box was clicked.
    void checkBoxState(QCheckBox* box);
    // Back.
    void goBackFromPromptScreen();
    // Next.
    void goNextToPromptScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
};
