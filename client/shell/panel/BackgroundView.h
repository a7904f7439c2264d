#pragma once

#include <QPainterPath>
#include <QWidget>

// The panel's background: its pattern, and the rounded body with the arrow that points at the
// status item. The arrow's tip is `arrowX` points from the left edge.
class BackgroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 8;
    static constexpr int kArrowWidth = 12;
    static constexpr int kCornerRadius = 6;

    explicit BackgroundView(QWidget* parent = nullptr);

    int arrowX() const { return arrowX_; }
    void setArrowX(int value);

    // The arrow points up at the item from the top edge, or, for a panel that opens above an
    // item at the bottom of the screen, down from the bottom edge. Turning it moves the
    // view's children with the body.
    bool isArrowOnTop() const { return arrowOnTop_; }
    void setArrowOnTop(bool onTop);

    // Without the arrow the body keeps its place and its top edge runs straight: the panel
    // shows it while it does not know where the item is.
    bool isArrowShown() const { return arrowShown_; }
    void setArrowShown(bool shown);

    // The body's outline with its arrow, in this view's coordinates.
    QPainterPath panelPath() const;
    // The pattern in use: "quor_notification" while the preview is shown, else "tooltip_login".
    static QString patternName();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int arrowX_ = 0;
    bool arrowOnTop_ = true;
    bool arrowShown_ = true;
};
