/*
 * Text, clock and folder helpers for the filter. Encoding checks use iconv: decodes tests a whole
 * text by converting it into a scratch buffer that is thrown away. utf8ToSjis and fitted run
 * decodes first, so their character-by-character walks, which rely on the lead-byte rules of
 * utf8CharacterLength and sjisCharacterLength, only meet text that decodes. fitted serves both
 * resize and fitQuoted; for the quoted form it charges one extra byte for each backslash that
 * escapeBackslashes will later double. jobTime and hostName take a value from an environment
 * variable before asking the system.
 */
#include "filter/Utility.h"

#include "filter/ValueChecks.h"
#include "platform/foundation/SystemFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr const char* kShiftJis = "CP932";

// Deleter for the iconv handle, which the unique_ptr holds as void*.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openIconv(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open signals failure with (iconv_t)-1, not null, so it is mapped to an empty handle
    // that callers can test with !.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    return IconvHandle(cd);
}

// Whether the whole text converts from the given encoding without a fault.
bool decodes(std::string_view text, const char* encoding) {
    // E2BIG only means the scratch buffer is full, so the loop resets the output pointer and
    // converts on. Any other error, such as an invalid or truncated sequence, fails the whole
    // text. An empty text decodes whenever the handle opens.
    IconvHandle cd = openIconv("UTF-32LE", encoding);
    if (!cd) {
        return false;
    }
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof(buffer);
        if (iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &out, &outLeft) ==
                static_cast<std::size_t>(-1) &&
            errno != E2BIG) {
            return false;
        }
    }
    return true;
}

// A continuation byte or an invalid lead counts as one byte, so a walk over the text always moves
// forward.
std::size_t utf8CharacterLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// Only leads in 0x81..0x9F and 0xE0..0xFC start a two-byte character; every other byte stands
// alone.
std::size_t sjisCharacterLength(unsigned char lead) {
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
}

// The bytes of the character that starts at the given position (fewer at the text's end).
std::size_t characterLength(std::string_view text, std::size_t at, bool isUtf8) {
    // The clamp keeps a cut-off last character inside the text. In a 5-byte text whose last byte
    // is 0xE3, the length at offset 4 is min(1, 3) = 1.
    const auto lead = static_cast<unsigned char>(text[at]);
    return std::min(text.size() - at,
                    isUtf8 ? utf8CharacterLength(lead) : sjisCharacterLength(lead));
}

} // namespace

std::filesystem::path Utility::getCachesDirectoryPath() {
    return SystemFolders::machineCaches();
}

// Empty caches path or empty name gives false. Each level of the path is made in turn, and levels
// that already exist are skipped.
bool Utility::createDirectoryToCaches(std::string_view folderName) {
    const std::filesystem::path caches = getCachesDirectoryPath();
    if (caches.empty() || folderName.empty()) {
        return false;
    }
    const std::filesystem::path folder = caches / std::string(folderName);
    std::error_code error;
    // An error from exists reads as false, so the loop below is tried anyway.
    if (!std::filesystem::exists(folder, error)) {
        // Each missing level is made with 0755 whatever the umask, as the folder is shared.
        std::filesystem::path level;
        for (const auto& part : folder) {
            level /= part;
            if (std::filesystem::exists(level, error)) {
                continue;
            }
            // create_directory also fails when another process has just made the level, so the
            // answer is whether the target now exists as a folder.
            if (!std::filesystem::create_directory(level, error)) {
                return std::filesystem::is_directory(folder, error);
            }
            // replace sets the mode exactly, so the umask cannot narrow it; a failure here is
            // ignored.
            std::filesystem::permissions(level, std::filesystem::perms(0755),
                                         std::filesystem::perm_options::replace, error);
        }
    }
    return std::filesystem::is_directory(folder, error);
}

std::string Utility::getFileName(std::time_t when) {
    std::tm local{};
    // A time that localtime_r cannot convert, or a strftime output that does not fit, yields an
    // empty name.
    if (localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char text[64];
    const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H.%M.%S", &local);
    return std::string(text, length);
}

std::time_t Utility::jobTime() {
    const char* fixed = std::getenv("QUOR_FILTER_CLOCK");
    if (fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll(fixed, &end, 10);
        // Only a whole decimal integer counts: "12x", or a value out of range (ERANGE), falls back
        // to the system clock.
        if (errno == 0 && end != nullptr && *end == '\0') {
            return static_cast<std::time_t>(seconds);
        }
    }
    return std::time(nullptr);
}

std::string Utility::hostName() {
    const char* fixed = std::getenv("QUOR_FILTER_HOSTNAME");
    if (fixed != nullptr && *fixed != '\0') {
        return fixed;
    }
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
        return "Macintosh";
    }
    return name;
}

