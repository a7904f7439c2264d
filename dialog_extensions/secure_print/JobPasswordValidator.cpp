/*
 * Checks a secure job's PIN: exactly kLength UTF-16 units, each a decimal digit of any script.
 */
#include "dialog_extensions/secure_print/JobPasswordValidator.h"

#include "platform/printdialog/PdeTrace.h"

#include <QStringView>

bool JobPasswordValidator::digitSetIsSupersetOfString(const QString& text) {
    for (const char32_t ucs : QStringView(text).toUcs4()) {
        if (QChar::category(ucs) != QChar::Number_DecimalDigit) {
            return false;
        }
    }
    return true;
}

bool JobPasswordValidator::validate(const QString& text) {
    PDE_TRACE("JobPasswordValidator", "validate");
    // size() counts UTF-16 units, so four digits outside the basic plane take eight units and fail
    // the length test.
    return text.size() == kLength && digitSetIsSupersetOfString(text);
}
