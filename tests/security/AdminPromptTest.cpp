/*
 * Checks that AdminPrompt::authorize grants only on a positive answer. A Confirmation request asks
 * through the Alerts answerer and grants only on button 0. A Polkit request runs the program named
 * by the polkitCheckProgram default and grants only on exit status 0. The fixture writes a shell
 * checker into the test home that logs its arguments, and TearDown clears both hooks so no test
 * inherits another's answerer or checker.
 */
#include "platform/security/AdminPrompt.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class AdminPromptTest : public ::testing::Test {
protected:
    void TearDown() override {
        Alerts::setAnswerer({});
        UserDefaults::remove(QStringLiteral("polkitCheckProgram"));
    }

    // A stand-in checker that records its arguments, one a line, and ends with `exitCode`.
    QString checker(int exitCode) {
        const QString path = env.home() + QStringLiteral("/pkcheck");
        // The script truncates the arguments file with > on each run, so the file holds only the
        // latest call's arguments; %1 and %2 are filled in before the script is written.
        TestEnvironment::writeFile(
            path,
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"%1\"\nexit %2\n")
                .arg(argumentsFile())
                .arg(exitCode)
                .toUtf8());
        // Owner read and execute only: without the execute bit the checker could not be started as
        // a program.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return path;
    }
    QString argumentsFile() const { return env.home() + QStringLiteral("/arguments"); }

    TestEnvironment env;
};

TEST_F(AdminPromptTest, ConfirmationAsksWithThePromptAndGrantsOnlyOnOk) {
    // 0 picks OK, the first button, 1 picks Cancel, and kNoAnswer is no reply at all; only 0 may
    // grant.
    for (const int answer : {0, 1, Alerts::kNoAnswer}) {
        QList<Alert> asked;
        Alerts::setAnswerer([&](const Alert& alert) {
            asked.append(alert);
            return answer;
        });
        const bool granted = AdminPrompt::authorize({QStringLiteral("com.quor.test"),
                                                     QStringLiteral("Remove/Uninstall app ?"),
                                                     AdminPrompt::Kind::Confirmation});
        EXPECT_EQ(granted, answer == 0) << answer;
        // Exactly one alert per call, carrying the request's prompt text and the two buttons in
        // this order.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].messageText, QStringLiteral("Remove/Uninstall app ?"));
        EXPECT_EQ(asked[0].buttons, (QStringList{"OK", "Cancel"}));
    }
}

TEST_F(AdminPromptTest, PolkitCheckGetsTheRightAndThisProcessAsArguments) {
    // Exit codes 0, 1 and 3: every non-zero status must refuse.
    for (const int exitCode : {0, 1, 3}) {
        UserDefaults::setValue(QStringLiteral("polkitCheckProgram"), checker(exitCode));
        const bool granted =
            AdminPrompt::authorize({QStringLiteral("com.quor.duzidudi-utility"),
                                    QStringLiteral("collect Logs?"), AdminPrompt::Kind::Polkit});
        EXPECT_EQ(granted, exitCode == 0) << exitCode;
        // The checker receives the right after --action-id, this test process's pid after
        // --process, then --allow-user-interaction, one argument a line.
        EXPECT_EQ(TestEnvironment::readFile(argumentsFile()),
                  QStringLiteral("--action-id\ncom.quor.duzidudi-utility\n--process\n%1\n"
                                 "--allow-user-interaction\n")
                      .arg(QCoreApplication::applicationPid())
                      .toUtf8());
    }
}

TEST_F(AdminPromptTest, PolkitRefusesWithoutAskingWhatCannotBeChecked) {
    UserDefaults::setValue(QStringLiteral("polkitCheckProgram"), checker(0));
    // An action id holding shell syntax is refused before the checker runs; the absent arguments
    // file below shows the checker was never started.
    EXPECT_FALSE(AdminPrompt::authorize(
        {QStringLiteral("com.quor; touch x"), QStringLiteral("?"), AdminPrompt::Kind::Polkit}));
    EXPECT_FALSE(QFile::exists(argumentsFile()));

    // A checker path that does not exist also ends in a refusal, not a grant.
    UserDefaults::setValue(QStringLiteral("polkitCheckProgram"),
                           env.home() + QStringLiteral("/no-such-checker"));
    EXPECT_FALSE(AdminPrompt::authorize(
        {QStringLiteral("com.quor.test"), QStringLiteral("?"), AdminPrompt::Kind::Polkit}));
}

} // namespace
