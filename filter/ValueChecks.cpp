/*
 * Character checks for values bound for PJL, PostScript and PPD lines. The predicates are single
 * byte-by-byte passes over ASCII ranges, so the locale plays no part. controlCharacterOffset
 * decodes UTF-8 itself with decodeUtf8, tests each code point with isControlCodePoint, and steps
 * over invalid bytes one at a time; pjlText is built on it. Most predicates refuse an empty text,
 * but isKeywordUserName accepts one, and controlCharacterOffset gives npos for it.
 */
#include "filter/ValueChecks.h"

#include <cstdint>

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiAlnum(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decodes one UTF-8 sequence at offset; answers its length, or 0 when the bytes do not form one.
std::size_t decodeUtf8(std::string_view text, std::size_t offset, char32_t& codePoint) {
    // Reads the byte i places past offset; the bounds check below runs before any continuation
    // byte is read.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not one.
    if (offset + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length, this refuses overlong forms such as C0 80, which decodes to 0, below
    // 0x80. It also refuses values above 0x10FFFF and UTF-16 surrogates.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

bool isControlCodePoint(char32_t c) {
    // C0, DEL and the C1 range.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return true;
    }
    // Unicode format characters (category Cf).
    return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F ||
           c == 0x8E2 || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           c == 0x110BD || c == 0x110CD || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

// Worked cases: "-.5" and "1." pass, while "+", "." and "1e3" fail, because the digit count spans
// both sides of the point and no exponent is read.
bool ValueChecks::isNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && isAsciiDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isAsciiDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    return digits > 0 && i == text.size();
}

bool ValueChecks::isBoolean(std::string_view text) {
    return text == "true" || text == "false";
}

bool ValueChecks::isDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isAsciiDigit(c)) {
            return false;
        }
    }
    return true;
}

bool ValueChecks::isHexText(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isAsciiDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// The space (0x20) is refused along with the controls, and bytes from 0x80 up are allowed.
bool ValueChecks::isPjlToken(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '"') {
            return false;
        }
    }
    return true;
}

bool ValueChecks::isPpdWord(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!isAsciiAlnum(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

// Unlike isPpdWord this allows '@', and it accepts an empty name, so callers must test for
// emptiness themselves.
bool ValueChecks::isKeywordUserName(std::string_view user) {
    for (char c : user) {
        if (!isAsciiAlnum(c) && c != '.' && c != '_' && c != '-' && c != '@') {
            return false;
        }
    }
    return true;
}

// Only printable ASCII, without the listed separators, and at most kPpdMaxKeyword bytes.
bool ValueChecks::isPpdKeyword(std::string_view keyword) {
    if (keyword.empty() || keyword.size() > kPpdMaxKeyword) {
        return false;
    }
    for (char c : keyword) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '/' || c == ':' || c == '=' || c == '"' ||
            c == '\'' || c == '\\' || c == ',') {
            return false;
        }
    }
    return true;
}

// Worked case: "ab\xFFc\x1B" gives 4, because the invalid 0xFF is stepped over as one ordinary
// byte.
std::size_t ValueChecks::controlCharacterOffset(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8(text, offset, codePoint);
        if (length == 0) {
            ++offset;
            continue;
        }
        if (isControlCodePoint(codePoint)) {
            return offset;
        }
        offset += length;
    }
    return std::string_view::npos;
}

std::string ValueChecks::pjlText(std::string_view text) {
    // The cut comes first, and blanking the quotes keeps the length, so the result is never longer
    // than the cut text.
    std::string result(text.substr(0, controlCharacterOffset(text)));
    for (char& c : result) {
        if (c == '"') {
            c = ' ';
        }
    }
    return result;
}
