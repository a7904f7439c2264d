#include "platform/net/SshKey.h"

#include <QFile>

#include <openssl/crypto.h>

namespace {

void wipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

bool fail(QString* error, const QString& why) {
    if (error) {
        *error = why;
    }
    return false;
}

// The base64 body of an OpenSSH key names its cipher right after the magic text.
bool openSshKeyIsEncrypted(const QByteArray& text) {
    QByteArray body;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("-----")) {
            body += trimmed;
        }
    }
    const QByteArray decoded = QByteArray::fromBase64(body);
    static const QByteArray magic("openssh-key-v1\0", 15);
    if (!decoded.startsWith(magic) || decoded.size() < magic.size() + 4) {
        return true; // unreadable: treat as unusable
    }
    const auto* p = reinterpret_cast<const unsigned char*>(decoded.constData()) + magic.size();
    const quint32 length =
        (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    const QByteArray cipher = decoded.mid(magic.size() + 4, length);
    return cipher != "none";
}

} // namespace

SshKey::~SshKey() {
    wipe();
}

SshKey::SshKey(SshKey&& other) noexcept
    : text_(std::exchange(other.text_, {})), form_(std::move(other.form_)) {}

SshKey& SshKey::operator=(SshKey&& other) noexcept {
    if (this != &other) {
        wipe();
        text_ = std::exchange(other.text_, {});
        form_ = std::move(other.form_);
    }
    return *this;
}

void SshKey::wipe() {
    wipeBytes(text_);
}

QByteArray SshKey::loadText(const QString& path, QString* error) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        fail(error,
             QStringLiteral("Cannot read the private key file %1: %2")
                 .arg(path, path.isEmpty() ? QStringLiteral("no file named") : file.errorString()));
        return {};
    }
    QByteArray text = file.readAll();
    if (text.isEmpty()) {
        fail(error, QStringLiteral("The private key file %1 is empty").arg(path));
    }
    return text;
}

std::optional<SshKey> SshKey::fromPrivateKeyText(const QByteArray& text, QString* error) {
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----")) {
        if (!trimmed.endsWith("-----END OPENSSH PRIVATE KEY-----")) {
            fail(error, QStringLiteral("The OpenSSH private key text is incomplete"));
            return std::nullopt;
        }
        if (openSshKeyIsEncrypted(trimmed)) {
            fail(error, QStringLiteral("The OpenSSH private key is protected by a passphrase "
                                       "or unreadable"));
            return std::nullopt;
        }
        return SshKey(trimmed + '\n', QStringLiteral("OpenSSH"));
    }
    static const char* const pemKinds[] = {"RSA PRIVATE KEY", "EC PRIVATE KEY", "DSA PRIVATE KEY",
                                           "PRIVATE KEY"};
    for (const char* kind : pemKinds) {
        const QByteArray begin = QByteArray("-----BEGIN ") + kind + "-----";
        const QByteArray end = QByteArray("-----END ") + kind + "-----";
        if (trimmed.startsWith(begin)) {
            if (!trimmed.endsWith(end)) {
                fail(error, QStringLiteral("The PEM private key text is incomplete"));
                return std::nullopt;
            }
            if (trimmed.contains("Proc-Type: 4,ENCRYPTED")) {
                fail(error, QStringLiteral("The PEM private key is protected by a passphrase"));
                return std::nullopt;
            }
            return SshKey(trimmed + '\n', QStringLiteral("PEM"));
        }
    }
    fail(error, trimmed.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----")
                    ? QStringLiteral("The PEM private key is protected by a passphrase")
                    : QStringLiteral("The text is no OpenSSH or PEM private key"));
    return std::nullopt;
}
