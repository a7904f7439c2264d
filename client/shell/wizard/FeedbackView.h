#pragma once

#include "client/shell/LinkedView.h"

// The feedback page (page "feedbackScreen"); its close button closes the window in front.
class FeedbackView : public LinkedView {
    Q_OBJECT
public:
    explicit FeedbackView(QWidget* parent = nullptr);

    void closeFeedback();

protected:
    void paintEvent(QPaintEvent* event) override;
};
