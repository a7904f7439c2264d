#include "client/pipeline/intake/SpoolScanner.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {
struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Whether the entry can be named by its text: a name that is no valid text (a byte the file
// name encoding cannot read) would be listed as a path that opens nothing, and its job would be
// lost. Such a file is renamed to the name its text gives, when that name is free; false when
// it keeps a name no path of the client reaches.
bool takesItsName(int folder, std::string& name) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        return true; // plain ASCII reads as itself in any file name encoding
    }
    const QByteArray raw(name.data(), static_cast<qsizetype>(name.size()));
    const QByteArray readable = QFile::encodeName(QFile::decodeName(raw));
    if (readable == raw) {
        return true;
    }
    if (::renameat2(folder, name.c_str(), folder, readable.constData(), RENAME_NOREPLACE) != 0) {
        return false;
    }
    name = readable.toStdString();
    return true;
}
} // namespace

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
    // One pass over the folder with one stat per candidate: a spool folder that kept thousands
    // of old jobs is read on every poll, so names are filtered before any stat, and times are
    // compared as integers rather than as dates.
    std::unique_ptr<DIR, DirClose> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir) {
        return {};
    }
    struct Found {
        qint64 modifiedNs;
        qint64 size;
        std::string name;
    };
    std::vector<Found> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name.front() == '.') {
            continue;
        }
        if (!name.ends_with(".ps") && !name.ends_with(".metadata")) {
            continue;
        }
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        struct stat info {};
        // Never through a link: a link in the spool folder is not followed to a file elsewhere.
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        std::string kept(name);
        if (!takesItsName(::dirfd(dir.get()), kept)) {
            continue;
        }
        found.push_back(
            {static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
             static_cast<qint64>(info.st_size), std::move(kept)});
    }
    // Ties (files written within the same instant) go by name, so the order never depends on
    // where the file system keeps an entry.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.name < b.name;
    });
    QList<Entry> entries;
    entries.reserve(static_cast<qsizetype>(found.size()));
    for (const Found& file : found) {
        entries.append({QFile::decodeName(file.name.c_str()), file.modifiedNs, file.size});
    }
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

double SpoolScanner::ageSeconds(const QDateTime& now, qint64 modifiedNs) {
    return static_cast<double>(now.toMSecsSinceEpoch() * 1'000'000 - modifiedNs) / 1e9;
}

bool SpoolScanner::tooOld(double ageSeconds) {
    return ageSeconds >= 180.0;
}
