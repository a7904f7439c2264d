#pragma once

#include "client/store/FileDetail.h"

#include <QString>
#include <QStringList>

// How the student's documents are named wherever they are told of: the panel's rows, the
// notifications and the questions that list them. A job read from its file has its document's
// name; one on its way not read yet, the name its file's header carries; any other by when it
// was printed.
class DocumentNames {
public:
    static QString shown(const FileDetail& detail);
    // "a, b, c": the first `first` names of a long list, then how many more there are, so that
    // a folder of thousands of jobs is told in one line.
    static QString listed(const QStringList& names, qsizetype first = 10);
    // The names, each in quotes, listed.
    static QString quotedList(const QStringList& names, qsizetype first = 10);
};
