#pragma once

#include "client/session/SchoolListModel.h"

#include <QStringList>

// The school list's rows as the tests compare them: each school's description, a header's in
// brackets.
inline QStringList names(const QList<SchoolRow>& rows) {
    QStringList result;
    for (const SchoolRow& row : rows) {
        result << (SchoolListModel::isHeader(row) ? "[" + row.value("schoolDesc") + "]"
                                                  : row.value("schoolDesc"));
    }
    return result;
}
