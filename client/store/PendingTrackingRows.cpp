/*
 * Keeps tracking rows as compact JSON lines in "<store>.pending". append() adds one line under a
 * lock shared by the whole process. flush() copies the lines out under that lock, writes them to
 * the store without it, then takes the lock again and drops only as many leading lines as the
 * store took. Rows appended during the store call therefore survive. read() takes no lock itself,
 * so its callers must hold it.
 */
#include "client/store/PendingTrackingRows.h"

#include "platform/foundation/Logger.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// One lock for every instance: the window's thread appends while the store thread flushes.
std::mutex& fileMutex() {
    // A function-local static, shared by every instance and thread of this process; it does
    // nothing against another process using the same file.
    static std::mutex mutex;
    return mutex;
}

QByteArray lineOf(const DatabaseController::TrackingEntry& entry) {
    const QJsonObject object{{QStringLiteral("fileId"), static_cast<qint64>(entry.fileId)},
                             {QStringLiteral("fileStatus"), entry.fileStatus},
                             {QStringLiteral("trackingStatus"), entry.trackingStatus},
                             {QStringLiteral("uuid"), entry.uuid},
                             {QStringLiteral("time"), entry.time}};
    // The newline ends each object so read() can split on it, and Compact keeps each object on a
    // single line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

PendingTrackingRows::PendingTrackingRows(QString storeFile)
    : storeFile_(std::move(storeFile)), file_(storeFile_ + QStringLiteral(".pending")) {}

bool PendingTrackingRows::append(const DatabaseController::TrackingEntry& entry) {
    const std::lock_guard lock(fileMutex());
    QFile file(file_);
    // The rows belong to unfinished jobs as the store does: the owner's alone.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        Logger::log(QStringLiteral("PendingTrackingRows: %1 not kept: %2")
                        .arg(entry.trackingStatus, file.errorString()));
        return false;
    }
    const QByteArray line = lineOf(entry);
    // flush() hands the line to the system before returning. A short write returns false and may
    // leave part of a line, which read() then skips.
    return file.write(line) == line.size() && file.flush();
}

std::vector<DatabaseController::TrackingEntry> PendingTrackingRows::read() const {
    std::vector<DatabaseController::TrackingEntry> entries;
    QFile file(file_);
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    // The final newline leaves an empty last piece, which parses to an empty object and is skipped
    // below.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // A line cut short by a stop in the middle of its write is no row.
        if (object.isEmpty() || !object.contains(QStringLiteral("time"))) {
            continue;
        }
        DatabaseController::TrackingEntry entry;
        // A missing or non-numeric field reads as 0, and missing strings read as empty.
        entry.fileId = object.value(QStringLiteral("fileId")).toInteger();
        entry.fileStatus = object.value(QStringLiteral("fileStatus")).toString();
        entry.trackingStatus = object.value(QStringLiteral("trackingStatus")).toString();
        entry.uuid = object.value(QStringLiteral("uuid")).toString();
        entry.time = object.value(QStringLiteral("time")).toString();
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool PendingTrackingRows::flush() {
    std::vector<DatabaseController::TrackingEntry> entries;
    {
        const std::lock_guard lock(fileMutex());
        entries = read();
    }
    if (entries.empty()) {
        return true;
    }
    // The store call waits outside the lock: the window's thread never waits for the store.
    if (!DatabaseController(storeFile_).writeTrackingEntries(entries)) {
        return false;
    }
    const std::lock_guard lock(fileMutex());
    std::vector<DatabaseController::TrackingEntry> now = read();
    // The store took the first entries.size() rows, and appends only add at the end, so those are
    // still the leading rows. For example, if 3 rows were flushed and 2 appended meanwhile, now
    // holds 5: the first 3 go and 2 are rewritten. min() covers a file that has since shrunk.
    now.erase(now.begin(),
              now.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), now.size())));
    if (now.empty()) {
        QFile::remove(file_);
        return true;
    }
    // QSaveFile writes a temporary file and replaces the old one only on commit, so a stop midway
    // leaves the old file whole. true is returned whether or not this rewrite succeeds.
    QSaveFile rest(file_);
    if (rest.open(QIODevice::WriteOnly)) {
        for (const auto& entry : now) {
            rest.write(lineOf(entry));
        }
        rest.commit();
    }
    return true;
}
