#include "client/pipeline/intake/SpoolScanner.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

SpoolScanner::Kind SpoolScanner::kindOf(const QString& name) {
    if (name.endsWith(QLatin1String(".pdf.ps.metadata"))) {
        return Kind::PdfMetadata;
    }
    if (name.endsWith(QLatin1String(".pdf.ps"))) {
        return Kind::PdfDocument;
    }
    if (name.endsWith(QLatin1String(".ps"))) {
        return Kind::PostScriptJob;
    }
    return Kind::Other;
}

QList<SpoolScanner::Entry> SpoolScanner::listEntries(const QString& folder) {
    QList<Entry> entries;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        if (!name.endsWith(QLatin1String(".ps")) && !name.endsWith(QLatin1String(".metadata"))) {
            continue;
        }
        struct stat info {};
        // lstat: a link in the spool folder is never followed to a file elsewhere.
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const qint64 ms =
            static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        entries.append({name, QDateTime::fromMSecsSinceEpoch(ms)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    return entries;
}

QList<SpoolScanner::Entry> SpoolScanner::jobFiles(const QList<Entry>& entries) {
    QList<Entry> jobs;
    for (const Entry& entry : entries) {
        const Kind kind = kindOf(entry.name);
        if (kind == Kind::PostScriptJob || kind == Kind::PdfMetadata) {
            jobs.append(entry);
        }
    }
    return jobs;
}

double SpoolScanner::ageSeconds(const QDateTime& now, const QDateTime& modified) {
    const QDateTime wholeSecond = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch());
    return static_cast<double>(modified.msecsTo(wholeSecond)) / 1000.0;
}

bool SpoolScanner::withinAgeWindow(double ageSeconds) {
    return ageSeconds > 2.0 && ageSeconds < 180.0;
}
