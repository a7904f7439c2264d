/*
 * Encrypts and decrypts buffers with AES-256 in ECB mode through OpenSSL's EVP interface, and
 * converts buffers to and from Base64 text with a hand-written coder. Both AES calls derive the
 * 32-byte key from the passphrase and hand whole 16-byte blocks to one shared helper. Encryption
 * fills the last block with blanks itself, because OpenSSL's padding is turned off, and decryption
 * drops any trailing partial block. The Base64 encoder can break lines, and the decoder tolerates
 * stray characters and missing padding.
 */
#include "platform/security/DataAES.h"

#include "platform/foundation/Logger.h"

#include <openssl/evp.h>

#include <memory>

namespace {
constexpr int kBlock = 16;
constexpr int kKeyLength = 32;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct CipherContextDeleter {
    // The deleter frees the context on every return path of runBlocks, including the failure
    // returns.
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Runs whole 16-byte blocks through AES-256-ECB without any padding of OpenSSL's own.
QByteArray runBlocks(const QByteArray& blocks, const QByteArray& key, bool encrypt) {
    if (blocks.isEmpty()) {
        return QByteArray();
    }
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        Logger::log(QStringLiteral("DataAES:: cipher context could not be created"));
        return QByteArray();
    }
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    // No IV is passed because ECB uses none. Padding is switched off, so the output is as long as
    // the input, and decryption gives back the caller's blank filling unchanged.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, keyBytes, nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        Logger::log(QStringLiteral("DataAES:: cipher could not be set up"));
        return QByteArray();
    }
    // One extra block of room covers whatever EVP_CipherFinal_ex may write. With padding off and
    // whole-block input it writes nothing, so the resize leaves exactly blocks.size() bytes.
    QByteArray out(blocks.size() + kBlock, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written,
                         reinterpret_cast<const unsigned char*>(blocks.constData()),
                         static_cast<int>(blocks.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1) {
        // Every failure returns an empty buffer, the same result as empty input, so a caller
        // cannot tell the two apart from the result alone.
        Logger::log(QStringLiteral("DataAES:: cipher failed"));
        return QByteArray();
    }
    out.resize(written + last);
    return out;
}
} // namespace

QByteArray DataAES::keyFromPassphrase(const QString& passphrase) {
    // left counts bytes, not characters, so a multi-byte character at the cut may be split. A
    // 3-byte passphrase keeps its 3 bytes followed by 29 zero bytes.
    QByteArray key = passphrase.toUtf8().left(kKeyLength);
    key.append(QByteArray(kKeyLength - key.size(), '\0'));
    return key;
}

QByteArray DataAES::aesEncryptWithPassphrase(const QByteArray& data, const QString& passphrase) {
    QByteArray padded = data;
    // Example: 20 bytes leave rest 4, so 12 blanks make 32 bytes, which is two blocks. A 32-byte
    // input gets no filling.
    if (const int rest = static_cast<int>(padded.size() % kBlock); rest != 0) {
        padded.append(QByteArray(kBlock - rest, ' '));
    }
    return runBlocks(padded, keyFromPassphrase(passphrase), true);
}

QByteArray DataAES::aesDecryptWithPassphrase(const QByteArray& data, const QString& passphrase) {
    // Example: 37 bytes give whole = 32. The log names 5 left-out bytes, and two blocks are
    // decrypted.
    const qsizetype whole = data.size() - data.size() % kBlock;
    if (whole != data.size()) {
        Logger::log(QStringLiteral("DataAES:: aesDecryptWithPassphrase: %1 trailing bytes do "
                                   "not fill a block and are left out")
                        .arg(data.size() - whole));
    }
    return runBlocks(data.left(whole), keyFromPassphrase(passphrase), false);
}

QString DataAES::base64Encoding(const QByteArray& data) {
    // A line length of 0 turns line breaks off.
    return base64EncodingWithLineLength(data, 0);
}

QString DataAES::base64EncodingWithLineLength(const QByteArray& data, unsigned lineLength) {
    QString out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype length = data.size();
    unsigned lineUsed = 0;
    for (qsizetype i = 0; i < length; i += 3) {
        const qsizetype left = length - i;
        const unsigned group = (unsigned(bytes[i]) << 16) |
                               (left > 1 ? unsigned(bytes[i + 1]) << 8 : 0u) |
                               (left > 2 ? unsigned(bytes[i + 2]) : 0u);
        out.append(QLatin1Char(kAlphabet[(group >> 18) & 0x3F]));
        out.append(QLatin1Char(kAlphabet[(group >> 12) & 0x3F]));
        out.append(left > 1 ? QLatin1Char(kAlphabet[(group >> 6) & 0x3F]) : QLatin1Char('='));
        out.append(left > 2 ? QLatin1Char(kAlphabet[group & 0x3F]) : QLatin1Char('='));
        // Example: a line length of 76 puts "\n" after every 19 groups. A line length of 6 puts it
        // after every 8 characters, because the test runs only after a whole group. When the last
        // group fills a line, the text ends with "\n".
        lineUsed += 4;
        if (lineLength != 0 && lineUsed >= lineLength) {
            out.append(QLatin1Char('\n'));
            lineUsed = 0;
        }
    }
    return out;
}

QByteArray DataAES::dataWithBase64EncodedString(const QString& text) {
    QByteArray out;
    unsigned group = 0;
    int inGroup = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // -1 marks a character outside the alphabet, which is skipped below. '=' stops the loop
        // before any later character is read.
        int value = -1;
        if (u >= 'A' && u <= 'Z') {
            value = u - 'A';
        } else if (u >= 'a' && u <= 'z') {
            value = u - 'a' + 26;
        } else if (u >= '0' && u <= '9') {
            value = u - '0' + 52;
        } else if (u == '+') {
            value = 62;
        } else if (u == '/') {
            value = 63;
        } else if (u == '=') {
            break;
        }
        if (value < 0) {
            continue;
        }
        group = (group << 6) | unsigned(value);
        // Four characters carry 24 bits, which is exactly three bytes.
        if (++inGroup == 4) {
            out.append(static_cast<char>((group >> 16) & 0xFF));
            out.append(static_cast<char>((group >> 8) & 0xFF));
            out.append(static_cast<char>(group & 0xFF));
            group = 0;
            inGroup = 0;
        }
    }
    // Two leftover characters are 12 bits, whose top 8 make one byte. Three characters are 18
    // bits, giving two bytes with the low 2 bits dropped. A single leftover character is only 6
    // bits and yields nothing.
    if (inGroup == 2) {
        out.append(static_cast<char>((group >> 4) & 0xFF));
    } else if (inGroup == 3) {
        out.append(static_cast<char>((group >> 10) & 0xFF));
        out.append(static_cast<char>((group >> 2) & 0xFF));
    }
    return out;
}
