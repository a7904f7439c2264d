#pragma once

#include <QLabel>

// A one-line label that ends its text with "…" where the text is wider than the label; the
// text itself stays whole (text(), the tooltip and assistive technology get all of it).
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
