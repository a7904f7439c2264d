/*
 * Tests the byte-level helpers behind password storage, then the stored-password round trip built
 * on them. Base64 and DataAES are checked against fixed vectors and their edge cases. These
 * include the blank padding that aesEncryptWithPassphrase uses to fill 16-byte blocks and the way
 * decryption drops a trailing partial block. Each StoredPassword test holds a TestEnvironment
 * member that gtest constructs anew for every test, framing the user-default writes it makes. The
 * last test shows the passphrase setting is read on each call, so changing it changes the stored
 * text.
 */
#include "client/service/StoredPassword.h"
#include "client/service/ServiceSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Base64.h"
#include "platform/security/DataAES.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// Lets key and block vectors be written as compact hex text.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

// Every vector is checked both ways through Base64 and through the DataAES wrappers, so the two
// implementations must agree on the same padded output.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // The plain half is streamed into failure messages so a failing vector can be told apart.
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64::encode(QByteArray(plain)), QString::fromLatin1(encoded)) << plain;
        const auto decoded = Base64::decode(QString::fromLatin1(encoded));
        // ASSERT_TRUE returns from the whole test on failure, so the dereference below never meets
        // an empty optional.
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, QByteArray(plain)) << encoded;
        EXPECT_EQ(DataAES::base64Encoding(QByteArray(plain)), QString::fromLatin1(encoded));
        EXPECT_EQ(DataAES::dataWithBase64EncodedString(QString::fromLatin1(encoded)),
                  QByteArray(plain));
    }
    // All 256 byte values are covered, with Qt's own toBase64 as the reference in both directions.
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(static_cast<char>(i));
    }
    EXPECT_EQ(Base64::encode(all), QString::fromLatin1(all.toBase64()));
    EXPECT_EQ(Base64::decode(QString::fromLatin1(all.toBase64())).value(), all);
    // A null pointer or a negative length gives an empty QString rather than a failure.
    EXPECT_EQ(Base64::encode(nullptr, 3), QString());
    EXPECT_EQ(Base64::encode(reinterpret_cast<const unsigned char*>("abc"), -1), QString());
}

// Base64::decode signals failure with an empty optional, and a length that is not a multiple of
// four is one such failure.
TEST(Base64, DecodingRejectsLengthsThatAreNotMultiplesOfFourAndZeroesStrangers) {
    EXPECT_FALSE(Base64::decode(QStringLiteral("Zm9")).has_value());
    // A null QString fails here, while the empty literal further down decodes to an empty array,
    // so null and empty input are treated differently.
    EXPECT_FALSE(Base64::decode(QString()).has_value());
    // A null buffer is refused even with a length that is a multiple of four.
    EXPECT_FALSE(Base64::decode(nullptr, 4).has_value());
    // "!" is outside the alphabet and reads as 0 ("A"), without an error.
    EXPECT_EQ(Base64::decode(QStringLiteral("Zm9!")).value(),
              Base64::decode(QStringLiteral("Zm9A")).value());
    EXPECT_EQ(Base64::decode(QStringLiteral("")).value(), QByteArray());
}

// Unlike Base64, the DataAES forms wrap lines and tolerate stray characters instead of refusing
// them.
TEST(DataAES, ByteBufferBase64FormsFollowTheirOwnRules) {
    const QByteArray hundred(100, 'x');
    // 100 bytes make 34 groups of four, 136 characters, so a line length of 76 gives exactly one
    // break, at index 76; removing it restores the unwrapped text.
    const QString wrapped = DataAES::base64EncodingWithLineLength(hundred, 76);
    EXPECT_EQ(wrapped.count(QLatin1Char('\n')), 1);
    EXPECT_EQ(wrapped.indexOf(QLatin1Char('\n')), 76);
    EXPECT_EQ(QString(wrapped).remove(QLatin1Char('\n')), DataAES::base64Encoding(hundred));
    EXPECT_EQ(DataAES::base64Encoding(QByteArray()), QString());
    // Characters outside the alphabet are skipped; the first "=" ends the text.
    EXPECT_EQ(DataAES::dataWithBase64EncodedString(QStringLiteral("Zm9v\nYmFy")),
              QByteArray("foobar"));
    EXPECT_EQ(DataAES::dataWithBase64EncodedString(QStringLiteral("Zm8=Zm9v")), QByteArray("fo"));
    // Unlike Base64::decode, a null string gives an empty array with no failure signal.
    EXPECT_EQ(DataAES::dataWithBase64EncodedString(QString()), QByteArray());
}

