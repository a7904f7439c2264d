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

    // The job title made fit for a quoted PJL field: double quotes and tabs become blanks,
    // backslashes are doubled and the text ends before its first control character.
    static OptionalText replaceControlCharacter(const OptionalText& title);
    // UTF-8 to Shift-JIS; characters without a Shift-JIS form become '?'. A text that is not
    // UTF-8 gives nothing.
    static OptionalText utf8ToSjis(const OptionalText& text);
    // Drops whole characters from the end until the text takes at most limit bytes. The text is
    // read as UTF-8 or as Shift-JIS; one that does not decode gives nothing.
    static OptionalText resize(const OptionalText& text, std::size_t limit, bool isUtf8);
};
