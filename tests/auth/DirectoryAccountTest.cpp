/*
 * Runs a directory lookup tool whose path comes from user defaults and checks what it returns.
 * Each test writes a small shell script as that tool, points the defaults key at it, and calls
 * sidForUser. The first test checks the tool's argument list and the identifier it prints. The
 * second checks the error text when the tool fails or is missing. The defaults key is removed
 * after each test.
 */
#include "platform/foundation/DirectoryAccount.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// A directory tool that prints a SID and leaves each argument it got on a line of its own.
QString writeTool(const TestEnvironment& env, const QByteArray& body) {
    const QString path = env.root() + "/bin/fake-wbinfo";
    EXPECT_TRUE(TestEnvironment::writeFile(path, "#!/bin/sh\n" + body));
    // Owner read, write and execute only: the script has to be executable for the lookup to run
    // it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

class DirectoryAccountTest : public ::testing::Test {
protected:
    // Drops the tool path, so that a path into this test's own environment does not outlive the
    // test.
    void TearDown() override { UserDefaults::remove(DirectoryAccount::kToolPathKey); }
    TestEnvironment env;
};

TEST_F(DirectoryAccountTest, TheUserNameReachesTheToolAsOneArgument) {
    const QString args = env.root() + "/args";
    UserDefaults::setValue(
        DirectoryAccount::kToolPathKey,
        writeTool(env, "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + args.toUtf8() +
                           "'; done\necho 'S-1-5-21-100-200-300-1104 SID_USER (1)'\n"));
    // The name holds shell metacharacters; passing the test shows they were never interpreted.
    const QString hostile = QStringLiteral("ann; touch pwned $(id)");
    const DirectoryAccount::Lookup lookup = DirectoryAccount::sidForUser(hostile);
    EXPECT_TRUE(lookup.error.isEmpty()) << lookup.error.toStdString();
    EXPECT_EQ(lookup.sid, "S-1-5-21-100-200-300-1104");
    // Exactly two lines means the name reached the tool as one unsplit argument, after the option.
    EXPECT_EQ(TestEnvironment::readFile(args), "--name-to-sid\n" + hostile.toUtf8() + "\n");
    // A relative path: if the name had gone through a shell, touch would have made this file.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(DirectoryAccountTest, AFailingOrMissingToolGivesNoIdentifierAndAReason) {
    // The failing tool writes its reason to stderr, and the lookup's error carries it.
    UserDefaults::setValue(DirectoryAccount::kToolPathKey,
                           writeTool(env, "echo 'failed to call wbcLookupName' >&2\nexit 1\n"));
    DirectoryAccount::Lookup lookup = DirectoryAccount::sidForUser(QStringLiteral("ann"));
    EXPECT_TRUE(lookup.sid.isEmpty());
    EXPECT_TRUE(lookup.error.contains("wbcLookupName")) << lookup.error.toStdString();

    // A path with no file behind it still gives an empty identifier, never a leftover one.
    UserDefaults::setValue(DirectoryAccount::kToolPathKey, env.root() + "/no-such-tool");
    lookup = DirectoryAccount::sidForUser(QStringLiteral("ann"));
    EXPECT_TRUE(lookup.sid.isEmpty());
    EXPECT_FALSE(lookup.error.isEmpty());
}

TEST_F(DirectoryAccountTest, CurrentLoginNameIsTheAccountOfTheProcess) {
    // Only checks that a name is found, not which one.
    EXPECT_FALSE(DirectoryAccount::currentLoginName().isEmpty());
}
