#pragma once

#include <QString>

// The signed-in user's password as kept in the user defaults under "passwordSession": Base64
// text of its AES-256-ECB ciphertext under the passphrase setting. Every writer and reader of
// the stored password goes through here.
class StoredPassword {
public:
    // The stored form of a password. A password with a character outside ASCII has no stored
    // form and gives an empty text, as does an empty password.
    static QString encryptedText(const QString& password);
    // The password back from its stored form, blanks and line breaks trimmed at both ends
    // (which removes the padding). A damaged or empty stored text gives an empty password.
    static QString decryptedText(const QString& stored);

    // Encrypts the password and writes it under "passwordSession".
    static void store(const QString& password);
    // Reads "passwordSession" and decrypts it.
    static QString read();
};
