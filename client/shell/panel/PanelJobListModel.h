#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

// The panel's job list as a table model: one row per row dictionary (group rows and job rows),
// one column. The row views are widgets the panel puts on the table; the model gives the
// table its rows, their heights and their texts for assistive technology.
class PanelJobListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row dictionary of a row.
    static constexpr int RowRole = Qt::UserRole + 1;

    explicit PanelJobListModel(QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<QVariantMap> rows_;
};
