#pragma once

#include <QString>

// The PIN of a secure job: exactly four decimal digits.
class JobPasswordValidator {
public:
    static constexpr int kLength = 4;

    static bool validate(const QString& text);
    // True when every character is a decimal digit of any script (true for the empty text).
    static bool digitSetIsSupersetOfString(const QString& text);
};
