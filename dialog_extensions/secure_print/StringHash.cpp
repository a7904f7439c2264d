/*
 * Computes the MD5 digest of a text's UTF-8 bytes through OpenSSL's EVP interface and returns it
 * as hex text.
 */
#include "dialog_extensions/secure_print/StringHash.h"

#include "platform/printdialog/PdeTrace.h"

#include <QByteArray>
#include <memory>
#include <openssl/evp.h>

std::optional<QString> StringHash::md5(const QString& text) {
    PDE_TRACE("StringHash", "md5");
    if (text.isEmpty()) {
        return QString();
    }
    const QByteArray bytes = text.toUtf8();
    // The unique_ptr frees the digest context on every return, including the failure branch.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A null context, or any init, update or final step not returning 1, yields no value.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.constData(), static_cast<size_t>(bytes.size())) !=
            1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::nullopt;
    }
    // toHex writes two lower-case digits per byte, so MD5's 16 bytes become 32 characters.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}
