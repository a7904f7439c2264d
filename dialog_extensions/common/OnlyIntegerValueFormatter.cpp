/*
 * Accepts only text made of optional blanks, an optional sign, one or more ASCII digits and
 * optional trailing blanks, whose number fits a qlonglong and lies within the optional bounds.
 * validate() maps that test to Acceptable or Invalid and never answers Intermediate.
 */
#include "dialog_extensions/common/OnlyIntegerValueFormatter.h"

#include "platform/printdialog/PdeTrace.h"

OnlyIntegerValueFormatter::OnlyIntegerValueFormatter(QObject* parent) : QValidator(parent) {}

bool OnlyIntegerValueFormatter::isPartialStringValid(const QString& partialString) const {
    PDE_TRACE("OnlyIntegerValueFormatter", "isPartialStringValid");
    if (partialString.isEmpty()) {
        return true;
    }
    qsizetype pos = 0;
    const qsizetype size = partialString.size();
    while (pos < size && partialString[pos].isSpace()) {
        ++pos;
    }
    const qsizetype start = pos;
    if (pos < size &&
        (partialString[pos] == QLatin1Char('-') || partialString[pos] == QLatin1Char('+'))) {
        ++pos;
    }
    const qsizetype digits = pos;
    // QChar::isDigit also accepts non-ASCII decimal digits, so the code-point check keeps the
    // number to ASCII.
    while (pos < size && partialString[pos].isDigit() && partialString[pos].unicode() < 128) {
        ++pos;
    }
    // A lone sign gives no digits, so "-" or "+" on its own is rejected.
    if (pos == digits) {
        return false;
    }
    bool ok = false;
    // The sign is kept in the text to convert; toLongLong fails on overflow, so
    // "99999999999999999999" is rejected before any bound is checked.
    const qlonglong value = partialString.mid(start, pos - start).toLongLong(&ok);
    if (!ok) {
        return false;
    }
    while (pos < size && partialString[pos].isSpace()) {
        ++pos;
    }
    if (pos != size) {
        return false;
    }
    if (minimum_ && value < *minimum_) {
        return false;
    }
    if (maximum_ && value > *maximum_) {
        return false;
    }
    return true;
}

QValidator::State OnlyIntegerValueFormatter::validate(QString& input, int& pos) const {
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
