/*
 * Tests of school selection: each test fills the shared SelectedSchool, sets the bundle's PC type,
 * calls SchoolSelectionUtil, and then checks three outputs. These are the notifications and view
 * commands posted during the call (recorded by Steps), the keys in the preference plist read back
 * through GeneralModel, and the alert texts. The fixture sends alerts to `alerts` and answers them
 * with `answer` instead of showing them. On a "STUDENT" computer a choice is stored by
 * storeSchoolKeys and then laid out by schoolTypeDecision. On a "LABUSER" computer the choice
 * first needs confirming, through nonADFlow or confirmLab.
 */
#include "client/session/SchoolSelectionUtil.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Notifications by name and view commands as "cmd:<word>", in the order posted.
class Steps {
public:
    // Each test creates a Steps just before the call under test, so the list begins with that
    // call's first step.
    Steps() {
        for (const char* name :
             {"schoolListToLogin", "schoolListToSlider", "showMenuIcon", "showSigninPanel"}) {
            observers_.emplace_back(QString::fromLatin1(name),
                                    [this](const QString& n, const QVariantMap&) { steps << n; });
        }
        // enableViews carries no word of its own, so the handler reads insatnceToHideViews as the
        // notification arrives; a posting that set it to "hideGuest" records "cmd:hideGuest".
        observers_.emplace_back(
            QStringLiteral("enableViews"), [this](const QString&, const QVariantMap&) {
                steps << "cmd:" + SessionFlags::shared().insatnceToHideViews.get();
            });
    }
    QStringList steps;

private:
    std::vector<NotificationObserver> observers_;
};

// Fixed values the tests look for afterwards: "North College" in the stored name and in the
// confirmation question, "NORTH" as schoolCodeSession, "@north.example" as the domain. shibURL
// defaults to an empty string, which the SESSION case without an address relies on.
void choose(const QString& type, const QString& shibURL = QString()) {
    SelectedSchool& s = SelectedSchool::shared();
    s.schoolDesc.set("North College");
    s.schoolType.set(type);
    s.shibURL.set(shibURL);
    s.locationCode.set("NORTH");
    s.usernameLabel.set("Student ID");
    s.passwordLabel.set("PIN");
    s.emailTextOnKeyboard.set("@north.example");
    s.useWindowsUsername.set("0");
    s.quorpdfAllowedPaperSizes.set("A4");
}

QString perUser() {
    return Folders::clientFolder() + "/quorPreference.plist";
}

// Reads whichever plist GeneralModel uses now; a missing or unreadable one gives an empty map, so
// an absent key compares as an invalid QVariant instead of failing the read.
QVariantMap plist() {
    return GeneralModel().getPlistValue().value_or(QVariantMap());
}
} // namespace

class SchoolSelection : public ::testing::Test {
protected:
    void SetUp() override {
        resetClientState();
        // Only the message text is kept, so tests compare plain strings; the answerer returns
        // whatever `answer` holds when the alert comes.
        Alerts::setRecorder([this](const Alert& alert) { alerts << alert.messageText; });
        Alerts::setAnswerer([this](const Alert&) { return answer; });
    }
    void TearDown() override {
        // Empty hooks restore the real alerts; the plain-text test clears the answerer itself to
        // see a real message box.
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
        resetClientState();
    }

    TestEnvironment env;
    QStringList alerts;
    // kYes by default, so a confirmation goes ahead unless a test sets 1, the "No" answer.
    int answer = SchoolSelectionUtil::kYes;
};

