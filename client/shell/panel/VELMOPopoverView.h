#pragma once

#include <QColor>
#include <QWidget>

// The message popover's content view: a rounded gradient from its background colour to clear
// behind the controls. A clear colour (what both callers pass) lets the popup's own material
// show.
class VELMOPopoverView : public QWidget {
    Q_OBJECT
public:
    explicit VELMOPopoverView(const QColor& backgroundColour, QWidget* parent = nullptr);

    QColor backgroundColour() const { return backgroundColour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backgroundColour_;
};
