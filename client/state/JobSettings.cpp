/*
 * Gives the one process-wide JobSettings, built on first use, and puts its fields back to the
 * values every job starts from.
 */
#include "client/state/JobSettings.h"

JobSettings& JobSettings::shared() {
    static JobSettings instance;
    return instance;
}

void JobSettings::reset() {
    printerType.set(QStringLiteral(""));
    driverName.set(QStringLiteral(""));
    docName.set(QStringLiteral(""));
    defPageSize.set(QStringLiteral("LETTER"));
    cMode.set(QStringLiteral("BlackAndWhite"));
    duplexMode.set(QStringLiteral("None"));
    // duplexType alone starts as a null text, unlike the empty texts above.
    duplexType.set(QString());
    numCopies.set(QStringLiteral("1"));
    quantity.set(QStringLiteral("1"));
    totalPages.set(QStringLiteral("0"));
}
