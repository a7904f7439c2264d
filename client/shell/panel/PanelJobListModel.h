#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The panel's job list as a table model: one row per row dictionary (group rows and job rows),
// one column. The row views are widgets the panel puts on the table; the model gives the
// table its rows, their heights and their texts for assistive technology.
//
// A row keeps its identity from one refresh to the next (a job by its uuid, a ready file by its
// release code, name and upload time, a group by its title), so a refresh that brings the same
// rows changes nothing the table shows, and one that changes a row tells the table about that
// row alone: the panel then remakes only the views of the rows it is told about.
class PanelJobListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row dictionary of a row.
    static constexpr int RowRole = Qt::UserRole + 1;

    explicit PanelJobListModel(QObject* parent = nullptr);

    // Takes a refresh's rows: removes the rows that are gone, inserts the new ones and tells the
    // rows whose dictionary changed. Returns the rows (in the new order) whose views are new or
    // out of date; none when nothing changed.
    QList<int> setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return rows_; }

    // What identifies a row across refreshes (without the count that tells equal rows apart).
    static QString identityOf(const QVariantMap& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static QStringList identitiesOf(const QList<QVariantMap>& rows);
    void removeRowsNotIn(const QStringList& wanted);

    QList<QVariantMap> rows_;
    QStringList ids_;
};