// The key is checked before encryption, so a mismatch points at keyFromPassphrase rather than at
// the cipher.
TEST(DataAES, MatchesTheStandardVectorAndPadsWithBlanks) {
    // FIPS-197 appendix C.3: the key 00..1f is reached through a passphrase of those bytes.
    QString passphrase;
    // Each character with code 0 to 31 becomes one key byte, so the key here is the characters'
    // codes taken directly.
    for (int i = 0; i < 32; ++i) {
        passphrase.append(QChar(i));
    }
    EXPECT_EQ(DataAES::keyFromPassphrase(passphrase), hex("009e604a6e419cd6a010ed980eea3d8a"
                                                          "101112131415161718191a1b1c1d1e1f"));
    const QByteArray plain = hex("00112233445566778899aabbccddeeff");
    const QByteArray cipher = hex("8ea2b7ca516745bfeafc49904b496089");
    // A 16-byte plaintext already fills a block, so the output is exactly the one expected block
    // with nothing added.
    EXPECT_EQ(DataAES::aesEncryptWithPassphrase(plain, passphrase), cipher);
    EXPECT_EQ(DataAES::aesDecryptWithPassphrase(cipher, passphrase), plain);

    // A short passphrase is filled up with zero bytes; a long one is cut at 32 bytes.
    EXPECT_EQ(DataAES::keyFromPassphrase(QStringLiteral("ab")),
              QByteArray("ab") + QByteArray(30, '\0'));
    // 40 characters are cut to the first 32.
    EXPECT_EQ(DataAES::keyFromPassphrase(QString(40, QLatin1Char('z'))), QByteArray(32, 'z'));

    // Blank padding: the ciphertext of "secret" is that of "secret" and ten blanks.
    const QString key = QStringLiteral("quorkeypwd");
    // "secret" is 6 bytes, so 10 blanks bring it to 16; because both inputs give the same
    // ciphertext, padding cannot be told apart from real trailing blanks.
    const QByteArray padded = DataAES::aesEncryptWithPassphrase("secret", key);
    EXPECT_EQ(padded.size(), 16);
    EXPECT_EQ(padded, DataAES::aesEncryptWithPassphrase("secret          ", key));
    // Decryption keeps the blanks; StoredPassword::read is where they are dropped, as its test
    // below shows.
    EXPECT_EQ(DataAES::aesDecryptWithPassphrase(padded, key), QByteArray("secret          "));
    // 16 bytes stay one block and 17 need two; no extra block is added for an exact fit.
    EXPECT_EQ(DataAES::aesEncryptWithPassphrase(QByteArray(16, 'a'), key).size(), 16);
    EXPECT_EQ(DataAES::aesEncryptWithPassphrase(QByteArray(17, 'a'), key).size(), 32);
    // Empty input gives empty output in both directions.
    EXPECT_TRUE(DataAES::aesEncryptWithPassphrase(QByteArray(), key).isEmpty());
    EXPECT_TRUE(DataAES::aesDecryptWithPassphrase(QByteArray(), key).isEmpty());
}

// Encrypting 16 bytes gives one block; adding 3 bytes makes 19, and only the first 16 are
// decrypted.
TEST(DataAES, DecryptionLeavesOutATrailingPartialBlock) {
    const QString key = QStringLiteral("quorkeypwd");
    const QByteArray cipher = DataAES::aesEncryptWithPassphrase("0123456789abcdef", key);
    EXPECT_EQ(DataAES::aesDecryptWithPassphrase(cipher + "xyz", key),
              QByteArray("0123456789abcdef"));
    // Five bytes do not reach one block, so nothing is decrypted.
    EXPECT_TRUE(DataAES::aesDecryptWithPassphrase("short", key).isEmpty());
}

