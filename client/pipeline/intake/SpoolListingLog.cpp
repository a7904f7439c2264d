/*
 * Writes the spool listing to the log: in full on the first call, then as one summary line of new,
 * rewritten and gone names against previous_. The summary is followed by a kind line for each new
 * or rewritten job name. logKind writes nothing for other names.
 */
#include "client/pipeline/intake/SpoolListingLog.h"

#include "platform/foundation/Logger.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

void logKind(const SpoolScanner::Entry& entry) {
    switch (SpoolScanner::kindOf(entry.name)) {
    case SpoolScanner::Kind::PdfMetadata:
        Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: metadata fileName - %1")
                        .arg(entry.name));
        break;
    case SpoolScanner::Kind::PdfDocument:
        Logger::log(
            QStringLiteral("ViewNavigation:: startPrintJob: pdf ps fileName - %1").arg(entry.name));
        break;
    case SpoolScanner::Kind::PostScriptJob:
        Logger::log(
            QStringLiteral("ViewNavigation:: startPrintJob: ps fileName - %1").arg(entry.name));
        break;
    case SpoolScanner::Kind::Other:
        break;
    }
}

QString namesOrNone(const QStringList& names) {
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

} // namespace

bool SpoolListingLog::writeIfChanged(const QList<SpoolScanner::Entry>& entries) {
    // The four-iterator std::equal also compares lengths, and it compares in order, so a file that
    // was added, removed, retimed or listed in another position makes the lists differ.
    const bool same =
        written_ && std::equal(entries.begin(), entries.end(), previous_.begin(), previous_.end(),
                               [](const auto& a, const auto& b) {
                                   return a.name == b.name && a.modifiedNs == b.modifiedNs;
                               });
    if (same) {
        return false;
    }
    if (!written_) {
        // The whole listing once per run; afterwards only what changed, since a folder that
        // keeps thousands of old jobs would repeat every name at every new job.
        QStringList sortedNames;
        sortedNames.reserve(entries.size());
        for (const auto& entry : entries) {
            sortedNames << entry.name;
        }
        Logger::log(QStringLiteral("Sorted file list"));
        Logger::log(
            QStringLiteral("(\n    %1\n)").arg(sortedNames.join(QStringLiteral(",\n    "))));
        for (const auto& entry : entries) {
            logKind(entry);
        }
    } else {
        // Each matched name is erased from before, so the names left at the end are the gone ones.
        // Example: previous a, b; now b with a new time, and c. That gives new c, rewritten b,
        // gone a.
        QHash<QString, qint64> before;
        before.reserve(previous_.size());
        for (const auto& entry : previous_) {
            before.insert(entry.name, entry.modifiedNs);
        }
        QStringList added;
        QStringList rewritten;
        QList<SpoolScanner::Entry> changed;
        for (const auto& entry : entries) {
            const auto earlier = before.constFind(entry.name);
            if (earlier == before.constEnd()) {
                added << entry.name;
                changed << entry;
            } else {
                if (*earlier != entry.modifiedNs) {
                    rewritten << entry.name;
                    changed << entry;
                }
                before.erase(earlier);
            }
        }
        // Sorted because QHash keys come in no fixed order.
        QStringList removed = before.keys();
        removed.sort();
        // The count covers all current entries, unchanged ones included.
        Logger::log(QStringLiteral("Sorted file list: %1 files; new: %2; rewritten: %3; gone: %4")
                        .arg(entries.size())
                        .arg(namesOrNone(added), namesOrNone(rewritten), namesOrNone(removed)));
        for (const auto& entry : changed) {
            logKind(entry);
        }
    }
    // previous_ takes the full list, so the next call compares with this poll rather than with the
    // first.
    written_ = true;
    previous_ = entries;
    return true;
}
