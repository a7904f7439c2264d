#include "client/pipeline/intake/SpoolListingLog.h"

#include "platform/foundation/Logger.h"

#include <QStringList>

#include <algorithm>

bool SpoolListingLog::writeIfChanged(const QList<SpoolScanner::Entry>& entries) {
    const bool same =
        written_ && std::equal(entries.begin(), entries.end(), previous_.begin(), previous_.end(),
                               [](const auto& a, const auto& b) {
                                   return a.name == b.name && a.modifiedNs == b.modifiedNs;
                               });
    if (same) {
        return false;
    }
    written_ = true;
    previous_ = entries;

    QStringList sortedNames;
    sortedNames.reserve(entries.size());
    for (const auto& entry : entries) {
        sortedNames << entry.name;
    }
    Logger::log(QStringLiteral("Sorted file list"));
    Logger::log(QStringLiteral("(\n    %1\n)").arg(sortedNames.join(QStringLiteral(",\n    "))));
    for (const auto& entry : entries) {
        switch (SpoolScanner::kindOf(entry.name)) {
        case SpoolScanner::Kind::PdfMetadata:
            Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: metadata fileName - %1")
                            .arg(entry.name));
            break;
        case SpoolScanner::Kind::PdfDocument:
            Logger::log(QStringLiteral("ViewNavigation:: startPrintJob: pdf ps fileName - %1")
                            .arg(entry.name));
            break;
        case SpoolScanner::Kind::PostScriptJob:
            Logger::log(
                QStringLiteral("ViewNavigation:: startPrintJob: ps fileName - %1").arg(entry.name));
            break;
        case SpoolScanner::Kind::Other:
            break;
        }
    }
    return true;
}
