#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One row of the school list: texts under the row keys ("visible", "schoolDesc", "schoolId",
// "schoolType", "shibURL", "locationCode", "usernameLabel", "passwordLabel",
// "emailTextOnKeyboard", "useWindowsUsername", "quorpdfAllowedPaperSizes"). A header row has
// "visible" = "HeaderType" and the letter as its "schoolDesc".
using SchoolRow = QMap<QString, QString>;

// The school list page's rows: the schools the service lists as visible, sorted by name under
// one header row per first letter, and the rows a search leaves of them. Main thread.
class SchoolListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr const char* kHeaderType = "HeaderType";
    static constexpr int kHeaderHeight = 17;
    static constexpr int kSchoolHeight = 26;
    enum Roles { RowRole = Qt::UserRole + 1, IsGroupRole };

    explicit SchoolListModel(QObject* parent = nullptr);

    // The rows built from the service's list, in its order, a header row before the first school
    // of each letter (the header rows keep the "name" of that school as their "locationCode").
    static QList<SchoolRow> iterateSchools(const QJsonArray& schools);
    // Sorted by the row keys in their order, each compared as plain text.
    static QList<SchoolRow> sortSchoolArray(QList<SchoolRow> rows);
    // The rows of the full list whose name holds the text, whatever the case, each letter's
    // header row before its first school. Header rows (one-character names) never match.
    static QList<SchoolRow> sortSchooList(const QList<SchoolRow>& fullList, const QString& text);
    static bool isHeader(const SchoolRow& row);
    // The full list as shown: iterateSchools, then sortSchoolArray. Any thread.
    static QList<SchoolRow> buildRows(const QJsonArray& schools);
    // A name or label as the page may show it: control characters and the characters that turn
    // the direction of the text around (which could make a name read as another) are dropped.
    static QString visibleText(const QString& text);

    // Replaces the list with the service's answer and shows all of it.
    void setSchools(const QJsonArray& schools);
    // The same with the rows buildRows made.
    void setRows(QList<SchoolRow> rows);
    // Empties both lists.
    void clear();
    // Shows the rows the search text leaves (all rows for an empty text).
    void search(const QString& text);

    const QList<SchoolRow>& displayedRows() const { return displayed_; }
    const QList<SchoolRow>& fullList() const { return full_; }
    SchoolRow rowAt(int row) const { return displayed_.value(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // A header row is no school: it is neither selectable nor reached by the keyboard.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void setDisplayed(QList<SchoolRow> rows);

    QList<SchoolRow> full_;
    QList<SchoolRow> displayed_;
};
