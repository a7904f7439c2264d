/*
 * Computes a file's SHA-256 by reading it through a POSIX file descriptor in 1 MiB chunks, feeding
 * each chunk to an OpenSSL digest context, and rendering the digest as hex. Any failure to open,
 * set up, read or finish returns an empty string, so callers check for emptiness rather than an
 * error code.
 */
#include "platform/security/FileDigest.h"

#include <QFile>
#include <QScopeGuard>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
} // namespace

QString FileDigest::sha256Hex(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return QString();
    }
    // The guard closes the descriptor on every return below, whether the digest succeeded or
    // failed.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return QString();
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) {
            break;
        }
        if (got < 0) {
            // An interrupted read is retried; any other read error gives up with an empty result.
            if (errno == EINTR) {
                continue;
            }
            return QString();
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
            return QString();
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return QString();
    }
    // toHex writes two lower-case digits per byte, so SHA-256's 32 bytes become 64 characters.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}
