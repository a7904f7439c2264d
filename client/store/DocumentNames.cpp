#include "client/store/DocumentNames.h"

#include "client/store/SpoolJobName.h"

#include <QDateTime>

QString DocumentNames::shown(const FileDetail& detail) {
    if (!detail.file_name.trimmed().isEmpty()) {
        return detail.file_name;
    }
    // A job on its way that was not read yet (it waits for its turn) carries its name in its
    // file's header: the student knows the document by it, not by when it was printed.
    if (detail.file_status == QLatin1String("PROCESSING")) {
        if (const QString carried = SpoolJobName::of(detail.file_path); !carried.isEmpty()) {
            return carried;
        }
    }
    const QDateTime printed =
        QDateTime::fromString(detail.insert_dt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return printed.isValid() ? QStringLiteral("Document printed at %1")
                                   .arg(printed.toString(QStringLiteral("HH:mm")))
                             : QStringLiteral("Document waiting to be sent");
}

QString DocumentNames::listed(const QStringList& names, qsizetype first) {
    if (names.size() <= first) {
        return names.join(QStringLiteral(", "));
    }
    return QStringLiteral("%1 and %2 more")
        .arg(names.first(first).join(QStringLiteral(", ")))
        .arg(names.size() - first);
}

QString DocumentNames::quotedList(const QStringList& names, qsizetype first) {
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names) {
        quoted << QStringLiteral("\u201c%1\u201d").arg(name);
    }
    return listed(quoted, first);
}
