#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a value must look like before it may go into a PJL line, a PostScript prolog line or a
// "PPD:" line. Job options come from whoever submits the job, so nothing reaches the printer or
// the queue's PPD unchecked.
class ValueChecks {
public:
    // A plain decimal number as PostScript reads it: optional sign, digits, optional fraction.
    static bool isNumber(std::string_view text);
    // "true" or "false".
    static bool isBoolean(std::string_view text);
    // Only decimal digits, at least one.
    static bool isDigits(std::string_view text);
    // Lowercase or uppercase hex digits, at least one.
    static bool isHexText(std::string_view text);
    // A value written unquoted after "=" in a PJL line: no blank, double quote or control byte.
    static bool isPjlToken(std::string_view text);
    // A word that may stand as a "PPD:" value: letters, digits, '.', '_' and '-'.
    static bool isPpdWord(std::string_view text);
    // A user name that may be part of a PPD main keyword.
    static bool isKeywordUserName(std::string_view user);
    // A complete PPD main keyword as the print library accepts it (at most 40 characters).
    static bool isPpdKeyword(std::string_view keyword);

    // Byte offset of the first control character (C0, DEL, C1 and the Unicode format characters)
    // in a UTF-8 text, or npos. Bytes that are not valid UTF-8 count as ordinary characters.
    static std::size_t controlCharacterOffset(std::string_view text);
    // A value for a quoted PJL field: double quotes become blanks and the text ends before its
    // first control character, so it can neither close the field nor start a new command.
    static std::string pjlText(std::string_view text);

    static constexpr std::size_t kPpdMaxKeyword = 40;
    // A PPD line holds at most 255 characters; a longer one makes the whole PPD unreadable.
    static constexpr std::size_t kPpdMaxLine = 255;
};
