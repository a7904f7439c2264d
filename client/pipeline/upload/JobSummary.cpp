/*
 * Derives the job's counts and its announcement texts from the shared JobSettings on every call,
 * with nothing cached. quantity() is the divisor that the sheet and duplex counts share. The two
 * messages differ only in their wording and in whether copies count toward the duplex test.
 */
#include "client/pipeline/upload/JobSummary.h"

#include "client/state/JobSettings.h"

namespace {
// Text that does not read as a whole number after trimming gives 0, the same as an empty setting.
int integerValue(const QString& text) {
    return text.trimmed().toInt();
}
} // namespace

int JobSummary::quantity() {
    const int value = integerValue(JobSettings::shared().quantity.get());
    // "0", "-2" or "x" all become 1, so the divisions below never divide by zero.
    return value > 0 ? value : 1;
}

QString JobSummary::colourText() {
    const QString mode = JobSettings::shared().cMode.get();
    return mode == QLatin1String("BlackAndWhite") ? QStringLiteral("Black & White") : mode;
}

int JobSummary::sheets() {
    // Integer division: 7 pages with quantity 2 gives 3 sheets.
    return integerValue(JobSettings::shared().totalPages.get()) / quantity();
}

QString JobSummary::duplexText(bool countCopies) {
    const JobSettings& settings = JobSettings::shared();
    if (settings.duplexMode.get() == QLatin1String("None")) {
        return QString(QLatin1String(""));
    }
    const qint64 pages = integerValue(settings.totalPages.get());
    const qint64 copies = countCopies ? integerValue(settings.numCopies.get()) : 1;
    // Example: 6 pages, 2 copies and quantity 3 give 12 / 3 = 4, so ", Duplex"; 1 page and 1 copy
    // give 1, so an empty text.
    return pages * copies / quantity() >= 2 ? QStringLiteral(", Duplex")
                                            : QString(QLatin1String(""));
}

QString JobSummary::uploadingMessage() {
    const JobSettings& settings = JobSettings::shared();
    const QString pages = settings.totalPages.get();
    const QString format = pages == QLatin1String("1") ? QStringLiteral("%1, %2 Page, %3%4")
                                                       : QStringLiteral("%1, %2 Pages, %3%4");
    return format.arg(settings.docName.get(), pages, colourText(), duplexText(true));
}

QString JobSummary::readyMessage() {
    const JobSettings& settings = JobSettings::shared();
    const QString pages = settings.totalPages.get();
    const QString format = pages == QLatin1String("1")
                               ? QStringLiteral("%1 is ready to print - %2 Page, %3%4")
                               : QStringLiteral("%1 is ready to print - %2 Pages, %3%4");
    return format.arg(settings.docName.get(), pages, colourText(), duplexText(false));
}
