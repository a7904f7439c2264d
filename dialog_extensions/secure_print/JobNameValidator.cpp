#include "dialog_extensions/secure_print/JobNameValidator.h"

#include "platform/printdialog/PdeTrace.h"

#include <QStringView>

bool JobNameValidator::alphanumericSetIsSuperSetOfString(const QString& text) {
    // Walk by code point so that letters outside the basic plane count as one letter each.
    for (const char32_t ucs : QStringView(text).toUcs4()) {
        if (!QChar::isLetterOrNumber(ucs) && !QChar::isMark(ucs)) {
            return false;
        }
    }
    return true;
}

bool JobNameValidator::validate(const QString& text) {
    PDE_TRACE("JobNameValidator", "validate");
    return !text.isEmpty() && text.size() <= kMaxLength && alphanumericSetIsSuperSetOfString(text);
}
