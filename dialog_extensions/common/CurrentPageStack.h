#pragma once

#include <QStackedWidget>

// A tab view without tabs that is only as big as the page it shows: a short page leaves no
// empty band for the tallest one, and the panel around it shrinks and grows as the pages
// change.
//
// A stack's layout asks every page, shown or not, for its height at a width, so the stack
// answers through its size hints instead: the page's height at the stack's own width once it
// is laid out, asked again when that width changes.
class CurrentPageStack : public QStackedWidget {
public:
    explicit CurrentPageStack(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize fitted(QSize pageSize) const;
};