// Every type starts with schoolListToLogin and hideLoginProcess, then adds its own layout; the
// unknown type "SOMETHING" adds nothing after the start.
TEST_F(SchoolSelection, PersonalComputerStoresTheSchoolAndLaysOutTheLoginPageByType) {
    struct Case {
        QString type;
        QStringList layout;
    };
    const QStringList start{"schoolListToLogin", "cmd:hideLoginProcess"};
    const std::vector<Case> cases{
        {"FEDERATED",
         {"cmd:showUserNameAndPasswordField", "cmd:hibeShibLoginView", "cmd:federateSchool",
          "cmd:shibHidden"}},
        {"INTERNAL",
         {"cmd:showUserNameAndPasswordField", "cmd:hibeShibLoginView", "cmd:nonFederateSchool",
          "cmd:shibHidden"}},
        {"SESSION", {"cmd:showSession", "cmd:loadWebUrl"}},
        {"SOMETHING", {}},
    };
    BundleConfig::shared().PCType.set("STUDENT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // The SOMETHING case follows SESSION, so without this removal it would find SESSION's
        // address still present and fail the absence check.
        UserDefaults::remove("schoolShibUrlSession");
        choose(c.type, c.type == "SESSION" ? "https://127.0.0.1/sso" : QString());
        Steps steps;
        // With (false, true) the plist gets TimeoutSession 5 and an empty LabUserType; the
        // directory test passes (true, false) and gets 0 and the adChoice instead.
        ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(false, true));
        SchoolSelectionUtil().schoolTypeDecision();
        EXPECT_EQ(steps.steps, start + c.layout);
        const QVariantMap stored = plist();
        EXPECT_EQ(stored.value("schoolNameSession"), "North College");
        EXPECT_EQ(stored.value("schoolCodeSession"), "NORTH");
        EXPECT_EQ(stored.value("pcTypeSession"), "STUDENT");
        EXPECT_EQ(stored.value("schoolTypeSession"), c.type);
        EXPECT_EQ(stored.value("schoolDomainSession"), "@north.example");
        EXPECT_EQ(stored.value("schoolUserLabelSession"), "Student ID");
        EXPECT_EQ(stored.value("schoolPwdLabelSession"), "PIN");
        EXPECT_EQ(stored.value("pdfAllowedPaperSizes"), "A4");
        EXPECT_EQ(stored.value("TimeoutSession").toInt(), 5);
        EXPECT_TRUE(stored.value("LabUserType").toString().isEmpty()); // the default's
        if (c.type == "SESSION") {
            EXPECT_EQ(stored.value("schoolShibUrlSession"), "https://127.0.0.1/sso");
            EXPECT_EQ(UserDefaults::string("schoolShibUrlSession"), "https://127.0.0.1/sso");
            // A SESSION choice leaves webLoginLoaded at 0.
            EXPECT_EQ(SessionFlags::shared().webLoginLoaded.load(), 0);
        } else {
            EXPECT_FALSE(UserDefaults::contains("schoolShibUrlSession"));
        }
        // The archived copy follows the plist.
        EXPECT_EQ(GeneralModel().getStoredDataFromDisk().value_or(QVariantMap()), stored);
    }
    // No case, not even the unknown type, may raise an alert.
    EXPECT_TRUE(alerts.isEmpty());
}

// The value is compared through toString, so a missing key and an empty string both pass;
// UserDefaults must not hold the key at all.
TEST_F(SchoolSelection, SessionSchoolWithoutTextAddressStoresNoAddress) {
    BundleConfig::shared().PCType.set("STUDENT");
    choose("SESSION"); // the list leaves out an address that is no text
    ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(false, true));
    SchoolSelectionUtil().schoolTypeDecision();
    EXPECT_TRUE(plist().value("schoolShibUrlSession").toString().isEmpty()); // the default's
    EXPECT_FALSE(UserDefaults::contains("schoolShibUrlSession"));
}