OptionalText Utility::replaceControlCharacter(const OptionalText& title) {
    if (!title) {
        return std::nullopt;
    }
    std::string result;
    result.reserve(title->size());
    for (char c : *title) {
        // Tabs are blanked before the cut, so a tab does not end the title. "a\tb\nc" gives "a b".
        if (c == '"' || c == '\t') {
            result.push_back(' ');
        } else {
            result.push_back(c);
        }
    }
    const std::size_t control = ValueChecks::controlCharacterOffset(result);
    // substr with npos keeps the whole text when there is no control character.
    return result.substr(0, control);
}

OptionalText Utility::utf8ToSjis(const OptionalText& text) {
    // Decoding first means that an error during conversion comes from a character with no
    // Shift-JIS form, not from malformed input.
    if (!text || !decodes(*text, "UTF-8")) {
        return std::nullopt;
    }
    IconvHandle cd = openIconv(kShiftJis, "UTF-8");
    if (!cd) {
        return std::nullopt;
    }
    std::string result;
    char* in = const_cast<char*>(text->data());
    std::size_t inLeft = text->size();
    char buffer[1024];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof(buffer);
        const std::size_t done =
            iconv(static_cast<iconv_t>(cd.get()), &in, &inLeft, &out, &outLeft);
        // errno is saved before append, which may allocate and change it.
        const int fault = errno;
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        // The converted bytes were appended above, so both success and a full buffer just go round
        // again.
        if (done != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (fault == E2BIG) {
            continue;
        }
        // A character without a Shift-JIS form: replace it and go on after it.
        result.push_back('?');
        const std::size_t skip =
            std::min(inLeft, utf8CharacterLength(static_cast<unsigned char>(*in)));
        in += skip;
        inLeft -= skip;
    }
    return result;
}

OptionalText Utility::resize(const OptionalText& text, std::size_t limit, bool isUtf8) {
    return fitted(text, limit, isUtf8, false);
}

OptionalText Utility::fitQuoted(const OptionalText& text, std::size_t limit, bool isUtf8) {
    return fitted(text, limit, isUtf8, true);
}

// Worked case, Shift-JIS: 0x95 0x5C is one two-byte character and is copied unchanged, while a
// lone 0x5C becomes two backslashes.
std::string Utility::escapeBackslashes(std::string_view text, bool isUtf8) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // Byte by byte outside Shift-JIS: in UTF-8 a 0x5C is always a character of its own,
        // and a text that is not UTF-8 must not hide one inside a would-be character.
        const std::size_t length = isUtf8 ? 1 : characterLength(text, at, false);
        if (length == 1 && text[at] == '\\') {
            result.push_back('\\');
        }
        result.append(text.substr(at, length));
        at += length;
    }
    return result;
}

std::string Utility::printable(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        // Only C0 bytes and DEL are replaced; bytes from 0x80 up pass, so multi-byte text stays as
        // it was.
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return result;
}

OptionalText Utility::fitted(const OptionalText& text, std::size_t limit, bool isUtf8,
                             bool escaped) {
    // A text that does not decode in the chosen encoding gives nothing, not a partial result.
    if (!text || !decodes(*text, isUtf8 ? "UTF-8" : kShiftJis)) {
        return std::nullopt;
    }
    // Counted after escaping, so a cut never falls between the two halves of an escape pair.
    std::size_t kept = 0;
    std::size_t used = 0;
    while (kept < text->size()) {
        const std::size_t length = characterLength(*text, kept, isUtf8);
        // Only a backslash that is a character of its own is doubled: the printer reads a
        // Shift-JIS field by characters, and 0x5C as a second byte belongs to its character.
        // (The text decodes, so in UTF-8 every 0x5C is such a character.)
        const std::size_t cost = length + (escaped && length == 1 && (*text)[kept] == '\\' ? 1 : 0);
        // Worked case, limit 4, escaped, text "ab\c": a costs 1, b 2, the backslash 4, and c would
        // make 5, so "ab\" is kept and written as "ab\\", exactly 4 bytes.
        if (used + cost > limit) {
            break;
        }
        kept += length;
        used += cost;
    }
    const std::string_view keptText(text->data(), kept);
    return escaped ? escapeBackslashes(keptText, isUtf8) : std::string(keptText);
}

// ASCII ranges only, so the locale cannot widen what counts as a digit.
int Utility::hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
