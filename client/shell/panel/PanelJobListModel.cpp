#include "client/shell/panel/PanelJobListModel.h"

#include "client/shell/panel/PanelController.h"

#include <QHash>
#include <QSet>
#include <QSize>

PanelJobListModel::PanelJobListModel(QObject* parent) : QAbstractListModel(parent) {}

QString PanelJobListModel::identityOf(const QVariantMap& row) {
    if (PanelController::isGroupRow(row)) {
        return QStringLiteral("group\n") + row.value(QStringLiteral("filestatus")).toString();
    }
    const QString uuid = row.value(QStringLiteral("uuid")).toString();
    if (!uuid.isEmpty()) {
        return QStringLiteral("job\n") + uuid;
    }
    // The service's files carry no uuid.
    return QStringLiteral("ready\n") + row.value(QStringLiteral("releaseCode")).toString() +
           QLatin1Char('\n') + row.value(QStringLiteral("filename")).toString() +
           QLatin1Char('\n') + row.value(QStringLiteral("uploadTime")).toString();
}

QStringList PanelJobListModel::identitiesOf(const QList<QVariantMap>& rows) {
    // Equal rows (the same file listed twice) are told apart by their count.
    QHash<QString, int> seen;
    QStringList ids;
    ids.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        const QString id = identityOf(row);
        const int n = seen[id]++;
        ids << (n == 0 ? id : id + QLatin1Char('\n') + QString::number(n));
    }
    return ids;
}

void PanelJobListModel::removeRowsNotIn(const QStringList& wanted) {
    const QSet<QString> kept(wanted.cbegin(), wanted.cend());
    int r = static_cast<int>(ids_.size()) - 1;
    while (r >= 0) {
        if (kept.contains(ids_.at(r))) {
            --r;
            continue;
        }
        // One removal for each run of rows that are gone.
        int first = r;
        while (first > 0 && !kept.contains(ids_.at(first - 1))) {
            --first;
        }
        beginRemoveRows({}, first, r);
        rows_.remove(first, r - first + 1);
        ids_.remove(first, r - first + 1);
        endRemoveRows();
        r = first - 1;
    }
}

QList<int> PanelJobListModel::setRows(QList<QVariantMap> rows) {
    const QStringList wanted = identitiesOf(rows);
    QList<int> remake;
    if (wanted == ids_ && rows == rows_) {
        return remake;
    }
    removeRowsNotIn(wanted);
    const QSet<QString> kept(ids_.cbegin(), ids_.cend());

    // What is left is in the old order; walk the new one, moving kept rows up to their place
    // and inserting new ones in runs.
    for (int i = 0; i < wanted.size();) {
        if (i < ids_.size() && ids_.at(i) == wanted.at(i)) {
            if (rows_.at(i) != rows.at(i)) {
                rows_[i] = rows.at(i);
                emit dataChanged(index(i), index(i));
                remake << i;
            }
            ++i;
            continue;
        }
        if (kept.contains(wanted.at(i))) {
            const qsizetype from = ids_.indexOf(wanted.at(i), i + 1);
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, i);
            rows_.move(from, i);
            ids_.move(from, i);
            endMoveRows();
            continue; // compared on the next pass
        }
        int end = i + 1;
        while (end < wanted.size() && !kept.contains(wanted.at(end))) {
            ++end;
        }
        beginInsertRows({}, i, end - 1);
        for (int r = i; r < end; ++r) {
            rows_.insert(r, rows.at(r));
            ids_.insert(r, wanted.at(r));
            remake << r;
        }
        endInsertRows();
        i = end;
    }
    return remake;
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
