#pragma once

#include "client/shell/LinkedView.h"

// The second introduction page (page "secondIntroScreen"): the status item and its panel. Moving
// on raises the panel-preview flag for a moment.
class SecondIntroScreen : public LinkedView {
    Q_OBJECT
public:
    static constexpr int kPreviewMilliseconds = 1000;

    explicit SecondIntroScreen(QWidget* parent = nullptr);

    // Back.
    void goFirstScreen();
    // Next: the panel preview, then the third page.
    void goThirdScreen();
    // Ends the panel preview.
    static void clearMenu();

    // Replaces the preview's 1.0 s (tests); a negative value restores it.
    static void setPreviewDelayForTesting(int milliseconds);

protected:
    void paintEvent(QPaintEvent* event) override;
};
