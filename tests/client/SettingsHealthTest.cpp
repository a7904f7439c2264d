/*
 * Tests SettingsHealth::check, which returns the problems found with saving settings, and
 * reportAtStart, which shows them later as an alert. SetUp calls GeneralModel::takeFilesSetAside
 * and installs an Alerts answerer that records each alert and returns 0, so nothing waits for a
 * person. TearDown removes the answerer. RunLoop::spinUntil drives the run loop so that an alert
 * reported at start can reach the answerer.
 */
#include "client/app/SettingsHealth.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class SettingsHealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        GeneralModel::takeFilesSetAside();
        Alerts::setAnswerer([this](const Alert& alert) {
            shown.append(alert);
            // Returns 0 for every alert, whatever its buttons.
            return 0;
        });
    }
    void TearDown() override { Alerts::setAnswerer({}); }

    // A plain file where the folder should be: no one, root included, writes into it.
    static void blockFolder(const QString& folder) {
        // An ASSERT inside this helper returns only from the helper, so a failure is recorded but
        // the calling test carries on.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(TestEnvironment::writeFile(folder, "not a folder"));
    }

    TestEnvironment env;
    QList<Alert> shown;
};

TEST_F(SettingsHealthTest, AWritableHomeIsNoProblemAndNothingIsShown) {
    EXPECT_TRUE(SettingsHealth::check().isEmpty());
    SettingsHealth::reportAtStart();
    // The predicate is never true, so this simply runs the loop for 50 ms, giving a late alert
    // time to appear before shown is checked.
    RunLoop::spinUntil([] { return false; }, 50);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(SettingsHealthTest, FoldersThatTakeNoFileAreToldInOneAlertAndLogged) {
    blockFolder(Folders::clientFolder());
    blockFolder(Folders::configHome());
    const auto problems = SettingsHealth::check();
    // Two blocked folders give two problems, client folder first and config home second.
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(
        problems[0].informative.contains(QDir::toNativeSeparators(Folders::clientFolder())));
    EXPECT_TRUE(problems[1].informative.contains(QDir::toNativeSeparators(Folders::configHome())));

    LogCapture log;
    SettingsHealth::reportAtStart();
    // Waits up to 5000 ms for the first alert. The extra 50 ms spin then lets a second alert
    // arrive, which the size check would reject, since both problems belong in one alert.
    ASSERT_TRUE(RunLoop::spinUntil([this] { return !shown.isEmpty(); }, 5000));
    RunLoop::spinUntil([] { return false; }, 50);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].messageText, "Quor cannot save its settings");
    EXPECT_TRUE(shown[0].informativeText.contains(Folders::clientFolder()));
    EXPECT_TRUE(shown[0].informativeText.contains(Folders::configHome()));
    EXPECT_TRUE(log.text().contains("Quor cannot save its settings: The folder"))
        << log.text().toStdString();
}

TEST_F(SettingsHealthTest, ADamagedSettingsFileSetAsideIsToldOnceWithWhereItWent) {
    GeneralModel model;
    const QString plist = model.getPlistfilepath();
    // The dict and plist elements are never closed, so reading this file fails.
    ASSERT_TRUE(TestEnvironment::writeFile(plist, "<plist><dict><key>a</key>"));
    // Reading the unreadable file moves it aside to plist + ".damaged", as the next assert
    // requires.
    model.getPlistValue();
    ASSERT_TRUE(QFileInfo::exists(plist + ".damaged"));

    SettingsHealth::reportAtStart();
    ASSERT_TRUE(RunLoop::spinUntil([this] { return !shown.isEmpty(); }, 5000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].messageText, "Quor's settings were damaged");
    EXPECT_TRUE(shown[0].informativeText.contains(plist + ".damaged"))
        << shown[0].informativeText.toStdString();
    // Told once: the next check has nothing to say.
    EXPECT_TRUE(SettingsHealth::check().isEmpty());
}

} // namespace
