/*
 * Reads the job types out of the secure-print settings and judges them. types splits the
 * "&"-separated fields and keeps the percent-decoded value of each field named Type, in any case.
 * The two predicates test that list by case-insensitive whole-word comparison.
 */
#include "filter/EncryptedSecurePrint.h"

#include "filter/Utility.h"

#include <strings.h>

namespace {

// "%XX" as its byte; a '%' not followed by two hex digits stays as it stands.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the '%': "a%20b" gives "a b", while "%G1" and a trailing "%4"
        // stay as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = Utility::hexDigit(text[i + 1]);
            const int low = Utility::hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

bool sameWord(std::string_view text, const char* word) {
    // Lengths are compared first, so "NORMALX" does not match "NORMAL".
    return text.size() == std::string_view(word).size() &&
           strncasecmp(text.data(), word, text.size()) == 0;
}

} // namespace

std::vector<std::string> EncryptedSecurePrint::types(std::string_view settings) {
    std::vector<std::string> found;
    while (!settings.empty()) {
        const std::size_t end = settings.find('&');
        const std::string_view field = settings.substr(0, end);
        const std::size_t equals = field.find('=');
        // A field without '=' is skipped; "Type=PRIVATE&Name=x&type=NORMAL" gives "PRIVATE" and
        // "NORMAL".
        if (equals != std::string_view::npos && sameWord(field.substr(0, equals), "Type")) {
            found.push_back(percentDecoded(field.substr(equals + 1)));
        }
        if (end == std::string_view::npos) {
            break;
        }
        settings.remove_prefix(end + 1);
    }
    return found;
}

bool EncryptedSecurePrint::isNormalPrint(const std::vector<std::string>& types) {
    // An empty list is no normal print: settings naming no type may still mean a held one.
    if (types.empty()) {
        return false;
    }
    for (const std::string& type : types) {
        if (!sameWord(type, "NORMAL")) {
            return false;
        }
    }
    return true;
}

bool EncryptedSecurePrint::asksToBeHeld(const std::vector<std::string>& types) {
    for (const std::string& type : types) {
        if (sameWord(type, "PRIVATE") || sameWord(type, "SHARED")) {
            return true;
        }
    }
    return false;
}
