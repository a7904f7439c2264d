#include "LoginWindow.h"
#include "auth/AuthFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/session/LoginView.h"
#include "client/shell/wizard/PageTransition.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "platform/foundation/DirectoryAccount.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>

namespace {

class DirectorySignInAtStart : public AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        writePreferences({{"pcTypeSession", "LABUSER"},
                          {"LabUserType", "AD"},
                          {"enableGuestSession", 1},
                          {"schoolUserLabelSession", "Student ID"},
                          {"schoolPwdLabelSession", "PIN"}});
        // The script exits with status 2 unless its first argument is --name-to-sid, and otherwise
        // prints one fixed line; storing its path under kToolPathKey makes DirectoryAccount run
        // it.
        const QString tool = env.root() + "/bin/fake-wbinfo";
        ASSERT_TRUE(TestEnvironment::writeFile(
            tool, "#!/bin/sh\n[ \"$1\" = --name-to-sid ] || exit 2\n"
                  "echo 'S-1-5-21-1004336348-1177238915-682003330-512 SID_USER (1)'\n"));
        // The owner execute bit is needed for the script to be run as a program.
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UserDefaults::setValue(DirectoryAccount::kToolPathKey, tool);
        window = std::make_unique<LoginWindow>();
    }
    void TearDown() override {
        // The window is destroyed before the tool path key and the base fixture's state are
        // removed.
        window.reset();
        UserDefaults::remove(DirectoryAccount::kToolPathKey);
        AuthFixture::TearDown();
    }

    int signInRequests() { return standIn.requestsFor(QStringLiteral("generateID")).size(); }

    std::unique_ptr<LoginWindow> window;
};

TEST_F(DirectorySignInAtStart, OnlyTheFirstStartAfterTheMarkWasClearedSignsIn) {
    SessionFlags::shared().adAlertShown = 1;

    window->controller().initialNormalFlow();

    ASSERT_EQ(signInRequests(), 1);
    const QJsonObject request = standIn.requestsFor(QStringLiteral("generateID"))[0];
    // The user name is the current login name with "@school.edu" appended, and the password wraps
    // the SID printed by the script between "OBJSID^" and "^OBJSID".
    EXPECT_EQ(field(request, "username"), DirectoryAccount::currentLoginName() + "@school.edu");
    EXPECT_EQ(field(request, "password"),
              "OBJSID^S-1-5-21-1004336348-1177238915-682003330-512^OBJSID");
    EXPECT_EQ(UserDefaults::string("screenAD"), "checkForAD");
    EXPECT_EQ(SessionFlags::shared().adAlertShown.load(), 0);
    // The directory layout: no guest printing, no registration, no back button.
    EXPECT_EQ(window->window().currentPage(), window->window().loginScreen());
    for (const char* outlet : {"guestPrinting", "guestRegistration", "backBut", "shibLogin"}) {
        EXPECT_TRUE(window->outlet(outlet)->isHidden()) << outlet;
    }
    EXPECT_FALSE(window->outlet("username")->isHidden());
    // This path leaves the page-change animation alone.
    EXPECT_FALSE(PageTransition::of(window->window().viewTemplate()).isSet());

    // A later start takes the lab layout of the school and signs nobody in.
    window = std::make_unique<LoginWindow>();
    window->controller().initialNormalFlow();
    // With the mark set, the second window sends no new request, so the count stays at 1.
    EXPECT_EQ(signInRequests(), 1);
    EXPECT_TRUE(window->outlet("guestPrinting")->isHidden());
    EXPECT_TRUE(PageTransition::of(window->window().viewTemplate()).isSet());
    // This path sets the animation and the relayout flag, unlike the sign-in path above.
    EXPECT_EQ(SessionFlags::shared().loginViewRelayout.load(), 1);

    // Clearing the mark makes the next start sign in again.
    UserDefaults::remove("screenAD");
    window = std::make_unique<LoginWindow>();
    // With the mark removed, the third window signs in again and writes the mark back.
    window->controller().initialNormalFlow();
    EXPECT_EQ(signInRequests(), 2);
    EXPECT_EQ(UserDefaults::string("screenAD"), "checkForAD");
}

} // namespace
