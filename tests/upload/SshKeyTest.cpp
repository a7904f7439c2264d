/*
 * Generates real keys with ssh-keygen in the test folder and checks that
 * SshKey::fromPrivateKeyText accepts unprotected OpenSSH and PEM private keys, reporting which
 * form each is. It also checks that passphrase-protected, truncated, public-only and empty text
 * are refused with a reason naming the cause. loadText must return the file's bytes, or an empty
 * result with an error naming the path. ssh-keygen must be on the PATH.
 */
#include "platform/net/SshKey.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QByteArray makeKey(const TestEnvironment& env, const QString& name, const QStringList& extra) {
    const QString path = env.root() + QLatin1Char('/') + name;
    QProcess keygen;
    // -q keeps ssh-keygen quiet, -f sets the output file, and the -N argument is the passphrase,
    // an empty one for the unprotected keys.
    keygen.start(QStringLiteral("ssh-keygen"),
                 QStringList{QStringLiteral("-q"), QStringLiteral("-f"), path} + extra);
    keygen.waitForFinished(60000);
    // The file is read whether or not ssh-keygen ran; a missing tool gives empty text, which the
    // asserts below catch for the two keys that must be accepted.
    return TestEnvironment::readFile(path);
}

TEST(SshKey, AcceptsUnprotectedOpenSshAndPemKeysAndRefusesTheRest) {
    TestEnvironment env;
    const QByteArray openssh =
        makeKey(env, QStringLiteral("ed"),
                {QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString()});
    const QByteArray pem =
        makeKey(env, QStringLiteral("ec"),
                {QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-m"),
                 QStringLiteral("PEM"), QStringLiteral("-N"), QString()});
    const QByteArray locked = makeKey(env, QStringLiteral("locked"),
                                      {QStringLiteral("-t"), QStringLiteral("ed25519"),
                                       QStringLiteral("-N"), QStringLiteral("secret phrase")});
    const QByteArray lockedPem =
        makeKey(env, QStringLiteral("lockedpem"),
                {QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-m"),
                 QStringLiteral("PEM"), QStringLiteral("-N"), QStringLiteral("secret phrase")});
    ASSERT_FALSE(openssh.isEmpty());
    ASSERT_FALSE(pem.isEmpty());

    QString error;
    auto key = SshKey::fromPrivateKeyText(openssh, &error);
    ASSERT_TRUE(key) << error.toStdString();
    EXPECT_EQ(key->form(), QStringLiteral("OpenSSH"));
    key = SshKey::fromPrivateKeyText(pem, &error);
    ASSERT_TRUE(key) << error.toStdString();
    EXPECT_EQ(key->form(), QStringLiteral("PEM"));

    const struct {
        QByteArray text;
        const char* reason;
    } refused[] = {
        {locked, "passphrase"},
        {lockedPem, "passphrase"},
        {openssh.left(openssh.size() / 2), "incomplete"},
        {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA public key", "no OpenSSH or PEM private key"},
        {QByteArray(), "no OpenSSH or PEM private key"},
    };
    for (const auto& [text, reason] : refused) {
        SCOPED_TRACE(reason);
        // Cleared so that each reason checked comes from this call alone.
        error.clear();
        EXPECT_FALSE(SshKey::fromPrivateKeyText(text, &error));
        EXPECT_TRUE(error.contains(QLatin1String(reason))) << error.toStdString();
    }

    // A missing file gives empty text and an error that names its path.
    EXPECT_TRUE(SshKey::loadText(env.root() + QStringLiteral("/none"), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("/none")));
    EXPECT_EQ(SshKey::loadText(env.root() + QStringLiteral("/ed")), openssh);
}

} // namespace
