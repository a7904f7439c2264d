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

    // What a refresh changes, worked out on any thread: the steps that take the rows it was
    // made from (`base`) to the refresh's rows, the same steps setRows takes. Working them out
    // compares every row; taking them touches only the rows they name, so a refresh over
    // thousands of unchanged rows costs the main thread nothing for those rows.
    struct Plan {
        enum class Kind { Remove, Move, Insert, Change };
        // Remove, Insert, Change: the rows first to last. Move: the row `first` to `last`.
        struct Step {
            Kind kind;
            int first;
            int last;
        };
        QList<QVariantMap> base;
        QList<QVariantMap> rows;
        QStringList ids;
        QList<Step> steps;
    };
    // `baseIds` are the identities the model holds with `base` (ids()): the plan's identities
    // share their texts, so the main thread letting the old ones go frees nothing.
    static Plan plan(const QList<QVariantMap>& base, const QStringList& baseIds,
                     QList<QVariantMap> rows);
    // Whether the plan was made from the rows the model holds now.
    bool fits(const Plan& plan) const;
    // Takes a plan that fits; answers as setRows does.
    QList<int> apply(const Plan& plan);

    // Takes a refresh's rows: removes the rows that are gone, inserts the new ones and tells the
    // rows whose dictionary changed. Returns the rows (in the new order) whose views are new or
    // out of date; none when nothing changed.
    QList<int> setRows(QList<QVariantMap> rows);
    const QList<QVariantMap>& rows() const { return rows_; }
    const QStringList& ids() const { return ids_; }

    // What identifies a row across refreshes (without the count that tells equal rows apart).
    static QString identityOf(const QVariantMap& row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static QStringList identitiesOf(const QList<QVariantMap>& rows);

    QList<QVariantMap> rows_;
    QStringList ids_;
};