// On "No", nonADFlow asks once with the school's description, hides guest and shows the sign-in
// panel, but leaves the plist as it was and changeSchool not "no".
TEST_F(SchoolSelection, LabConfirmationNoStoresNothing) {
    BundleConfig::shared().PCType.set("LABUSER");
    choose("INTERNAL");
    const QVariantMap before = plist();
    answer = 1; // "No"
    Steps steps;
    SchoolSelectionUtil().nonADFlow();
    EXPECT_EQ(alerts, QStringList{"Are you sure you want to select North College?"});
    EXPECT_EQ(steps.steps, (QStringList{"cmd:hideGuest", "showSigninPanel"}));
    EXPECT_EQ(plist(), before);
    // Only "no" marks an accepted lab choice, so any other value passes.
    EXPECT_NE(SessionFlags::shared().changeSchool.get(), "no");
}

// The guest setting comes from the system-wide plist written per case, and UserDefaults
// "enableGuest" gets the stored number as text, e.g. 1 gives "1". With it, FEDERATED (1) shows
// guest printing and INTERNAL (0) hides it.
TEST_F(SchoolSelection, LabConfirmationYesStoresAndLaysOutTheLabLoginPage) {
    struct Case {
        QString type;
        int enableGuestSession;
        QStringList layout;
    };
    const std::vector<Case> cases{
        {"FEDERATED",
         1,
         {"cmd:showInternalLogin", "cmd:showFederatedLogin", "cmd:hideShibLogin",
          "cmd:showGuestPrinting", "cmd:hideBackButton"}},
        {"INTERNAL",
         0,
         {"cmd:showInternalLogin", "cmd:showNonFederatedLogin", "cmd:hideShibLogin",
          "cmd:hideGuestPrinting", "cmd:hideBackButton"}},
        {"SESSION", 1, {"cmd:showSessionLogin", "cmd:showLabUserLogin", "cmd:loadShibUrl"}},
    };
    BundleConfig::shared().PCType.set("LABUSER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // The administrator's system-wide plist carries the guest setting.
        const QString systemWide = Folders::systemPreferencePlist();
        // mkpath succeeds whether or not the folder already exists, so every pass of the loop can
        // run it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(systemWide).path()));
        ASSERT_TRUE(PropertyList::writeFile(
            systemWide, QVariantMap{{"enableGuestSession", c.enableGuestSession}}));
        // Every type gets an address, but only SESSION is expected to copy it into UserDefaults.
        choose(c.type, "https://127.0.0.1/sso/lab");
        Steps steps;
        SchoolSelectionUtil().confirmLab(SchoolSelectionUtil::kYes);
        // Each case opens with the same four steps before its own layout.
        EXPECT_EQ(steps.steps, QStringList({"cmd:hideBakButton", "cmd:emptyUserNameAndPassword",
                                            "schoolListToSlider", "cmd:hideLoginProcess"}) +
                                   c.layout);
        const QVariantMap stored = plist();
        EXPECT_EQ(stored.value("pcTypeSession"), "LABUSER");
        EXPECT_EQ(stored.value("TimeoutSession").toInt(), 5);
        EXPECT_TRUE(stored.value("LabUserType").toString().isEmpty()); // the default's
        EXPECT_EQ(SessionFlags::shared().changeSchool.get(), "no");
        EXPECT_EQ(UserDefaults::string("enableGuest"),
                  QString::number(stored.value("enableGuestSession").toInt()));
        if (c.type == "SESSION") {
            EXPECT_EQ(UserDefaults::string("schoolShibUrlSession"), "https://127.0.0.1/sso/lab");
        }
    }
}

// A LABUSER choice starts over from the bundle's default plist and drops the pre-written leftOver
// key, while a STUDENT choice adds to the file already there and keeps it.
TEST_F(SchoolSelection, LabChoiceStartsFromTheBundleDefaultPersonalChoiceKeepsTheFile) {
    QDir().mkpath(Folders::clientFolder());
    for (const char* pcType : {"LABUSER", "STUDENT"}) {
        SCOPED_TRACE(pcType);
        ASSERT_TRUE(PropertyList::writeFile(
            perUser(), QVariantMap{{"pcTypeSession", pcType}, {"leftOver", "kept"}}));
        BundleConfig::shared().PCType.set(pcType);
        choose("INTERNAL");
        ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(false, true));
        const QVariantMap stored = plist();
        EXPECT_EQ(stored.contains("leftOver"), QString(pcType) == "STUDENT");
        EXPECT_EQ(stored.value("schoolCodeSession"), "NORTH");
    }
}

