#include "client/pipeline/intake/JobEndMark.h"

#include "client/pipeline/intake/SpoolFile.h"

#include <QByteArray>

#include <algorithm>

namespace {

const QByteArray kExitSequence = QByteArrayLiteral("\x1b%-12345X");
const QByteArray kEndOfJob = QByteArrayLiteral("@PJL EOJ");
const QByteArray kPdfStart = QByteArrayLiteral("%PDF-");
const QByteArray kPdfEnd = QByteArrayLiteral("%%EOF");
// Where a PDF reader looks for the end mark.
constexpr qsizetype kPdfEndWindow = 1024;

} // namespace

JobEndMark::State JobEndMark::ofContent(const QByteArray& head, const QByteArray& tail) {
    // A print chain whose earlier filters are slow creates the file and writes its first bytes
    // seconds later: what it holds so far says nothing of the format.
    if (head.isEmpty() || (head.size() < kExitSequence.size() && kExitSequence.startsWith(head)) ||
        (head.size() < kPdfStart.size() && kPdfStart.startsWith(head))) {
        return State::Unwritten;
    }
    if (head.startsWith(kExitSequence)) {
        // The trailer is the last "@PJL EOJ" line (one or two of them) and an exit sequence
        // after it; the job's header has exit sequences but no such line.
        const qsizetype endOfJob = tail.lastIndexOf(kEndOfJob);
        return endOfJob >= 0 && tail.indexOf(kExitSequence, endOfJob) >= 0 ? State::Present
                                                                           : State::Missing;
    }
    if (head.startsWith(kPdfStart)) {
        return tail.right(kPdfEndWindow).contains(kPdfEnd) ? State::PresentUnlessUpdated
                                                           : State::Missing;
    }
    return State::NoMark;
}

JobEndMark::State JobEndMark::of(const QString& path, SpoolScanner::Kind kind) {
    QString document = path;
    if (kind == SpoolScanner::Kind::PdfMetadata) {
        document.chop(static_cast<qsizetype>(sizeof(".metadata") - 1));
    }
    const SpoolFile file(document);
    if (!file.isOpen()) {
        // A PDF-queue job whose document is not there (yet) has nothing to send.
        return kind == SpoolScanner::Kind::PdfMetadata ? State::Missing : State::NoMark;
    }
    const std::int64_t size = file.size();
    QByteArray head(kHeadBytes, Qt::Uninitialized);
    const std::int64_t headRead = file.readAt(0, head.data(), static_cast<std::size_t>(kHeadBytes));
    if (headRead < 0) {
        return State::NoMark;
    }
    head.truncate(static_cast<qsizetype>(headRead));
    const std::int64_t tailLength = std::min<std::int64_t>(size, kTailBytes);
    QByteArray tail(static_cast<qsizetype>(tailLength), Qt::Uninitialized);
    const std::int64_t tailRead =
        file.readAt(size - tailLength, tail.data(), static_cast<std::size_t>(tailLength));
    if (tailRead < 0) {
        return State::NoMark;
    }
    tail.truncate(static_cast<qsizetype>(tailRead));
    return ofContent(head, tail);
}
