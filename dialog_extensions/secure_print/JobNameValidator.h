#pragma once

#include <QString>

// A job name for the printer's secure-job list: 1 to 16 letters, marks or digits.
class JobNameValidator {
public:
    static constexpr int kMaxLength = 16;

    static bool validate(const QString& text);
    // True when every character is a Unicode letter, mark or number (true for the empty text).
    static bool alphanumericSetIsSuperSetOfString(const QString& text);
};