// A directory choice stores the adChoice ("AD") as LabUserType and a TimeoutSession of 0.
TEST_F(SchoolSelection, DirectoryChoiceStoresLabUserTypeAndNoTimeout) {
    BundleConfig::shared().PCType.set("LABUSER");
    choose("INTERNAL");
    SelectedSchool::shared().adChoice.set("AD");
    ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(true, false));
    EXPECT_EQ(plist().value("LabUserType"), "AD");
    EXPECT_EQ(plist().value("TimeoutSession").toInt(), 0);
}

// The store goes to the system-wide plist when one exists, keeping its enableGuestSession 1 beside
// the new keys.
TEST_F(SchoolSelection, SystemWidePlistIsTheOneWrittenAndAFailedWriteChangesNothing) {
    const QString systemWide = Folders::systemPreferencePlist();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(systemWide).path()));
    ASSERT_TRUE(PropertyList::writeFile(systemWide, QVariantMap{{"enableGuestSession", 1}}));
    BundleConfig::shared().PCType.set("LABUSER");
    choose("FEDERATED");
    ASSERT_TRUE(SchoolSelectionUtil::storeSchoolKeys(false, true));
    // Written where the next start reads it, the administrator's keys kept.
    EXPECT_EQ(GeneralModel().getPlistfilepath(), systemWide);
    EXPECT_EQ(plist().value("schoolTypeSession"), "FEDERATED");
    EXPECT_EQ(plist().value("enableGuestSession").toInt(), 1);

    // A plist that cannot be written: the alert, and nothing else of the choice happens.
    const QByteArray archived = TestEnvironment::readFile(GeneralModel::storedPlistFile());
    ASSERT_TRUE(QFile::remove(systemWide));
    ASSERT_TRUE(QDir().mkpath(systemWide)); // a folder in its place: no write can succeed
    choose("INTERNAL");
    Steps steps;
    SchoolSelectionUtil().confirmLab(SchoolSelectionUtil::kYes);
    // A failed write gives one "Access denied" alert, posts only the first step and leaves
    // changeSchool not "no".
    EXPECT_EQ(alerts, QStringList{"Access denied"});
    EXPECT_EQ(steps.steps, QStringList{"cmd:hideBakButton"});
    EXPECT_EQ(TestEnvironment::readFile(GeneralModel::storedPlistFile()), archived);
    EXPECT_NE(SessionFlags::shared().changeSchool.get(), "no");
}

// The school's description holds markup, and the question must show it literally.
TEST_F(SchoolSelection, TheLabConfirmationShowsTheSchoolsNameAsPlainText) {
    // With no answerer, askLabConfirmation opens a real QMessageBox and blocks until it is
    // answered.
    Alerts::setAnswerer({});
    choose("INTERNAL");
    SelectedSchool::shared().schoolDesc.set("<b>Bold</b> <a href='https://x.example'>School</a>");
    QStringList formats;
    QStringList texts;
    // The real alert, looked at and answered "No" as soon as it shows.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                formats << (label->textFormat() == Qt::PlainText ? "plain" : "other");
                texts << label->text();
            }
        }
        // The last button is clicked, which must give 1, the "No" answer.
        box->buttons().last()->click();
    });
    EXPECT_EQ(SchoolSelectionUtil::askLabConfirmation(), 1);
    // Both non-empty labels must be plain text; the texts are printed when the check fails.
    EXPECT_EQ(formats, (QStringList{"plain", "plain"})) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Are you sure you want to select <b>Bold</b> "
                               "<a href='https://x.example'>School</a>?"));
}
