/*
 * Keeps the user's password in the user defaults as Base64 text of its AES encryption under the
 * configured passphrase. store and read wrap encryptedText and decryptedText around the
 * "passwordSession" default. Both directions accept ASCII only, and every failure comes back as
 * empty text rather than an error.
 */
#include "client/service/StoredPassword.h"

#include "client/service/ServiceSettings.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Base64.h"
#include "platform/security/DataAES.h"

namespace {
const QString kPasswordKey = QStringLiteral("passwordSession");

bool isAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}
} // namespace

QString StoredPassword::encryptedText(const QString& password) {
    ScopedTrace trace("StoredPassword", "encryptedText");
    // toLatin1 is lossless only for ASCII, so any other password is refused and empty text is
    // stored in its place.
    if (!isAscii(password)) {
        trace.log(QStringLiteral("the password has no ASCII form; nothing is stored"));
        return QString(QLatin1String(""));
    }
    const QByteArray cipher = DataAES::aesEncryptWithPassphrase(
        password.toLatin1(), ServiceSettings::passwordPassphrase());
    return Base64::encode(cipher);
}

QString StoredPassword::decryptedText(const QString& stored) {
    ScopedTrace trace("StoredPassword", "decryptedText");
    const auto cipher = Base64::decode(stored);
    if (!cipher) {
        return QString();
    }
    const QByteArray plain =
        DataAES::aesDecryptWithPassphrase(*cipher, ServiceSettings::passwordPassphrase());
    // Decrypted bytes outside ASCII, such as a wrong passphrase or damaged data can produce, yield
    // null text. Whitespace around a valid password is trimmed away.
    if (!isAscii(plain)) {
        trace.log(QStringLiteral("the stored password does not decrypt to ASCII text"));
        return QString();
    }
    return QString::fromLatin1(plain).trimmed();
}

void StoredPassword::store(const QString& password) {
    ScopedTrace trace("StoredPassword", "store");
    UserDefaults::setValue(kPasswordKey, encryptedText(password));
}

QString StoredPassword::read() {
    ScopedTrace trace("StoredPassword", "read");
    return decryptedText(UserDefaults::string(kPasswordKey));
}
