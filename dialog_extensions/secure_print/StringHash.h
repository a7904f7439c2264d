#pragma once

#include <QString>
#include <optional>

// Digests of texts.
class StringHash {
public:
    // The MD5 digest of the text's UTF-8 bytes as 32 lower-case hex digits; the empty text for
    // the empty text; no value when the crypto library refuses the digest (as it does when it
    // runs in a mode that forbids MD5).
    static std::optional<QString> md5(const QString& text);
};
