/*
 * Encodes bytes as standard Base64 text and decodes it back, both through one 64-character
 * alphabet. Encoding indexes the alphabet directly; decoding goes through a 256-entry reverse
 * table built from the alphabet once, on first use. The QByteArray and QString overloads convert
 * their input and hand it to the pointer-and-length overloads, which do the work.
 */
#include "platform/security/Base64.h"

#include <array>

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::array<unsigned char, 256>& decodeTable() {
    // The table is built once, in a thread-safe static initializer. Bytes outside the alphabet,
    // including '=', keep the zero they were value-initialized with.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
        }
        return t;
    }();
    return table;
}
} // namespace

QString Base64::encode(const QByteArray& data) {
    return encode(reinterpret_cast<const unsigned char*>(data.constData()), data.size());
}

QString Base64::encode(const unsigned char* bytes, long length) {
    if (bytes == nullptr || length <= 0) {
        return QString();
    }
    QByteArray out;
    // Each started group of three bytes gives four characters, so 5 bytes reserve (5+2)/3*4 = 8.
    out.reserve(static_cast<qsizetype>((length + 2) / 3 * 4));
    for (long i = 0; i < length; i += 3) {
        const long left = length - i;
        const unsigned b0 = bytes[i];
        const unsigned b1 = left > 1 ? bytes[i + 1] : 0;
        const unsigned b2 = left > 2 ? bytes[i + 2] : 0;
        const unsigned group = (b0 << 16) | (b1 << 8) | b2;
        out.append(kAlphabet[(group >> 18) & 0x3F]);
        out.append(kAlphabet[(group >> 12) & 0x3F]);
        // In 5 bytes the second group has left = 2, so only its last character becomes '='. With
        // left = 1, both of the last two characters would.
        out.append(left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
        out.append(left > 2 ? kAlphabet[group & 0x3F] : '=');
    }
    return QString::fromLatin1(out);
}

std::optional<QByteArray> Base64::decode(const QString& text) {
    if (text.isNull()) {
        return std::nullopt;
    }
    // Characters outside ASCII cannot be Base64; they are read as a byte that maps to 0.
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar c : text) {
        ascii.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\x80');
    }
    return decode(ascii.constData(), ascii.size());
}

std::optional<QByteArray> Base64::decode(const char* characters, long length) {
    if (characters == nullptr || length < 0 || length % 4 != 0) {
        return std::nullopt;
    }
    long count = length;
    while (count > 0 && characters[count - 1] == '=') {
        --count;
    }
    const auto& table = decodeTable();
    QByteArray out;
    // Each character carries 6 bits. After dropping "==" from 8 characters, count is 6, and 6*3/4
    // gives 4 whole bytes; the remaining bits are padding.
    const long outLength = count * 3 / 4;
    out.reserve(static_cast<qsizetype>(outLength));
    unsigned group = 0;
    int bits = 0;
    // Bits gather in group, and a byte is taken whenever 8 or more are waiting. The size check
    // stops the padding bits of the last character from becoming a byte. Only the 8 bits above the
    // waiting ones are read, so the high bits group keeps do not matter.
    for (long i = 0; i < count && out.size() < outLength; ++i) {
        group = (group << 6) | table[static_cast<unsigned char>(characters[i])];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((group >> bits) & 0xFF));
        }
    }
    return out;
}
