#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

using OptionalText = std::optional<std::string>;

// Folder, clock and text helpers of the filter.
class Utility {
public:
    // The machine-wide caches folder (under $QUOR_ROOT), or empty when none is known.
    static std::filesystem::path getCachesDirectoryPath();
    // Makes sure the named folder exists in the caches folder (parents and mode 0755 when it is
    // made) and answers whether it is a folder.
    static bool createDirectoryToCaches(std::string_view folderName);
    // The local time as "yyyy-MM-dd HH.mm.ss", or empty when it cannot be formatted.
    static std::string getFileName(std::time_t when);

    // The job's start time. QUOR_FILTER_CLOCK (seconds since the epoch) fixes it, so that test
    // runs give byte-identical streams.
    static std::time_t jobTime();
    // The host name for the job information. QUOR_FILTER_HOSTNAME fixes it; when the system
    // names none the word "Macintosh" stands for it.
    static std::string hostName();

    // The job title made fit for a quoted PJL field: double quotes and tabs become blanks and
    // the text ends before its first control character. Backslashes are escaped only when the
    // value is written (fitQuoted, escapeBackslashes), after any cut or conversion.
    static OptionalText replaceControlCharacter(const OptionalText& title);
    // UTF-8 to Shift-JIS; characters without a Shift-JIS form become '?'. A text that is not
    // UTF-8 gives nothing.
    static OptionalText utf8ToSjis(const OptionalText& text);
    // Drops whole characters from the end until the text takes at most limit bytes. The text is
    // read as UTF-8 or as Shift-JIS; one that does not decode gives nothing.
    static OptionalText resize(const OptionalText& text, std::size_t limit, bool isUtf8);
    // The value of a quoted PJL field: cut like resize so that it still fits the limit once its
    // backslashes are doubled, then doubled. It never ends in a lone backslash that would
    // escape the closing quote.
    static OptionalText fitQuoted(const OptionalText& text, std::size_t limit, bool isUtf8);
    // Every backslash character doubled. In Shift-JIS (isUtf8 false) a 0x5C that is the second
    // byte of a two-byte character is part of that character and stays as it is.
    static std::string escapeBackslashes(std::string_view text, bool isUtf8 = true);
    // The value of one hexadecimal digit, or -1 for any other character.
    static int hexDigit(char c);
    // Control bytes (C0 and DEL) replaced by '?', for texts echoed into the job log.
    static std::string printable(std::string_view text);

private:
    static OptionalText fitted(const OptionalText& text, std::size_t limit, bool isUtf8,
                               bool escaped);
};
