#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

// The small text rules the job readers share. They work on the raw bytes of a line, so that
// matching costs no decoding; only the values a reader keeps become text.
class JobText {
public:
    static bool contains(std::string_view line, std::string_view needle) {
        return line.find(needle) != std::string_view::npos;
    }

    // Blanks and tabs removed at both ends.
    static std::string_view trimBlanks(std::string_view text);

    // The bytes after the first `separator` that follows the first `key` in `line`, trimmed of
    // blanks and tabs; empty when the key is missing or no separator follows it.
    static std::string_view scanKeyValueBytes(std::string_view key, std::string_view separator,
                                              std::string_view line);

    // A line's bytes as text: UTF-8 when they are valid UTF-8, else one character per byte.
    static QString decode(std::string_view bytes);

    // The value after `key` and `separator` (scanKeyValueBytes) as text.
    static QString scanKeyValueText(std::string_view key, std::string_view separator,
                                    std::string_view line) {
        return decode(scanKeyValueBytes(key, separator, line));
    }
    // The same for texts, matched on their UTF-8 bytes.
    static QString scanKeyValue(const QString& key, const QString& separator, const QString& line);

    // The leading whole number of a text as the readers count: blanks skipped, an optional
    // sign, then digits; no digits gives 0; values beyond 32 bits stop at the limit.
    static std::int32_t integerValue(const QString& text);

    // Every double quote removed.
    static QString withoutQuotes(QString text) { return text.remove(QLatin1Char('"')); }
};
