/*
 * Compares FileDigest::sha256Hex on files against QCryptographicHash's SHA-256 of the same bytes,
 * for an empty file, a three-byte file and one over 3 MiB. It then pins one digest to a fixed hex
 * string and checks that a missing file gives an empty string.
 */
#include "platform/security/FileDigest.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

TEST(FileDigest, Sha256OfAFileIsTheStandardDigestOfItsBytes) {
    TestEnvironment env;
    // 3 MiB plus 17 bytes is odd, so the file is no whole number of any power-of-two block; the
    // position-dependent pattern makes a misplaced or repeated chunk change the digest.
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"abc", QByteArrayLiteral("abc")},
        {"larger than one read", large},
    };
    for (const auto& c : cases) {
        const QString path = env.root() + QStringLiteral("/") + QString::fromLatin1(c.name);
        ASSERT_TRUE(TestEnvironment::writeFile(path, c.bytes));
        EXPECT_EQ(FileDigest::sha256Hex(path),
                  QString::fromLatin1(
                      QCryptographicHash::hash(c.bytes, QCryptographicHash::Sha256).toHex()))
            << c.name;
    }
    EXPECT_EQ(FileDigest::sha256Hex(env.root() + QStringLiteral("/abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(FileDigest::sha256Hex(env.root() + QStringLiteral("/missing")).isEmpty());
}
