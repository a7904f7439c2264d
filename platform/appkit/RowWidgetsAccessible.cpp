/*
 * Gives screen readers a list interface for item views marked by describe. The list's children are
 * the widgets set on column 0 of the root rows. describe installs a factory once per process and
 * sets kMark on the view. The factory then answers, with an interface over the view, both for a
 * marked view and for its viewport. The child functions walk the rows in order and count only rows
 * that have a widget, so index n is the n-th such widget.
 */
#include "platform/appkit/RowWidgetsAccessible.h"

#include <QAbstractItemView>

namespace {

// Set to true by describe. Views without it keep Qt's default interface.
constexpr const char* kMark = "rowWidgetsAccessible";

QAbstractItemView* markedView(QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    return view != nullptr && view->property(kMark).toBool() ? view : nullptr;
}

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (QAbstractItemView* view = markedView(object)) {
        return new RowWidgetsAccessible(view);
    }
    // The row widgets live in the view's viewport, which stands for the view: a row's parent
    // is then the list that holds it.
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->objectName() == QLatin1String("qt_scrollarea_viewport")) {
        // Only a viewport whose parent is a marked view is answered. Any other object gets null,
        // which leaves Qt's default interface in place.
        if (QAbstractItemView* view = markedView(widget->parentWidget())) {
            return new RowWidgetsAccessible(view);
        }
    }
    return nullptr;
}

} // namespace

RowWidgetsAccessible::RowWidgetsAccessible(QAbstractItemView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

void RowWidgetsAccessible::describe(QAbstractItemView* view) {
    // The static initialiser runs once even across threads, so the factory is never installed
    // twice however many views are described.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
    view->setProperty(kMark, true);
}

QAbstractItemView* RowWidgetsAccessible::view() const {
    // The constructor only accepts an item view, so this cast holds.
    return static_cast<QAbstractItemView*>(widget());
}

QWidget* RowWidgetsAccessible::rowWidget(int index) const {
    const QAbstractItemModel* model = view()->model();
    if (model == nullptr || index < 0) {
        return nullptr;
    }
    // Rows far from view have no widget yet; they join the list as they are made.
    int seen = 0;
    for (int row = 0; row < model->rowCount(view()->rootIndex()); ++row) {
        QWidget* cell = view()->indexWidget(model->index(row, 0, view()->rootIndex()));
        // Post-increment compares before counting. With widgets on rows 0 and 2, index 1 skips row
        // 1 and returns row 2's widget.
        if (cell != nullptr && seen++ == index) {
            return cell;
        }
    }
    return nullptr;
}

int RowWidgetsAccessible::childCount() const {
    const QAbstractItemModel* model = view()->model();
    if (model == nullptr) {
        return 0;
    }
    int count = 0;
    for (int row = 0; row < model->rowCount(view()->rootIndex()); ++row) {
        // Only column 0 is checked; widgets in other columns are not counted.
        count += view()->indexWidget(model->index(row, 0, view()->rootIndex())) != nullptr ? 1 : 0;
    }
    return count;
}

QAccessibleInterface* RowWidgetsAccessible::child(int index) const {
    QWidget* cell = rowWidget(index);
    return cell != nullptr ? QAccessible::queryAccessibleInterface(cell) : nullptr;
}

int RowWidgetsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAbstractItemModel* model = view()->model();
    if (child == nullptr || model == nullptr) {
        return -1;
    }
    int seen = 0;
    for (int row = 0; row < model->rowCount(view()->rootIndex()); ++row) {
        QWidget* cell = view()->indexWidget(model->index(row, 0, view()->rootIndex()));
        if (cell == nullptr) {
            continue;
        }
        // Compares the interface's object with the row widget itself, so an interface for anything
        // else gives -1.
        if (cell == child->object()) {
            return seen;
        }
        ++seen;
    }
    return -1;
}

QAccessibleInterface* RowWidgetsAccessible::childAt(int x, int y) const {
    // The point is in screen coordinates, like rect(). The first row whose rectangle contains it
    // wins, or null when none does.
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* row = child(i);
        if (row != nullptr && row->rect().contains(x, y)) {
            return row;
        }
    }
    return nullptr;
}
