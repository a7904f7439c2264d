#pragma once

#include <QAccessibleWidget>

class QAbstractItemView;

// What a screen reader sees of an item view whose rows are widgets (`setIndexWidget`): a list
// of those widgets, in row order, so their buttons can be reached and pressed. Qt's own view
// interface lists the model's cells and never the widgets laid over them.
class RowWidgetsAccessible : public QAccessibleWidget {
public:
    explicit RowWidgetsAccessible(QAbstractItemView* view);

    // Gives `view` this interface; call before anything asks for the view's interface, as the
    // first answer is kept.
    static void describe(QAbstractItemView* view);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QWidget* rowWidget(int index) const;
    QAbstractItemView* view() const;
};
