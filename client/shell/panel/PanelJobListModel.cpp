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

PanelJobListModel::Plan PanelJobListModel::plan(const QList<QVariantMap>& base,
                                                const QStringList& baseIds,
                                                QList<QVariantMap> rows) {
    Plan plan;
    plan.base = base;
    plan.rows = std::move(rows);
    plan.ids = identitiesOf(plan.rows);
    const QSet<QString> held(baseIds.cbegin(), baseIds.cend());
    for (QString& id : plan.ids) {
        if (const auto same = held.constFind(id); same != held.constEnd()) {
            id = *same;
        }
    }
    QStringList ids = baseIds;
    if (ids == plan.ids && base == plan.rows) {
        return plan;
    }
    // The rows as the model will hold them after each step.
    QList<QVariantMap> now = base;

    // The rows that are gone, one removal for each run of them, from the end.
    const QSet<QString> wanted(plan.ids.cbegin(), plan.ids.cend());
    int r = static_cast<int>(ids.size()) - 1;
    while (r >= 0) {
        if (wanted.contains(ids.at(r))) {
            --r;
            continue;
        }
        int first = r;
        while (first > 0 && !wanted.contains(ids.at(first - 1))) {
            --first;
        }
        plan.steps.append({Plan::Kind::Remove, first, r});
        now.remove(first, r - first + 1);
        ids.remove(first, r - first + 1);
        r = first - 1;
    }
    const QSet<QString> kept(ids.cbegin(), ids.cend());

    // What is left is in the old order; walk the new one, moving kept rows up to their place
    // and inserting new ones in runs.
    for (int i = 0; i < plan.ids.size();) {
        if (i < ids.size() && ids.at(i) == plan.ids.at(i)) {
            if (now.at(i) != plan.rows.at(i)) {
                now[i] = plan.rows.at(i);
                plan.steps.append({Plan::Kind::Change, i, i});
            }
            ++i;
            continue;
        }
        if (kept.contains(plan.ids.at(i))) {
            const int from = static_cast<int>(ids.indexOf(plan.ids.at(i), i + 1));
            plan.steps.append({Plan::Kind::Move, from, i});
            now.move(from, i);
            ids.move(from, i);
            continue; // compared on the next pass
        }
        int end = i + 1;
        while (end < plan.ids.size() && !kept.contains(plan.ids.at(end))) {
            ++end;
        }
        plan.steps.append({Plan::Kind::Insert, i, end - 1});
        for (int n = i; n < end; ++n) {
            now.insert(n, plan.rows.at(n));
            ids.insert(n, plan.ids.at(n));
        }
        i = end;
    }
    return plan;
}

bool PanelJobListModel::fits(const Plan& plan) const {
    if (rows_.isEmpty() || plan.base.isEmpty()) {
        return rows_.isEmpty() && plan.base.isEmpty();
    }
    // The model's rows are the plan's base as long as they share one list: any change to the
    // model's since parted them.
    return rows_.size() == plan.base.size() && rows_.constData() == plan.base.constData();
}

QList<int> PanelJobListModel::apply(const Plan& plan) {
    QList<int> remake;
    if (plan.steps.isEmpty()) {
        // The rows are as the plan found them; the model keeps its own.
        return remake;
    }
    for (const Plan::Step& step : plan.steps) {
        switch (step.kind) {
        case Plan::Kind::Remove:
            beginRemoveRows({}, step.first, step.last);
            rows_.remove(step.first, step.last - step.first + 1);
            ids_.remove(step.first, step.last - step.first + 1);
            endRemoveRows();
            break;
        case Plan::Kind::Move:
            beginMoveRows({}, step.first, step.first, {}, step.last);
            rows_.move(step.first, step.last);
            ids_.move(step.first, step.last);
            endMoveRows();
            break;
        case Plan::Kind::Insert:
            beginInsertRows({}, step.first, step.last);
            for (int r = step.first; r <= step.last; ++r) {
                rows_.insert(r, plan.rows.at(r));
                ids_.insert(r, plan.ids.at(r));
                remake << r;
            }
            endInsertRows();
            break;
        case Plan::Kind::Change:
            rows_[step.first] = plan.rows.at(step.first);
            emit dataChanged(index(step.first), index(step.first));
            remake << step.first;
            break;
        }
    }
    // The same rows, now shared with the plan: the next plan made from them fits.
    rows_ = plan.rows;
    ids_ = plan.ids;
    return remake;
}

QList<int> PanelJobListModel::setRows(QList<QVariantMap> rows) {
    return apply(plan(rows_, ids_, std::move(rows)));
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