// The TestEnvironment member is constructed before each test body and destroyed after it.
class StoredPasswordTest : public ::testing::Test {
protected:
    TestEnvironment env;
};

TEST_F(StoredPasswordTest, StoresTheKnownFormsAndReadsThemBack) {
    // Known values computed with the OpenSSL command line under the default passphrase.
    EXPECT_EQ(StoredPassword::encryptedText(QStringLiteral("secret")),
              QStringLiteral("0ShwXGs01Ghzrg745w+q6w=="));
    // 16 password bytes give one block, 24 Base64 characters; 17 bytes need two blocks, and both
    // texts share their leading characters because the first cipher block is the same.
    const QString sixteen = StoredPassword::encryptedText(QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(sixteen, QStringLiteral("mjcH/Z8TjaUYch1Q3HgOkg=="));
    const QString seventeen = StoredPassword::encryptedText(QStringLiteral("0123456789abcdefg"));
    EXPECT_EQ(seventeen, QStringLiteral("mjcH/Z8TjaUYch1Q3HgOkiKx10J1UbFPk2Ugy/B9tkE="));
    // 32 ciphertext bytes make ten full Base64 groups plus one padded group, 44 characters.
    EXPECT_EQ(seventeen.size(), 44);

    // The password carries markup characters and a trailing blank, and store keeps them in the
    // encrypted text under "passwordSession".
    StoredPassword::store(QStringLiteral("p&ss<w>rd "));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("passwordSession")),
              StoredPassword::encryptedText(QStringLiteral("p&ss<w>rd ")));
    // Encrypting the same text twice gives the same output, so stored values can be compared
    // directly.
    EXPECT_EQ(StoredPassword::encryptedText(QStringLiteral("p&ss<w>rd ")),
              StoredPassword::encryptedText(QStringLiteral("p&ss<w>rd ")));
    // The trailing blank goes with the padding.
    EXPECT_EQ(StoredPassword::read(), QStringLiteral("p&ss<w>rd"));
}

TEST_F(StoredPasswordTest, EmptyNonAsciiAndDamagedValuesReadAsEmpty) {
    // An empty password gives an empty text rather than a padded block.
    EXPECT_EQ(StoredPassword::encryptedText(QString()), QString(""));
    // A character outside ASCII makes store write an empty value, which read then returns as an
    // empty string.
    StoredPassword::store(QStringLiteral("pässword"));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("passwordSession")), QString(""));
    EXPECT_EQ(StoredPassword::read(), QString());
    // Three characters cannot decode to a whole block, so the result is empty.
    EXPECT_EQ(StoredPassword::decryptedText(QStringLiteral("abc")), QString());
    // A stored text whose bytes do not fill whole blocks keeps the whole blocks only.
    EXPECT_EQ(StoredPassword::decryptedText(QStringLiteral("0SsbHZu17Vhiwl002c+v6b==TGSN")).left(6),
              QStringLiteral("secret"));
}

TEST_F(StoredPasswordTest, PassphraseIsASettingWithTheBuiltInDefault) {
    // With no setting stored, the passphrase falls back to the built-in default.
    EXPECT_EQ(ServiceSettings::passwordPassphrase(), QStringLiteral("quorkeypwd"));
    const QString before = StoredPassword::encryptedText(QStringLiteral("secret"));
    // The new passphrase takes effect on the next call with no reload, and decryption under the
    // same passphrase restores the text.
    UserDefaults::setValue(QString::fromLatin1(ServiceSettings::kPassphraseKey),
                           QStringLiteral("otherphrase"));
    const QString after = StoredPassword::encryptedText(QStringLiteral("secret"));
    EXPECT_NE(before, after);
    EXPECT_EQ(StoredPassword::decryptedText(after), QStringLiteral("secret"));
}
