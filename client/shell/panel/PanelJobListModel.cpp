#include "client/shell/panel/PanelJobListModel.h"

#include "client/shell/panel/PanelController.h"

#include <QSize>

PanelJobListModel::PanelJobListModel(QObject* parent) : QAbstractListModel(parent) {}

void PanelJobListModel::setRows(QList<QVariantMap> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PanelJobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PanelJobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const QVariantMap& row = rows_.at(index.row());
    const bool group = PanelController::isGroupRow(row);
    switch (role) {
    // The row views draw the texts; the table itself shows none under them.
    case Qt::AccessibleTextRole:
        return group ? row.value(QStringLiteral("filestatus"))
                     : row.value(QStringLiteral("filename"));
    case Qt::SizeHintRole:
        return QSize(0, static_cast<int>(PanelController::heightOfRow(row)));
    case RowRole:
        return row;
    default:
        return {};
    }
}

Qt::ItemFlags PanelJobListModel::flags(const QModelIndex& index) const {
    // Rows cannot be selected.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
