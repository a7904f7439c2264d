#include "client/service/RestSettings.h"
#include "client/service/SharedUtil.h"
#include "client/session/SchoolListController.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "peers/service/ServiceStandIn.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "SchoolRowNames.h"

#include <gtest/gtest.h>

namespace {

// A single school with INTERNAL sign-in and useWindowsUsername set, installed as the whole list
// reply by the lab-computer tests that reach the directory sheet.
QJsonObject labSchool() {
    return QJsonObject{
        {"id", 9},
        {"name", "LAB"},
        {"description", "Lab Institute"},
        {"visible", "1"},
        {"authentication", QJsonObject{{"type", "INTERNAL"}, {"useWindowsUsername", true}}},
        {"content", QJsonObject{{"emailTextOnKeyboard", "@lab.example"}}}};
}
} // namespace

class SchoolListPage : public ::testing::Test {
protected:
    // Google Test makes a fresh fixture for each TEST_F, so this runs before every test; the
    // controller is created last, after the recorders and observers are in place, so anything it
    // posts or shows from the start is caught.
    void SetUp() override {
        resetClientState();
        QString error;
        ASSERT_TRUE(standIn.start(&error)) << error.toStdString();
        standIn.configureClient();
        SharedUtil::instance().resetForTesting();
        // searchFocusSet is a static counter that outlives a test, so it is zeroed here; the web
        // sign-on test expects it still at zero after Next.
        SchoolListController::searchFocusSet() = 0;
        Alerts::setRecorder([this](const Alert& alert) { alerts << alert.messageText; });
        // Every alert gets the answer 0 at once instead of waiting for a user, and its text is
        // kept in alerts in the order shown.
        Alerts::setAnswerer([](const Alert&) { return 0; });
        // With no announcer delay, announcements arrive during the test's own spins; TearDown sets
        // -1 back.
        Announcer::setDelayOverrideForTesting(0);
        Announcer::setRecorder(
            [this](const Announcer::Announcement& a) { announcements << a.text; });
        // Steps are kept in arrival order; for enableViews the value of insatnceToHideViews at
        // that moment is kept instead, so a test sees which view was asked for, such as
        // "cmd:loadWebUrl".
        for (const char* name : {"schoolListToLogin", "schoolToUserSelection", "enableViews"}) {
            observers.emplace_back(
                QString::fromLatin1(name), [this](const QString& n, const QVariantMap&) {
                    steps << (n == "enableViews"
                                  ? "cmd:" + SessionFlags::shared().insatnceToHideViews.get()
                                  : n);
                });
        }
        // The outlets are added to the page before the controller is built on it; tests find them
        // by object name.
        SchoolListController::addOutlets(&page);
        controller = new SchoolListController(&page);
    }
    // Every hook SetUp installed, and any network check a test set, is cleared, so the next test
    // starts from the defaults.
    void TearDown() override {
        observers.clear();
        Alerts::setRecorder({});
        Alerts::setAnswerer({});
        Announcer::setRecorder({});
        Announcer::setDelayOverrideForTesting(-1);
        SchoolListController::setNetworkCheckForTesting({});
        SharedUtil::instance().resetForTesting();
        resetClientState();
    }

    // Returns false if no row appears within the 20000 limit, so callers assert on it instead of
    // going on against an empty list.
    bool showAndLoad() {
        page.show();
        return RunLoop::spinUntil([this] { return controller->model()->rowCount() > 0; }, 20000);
    }
    // Selects by the row's index in displayedRows, which relies on the table showing the model's
    // rows in that order; a name that is not listed fails the test instead of leaving the
    // selection as it was.
    void select(const QString& name) {
        auto* table = page.findChild<QTableView*>("tableView");
        const auto& rows = controller->model()->displayedRows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].value("schoolDesc") == name) {
                table->selectRow(i);
                return;
            }
        }
        FAIL() << "no row " << name.toStdString();
    }
    QString failureShown() const;
    QString waitForFailure();
    void press(const char* outlet) {
        page.findChild<QAbstractButton*>(QString::fromLatin1(outlet))->click();
    }

    TestEnvironment env;
    ServiceStandIn standIn;
    QWidget page;
    SchoolListController* controller = nullptr;
    QStringList alerts;
    QStringList announcements;
    QStringList steps;
    std::vector<NotificationObserver> observers;
};

// Exactly one token request and one list request are made, and the list request carries the token
// stored under client_auth_token as a bearer Authorization header.
TEST_F(SchoolListPage, LoadsTheVisibleSchoolsOverTlsGroupedByLetter) {
    ASSERT_TRUE(showAndLoad());
    EXPECT_EQ(
        names(controller->model()->displayedRows()),
        (QStringList{"[N]", "North College", "[S]", "South University", "[W]", "West Academy"}));
    const auto token = standIn.requestsFor("clientToken");
    const auto schools = standIn.requestsFor("schools");
    ASSERT_EQ(token.size(), 1);
    ASSERT_EQ(schools.size(), 1);
    const QString issued = UserDefaults::string("client_auth_token");
    EXPECT_FALSE(issued.isEmpty());
    EXPECT_EQ(ServiceStandIn::header(schools.first(), "Authorization"), "Bearer " + issued);
    EXPECT_TRUE(page.findChild<ProgressIndicator*>("uploadProgress")->isHidden());
    // schoolListDrawn becomes 1 once the list is drawn; other tests set it back to 0 so that the
    // next show loads again.
    EXPECT_EQ(SessionFlags::shared().schoolListDrawn.load(), 1);
    EXPECT_EQ(page.findChild<QLineEdit*>("searchField")->placeholderText(), "Search");

    // Drawn again: no second load.
    page.update();
    // A predicate that never holds just runs the event loop for the full 300, giving a redraw the
    // time to start a second load if it would.
    RunLoop::spinUntil([] { return false; }, 300);
    EXPECT_EQ(standIn.requestsFor("schools").size(), 1);
}

TEST_F(SchoolListPage, SearchOnKeyReleaseAnnouncesWhatItFound) {
    ASSERT_TRUE(showAndLoad());
    auto* search = page.findChild<QLineEdit*>("searchField");
    // Key clicks filter as they go, so the rows can be checked right away; the announcement is
    // waited for because it may come later.
    QTest::keyClicks(search, "UNIV");
    EXPECT_EQ(names(controller->model()->displayedRows()),
              (QStringList{"[S]", "South University"}));
    ASSERT_TRUE(RunLoop::spinUntil([this] { return !announcements.isEmpty(); }, 5000));
    EXPECT_EQ(announcements.last(), "Click tab to choose the school selections from the list");

    // The clicks add to the text already there, giving "UNIVzz", which matches nothing.
    QTest::keyClicks(search, "zz");
    EXPECT_TRUE(controller->model()->displayedRows().isEmpty());
    ASSERT_TRUE(RunLoop::spinUntil(
        [this] { return announcements.last() == "No matching schools found, Please try again"; },
        5000));

    // Once the field is cleared, a Shift press that adds no text leaves the full list: three
    // headers and three schools make 6 rows.
    search->clear();
    QTest::keyClick(search, Qt::Key_Shift);
    EXPECT_EQ(controller->model()->rowCount(), 6);
}

// Return that left the page before lands its key release in the search field before the list
// came: no "No matching schools" over the list that then shows. Tab back into the field keeps
// the school chosen.
TEST_F(SchoolListPage, AKeyThatChangesNoSearchTextSearchesNothing) {
    // The Return release is sent before the list has loaded; once the list arrives the page must
    // neither show nor announce the no-match note.
    page.show();
    auto* search = page.findChild<QLineEdit*>("searchField");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search, &release);
    ASSERT_TRUE(RunLoop::spinUntil([this] { return controller->model()->rowCount() > 0; }, 20000));
    auto* table = page.findChild<QTableView*>("tableView");
    for (QLabel* label : table->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->isVisible() &&
                     label->text().contains(QLatin1String("No matching schools found")));
    }
    EXPECT_FALSE(announcements.contains("No matching schools found, Please try again"));

    select("South University");
    ASSERT_EQ(SelectedSchool::shared().schoolDesc.get(), "South University");
    // A Backtab release that reaches the field must neither change the chosen school nor clear the
    // table's selection.
    search->setFocus(Qt::BacktabFocusReason);
    QKeyEvent tab(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(search, &tab);
    EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "South University");
    EXPECT_FALSE(table->selectionModel()->selectedRows().isEmpty());
}

// A search that finds nothing says so where the list was, not only to a screen reader.
TEST_F(SchoolListPage, ASearchWithNoMatchSaysSoOnThePage) {
    ASSERT_TRUE(showAndLoad());
    auto* search = page.findChild<QLineEdit*>("searchField");
    QTest::keyClicks(search, "zzqx");
    ASSERT_TRUE(controller->model()->displayedRows().isEmpty());
    auto* table = page.findChild<QTableView*>("tableView");
    QLabel* shown = nullptr;
    // The note is looked for among the table's child labels and must lie inside the table's rect,
    // so it stands where the list was.
    for (QLabel* label : table->findChildren<QLabel*>()) {
        if (label->isVisible() &&
            label->text().contains(QLatin1String("No matching schools found"))) {
            shown = label;
        }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(table->rect().contains(shown->geometry()));

    // A search that finds schools again takes the note away.
    search->clear();
    QTest::keyClicks(search, "UNIV");
    EXPECT_FALSE(controller->model()->displayedRows().isEmpty());
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(SchoolListPage, PersonalComputerChoiceOfAWebSignOnSchoolStoresItAndOpensTheWebLogin) {
    BundleConfig::shared().PCType.set("STUDENT");
    ASSERT_TRUE(showAndLoad());
    select("West Academy");
    EXPECT_EQ(SelectedSchool::shared().locationCode.get(), "WEST");
    // Cleared so that only the steps Next posts are checked.
    steps.clear();
    press("schoolSelectionNextButton");
    // value_or turns a missing plist into an empty map, so each field check below fails on its
    // own.
    const QVariantMap plist = GeneralModel().getPlistValue().value_or(QVariantMap());
    EXPECT_EQ(plist.value("schoolNameSession"), "West Academy");
    EXPECT_EQ(plist.value("schoolTypeSession"), "SESSION");
    EXPECT_EQ(plist.value("schoolShibUrlSession"), "https://127.0.0.1/sso/west");
    EXPECT_EQ(plist.value("pcTypeSession"), "STUDENT");
    EXPECT_EQ(UserDefaults::string("schoolShibUrlSession"), "https://127.0.0.1/sso/west");
    EXPECT_EQ(UserDefaults::string("bookmarkSessionFlag"), "yes");
    EXPECT_TRUE(steps.contains("schoolListToLogin"));
    EXPECT_EQ(steps.last(), "cmd:loadWebUrl");
    EXPECT_EQ(SchoolListController::searchFocusSet().load(), 0);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SchoolListPage, NextWithoutASelectionAsksForOne) {
    ASSERT_TRUE(showAndLoad());
    press("schoolSelectionNextButton");
    EXPECT_EQ(alerts, QStringList{"Please select your school"});
    EXPECT_FALSE(steps.contains("schoolListToLogin"));
}

TEST_F(SchoolListPage, DirectorySheetOnALabComputerCancelChangesNothing) {
    standIn.setReply("schools", QJsonObject{{"body", QJsonArray{labSchool()}}});
    // Non-AD is stored beforehand to show that opening the sheet removes typeAD and preselects AD.
    BundleConfig::shared().PCType.set("LABUSER");
    UserDefaults::setValue("typeAD", "Non-AD");
    ASSERT_TRUE(showAndLoad());
    select("Lab Institute");
    const QVariantMap before = GeneralModel().getPlistValue().value_or(QVariantMap());
    press("schoolSelectionNextButton");
    QDialog* sheet = controller->directorySheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet's title, its 500 by 150 size and the AD preselection are all fixed by this test.
    EXPECT_EQ(sheet->windowTitle(), "Camera");
    EXPECT_EQ(sheet->size(), QSize(500, 150));
    EXPECT_TRUE(sheet->findChild<QRadioButton*>("adButton")->isChecked());
    EXPECT_EQ(SelectedSchool::shared().adChoice.get(), "AD");
    EXPECT_FALSE(UserDefaults::contains("typeAD"));

    // Cancel closes the sheet, and comparing the plist with the copy taken before Next shows
    // nothing was saved.
    sheet->findChild<QAbstractButton*>("cancelButton")->click();
    EXPECT_EQ(controller->directorySheet(), nullptr);
    EXPECT_EQ(GeneralModel().getPlistValue().value_or(QVariantMap()), before);
    EXPECT_FALSE(UserDefaults::contains("ADSelect"));

    // Without network "Ok" stores nothing either.
    SchoolListController::setNetworkCheckForTesting([] { return false; });
    press("schoolSelectionNextButton");
    ASSERT_NE(controller->directorySheet(), nullptr);
    controller->directorySheet()->findChild<QAbstractButton*>("okButton")->click();
    EXPECT_EQ(alerts, QStringList{"Please connect to the Internet to get school list"});
    EXPECT_FALSE(UserDefaults::contains("ADSelect"));
    EXPECT_EQ(GeneralModel().getPlistValue().value_or(QVariantMap()), before);
}

TEST_F(SchoolListPage, NonDirectoryChoiceOnTheSheetGoesToTheLabConfirmation) {
    standIn.setReply("schools", QJsonObject{{"body", QJsonArray{labSchool()}}});
    BundleConfig::shared().PCType.set("LABUSER");
    // The network check is forced to report a connection so that Ok goes on past the sheet.
    SchoolListController::setNetworkCheckForTesting([] { return true; });
    ASSERT_TRUE(showAndLoad());
    select("Lab Institute");
    press("schoolSelectionNextButton");
    ASSERT_NE(controller->directorySheet(), nullptr);
    // Choosing non-AD and Ok stores "Non-AD" under both ADSelect and typeAD, asks for confirmation
    // by alert and, with the fixture's answer, saves the lab school's code and the LABUSER type.
    controller->directorySheet()->findChild<QAbstractButton*>("nonAdButton")->click();
    controller->directorySheet()->findChild<QAbstractButton*>("okButton")->click();
    EXPECT_EQ(UserDefaults::string("ADSelect"), "Non-AD");
    EXPECT_EQ(UserDefaults::string("typeAD"), "Non-AD");
    EXPECT_EQ(alerts, QStringList{"Are you sure you want to select Lab Institute?"});
    const QVariantMap plist = GeneralModel().getPlistValue().value_or(QVariantMap());
    EXPECT_EQ(plist.value("schoolCodeSession"), "LAB");
    EXPECT_EQ(plist.value("pcTypeSession"), "LABUSER");
    EXPECT_EQ(SessionFlags::shared().changeSchool.get(), "no");
}

TEST_F(SchoolListPage, AListThatNeverCameStopsTheSpinnerAndLoadsAgainNextTime) {
    standIn.setReply("schools", QJsonObject{{"mode", "status"}, {"status", 503}});
    page.show();
    EXPECT_EQ(waitForFailure(), "The school list could not be loaded: the service answered with "
                                "an error (HTTP 503).");
    EXPECT_TRUE(page.findChild<ProgressIndicator*>("uploadProgress")->isHidden());
    // Back still works after a failure and posts schoolToUserSelection, and schoolListDrawn stays
    // 0 because no list was drawn.
    press("schoolSelectionBackButton");
    EXPECT_EQ(steps.last(), "schoolToUserSelection");
    EXPECT_EQ(SessionFlags::shared().schoolListDrawn.load(), 0);

    standIn.setReply("schools", QJsonObject{{"mode", "good"}});
    // Hiding and showing again, now with a good reply, must load the list: a failed load leaves
    // the page ready to load on its next show.
    page.hide();
    EXPECT_TRUE(showAndLoad());
}

// The message the page shows when the list could not be loaded, once it shows.
QString SchoolListPage::failureShown() const {
    auto* label = page.findChild<QLabel*>("schoolListMessage");
    // A hidden label counts as no message, so a message from an earlier load that has since been
    // hidden reads as empty.
    return label != nullptr && label->isVisible() ? label->text() : QString();
}

QString SchoolListPage::waitForFailure() {
    // Returns whatever shows after at most 30000; an empty result means no message appeared, which
    // the caller's comparison then reports.
    RunLoop::spinUntil([this] { return !failureShown().isEmpty(); }, 30000);
    return failureShown();
}

TEST_F(SchoolListPage, AListThatCouldNotBeLoadedSaysWhatFailedAndOffersToTryAgain) {
    // The pause after a dropped connection is set to a tenth of a second so the drop case ends
    // well within the waits.
    UserDefaults::setValue(QStringLiteral("restDropRetryPauseSeconds"), 0.1);
    const QString lead = QStringLiteral("The school list could not be loaded: ");
    const struct {
        const char* name;
        QJsonObject plan;
        QString message;
    } cases[] = {
        {"server error",
         {{"mode", "status"}, {"status", 500}},
         lead + "the service answered with an error (HTTP 500)."},
        {"web page",
         {{"mode", "raw"},
          {"status", 200},
          {"contentType", "text/html"},
          {"body", "<!DOCTYPE html><html><body>Down for maintenance</body></html>"}},
         lead + "the service sent a web page instead of the list."},
        {"broken JSON",
         {{"mode", "raw"}, {"status", 200}, {"body", "[{\"id\": 1, \"description\": "}},
         lead + "the service's answer could not be read."},
        {"no list in the answer",
         {{"mode", "raw"}, {"status", 200}, {"body", "{\"schools\": []}"}},
         lead + "the service's answer could not be read."},
        {"connection dropped",
         {{"mode", "drop"}},
         lead + "the service did not answer. Check this computer's Internet connection, then "
                "try again."},
    };
    // Each case hides the page and sets schoolListDrawn back to 0 first, so that the following
    // show starts a new load.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.hide();
        SessionFlags::shared().schoolListDrawn = 0;
        standIn.setReply("schools", c.plan);
        page.show();
        // The new load takes the last one's message away first.
        ASSERT_TRUE(RunLoop::spinUntil([this] { return failureShown().isEmpty(); }, 5000));
        EXPECT_EQ(waitForFailure(), c.message);
        EXPECT_TRUE(page.findChild<ProgressIndicator*>("uploadProgress")->isHidden());
        auto* retry = page.findChild<QAbstractButton*>("schoolListRetryButton");
        EXPECT_TRUE(retry != nullptr && retry->isVisible());
        // Every one of these failures is shown on the page, never as an alert.
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(", ").toStdString();
    }

    // Trying again once the service is back shows the list.
    standIn.setReply("schools", QJsonObject{{"mode", "good"}});
    ASSERT_NE(page.findChild<QAbstractButton*>("schoolListRetryButton"), nullptr);
    // The retry button reloads without hiding the page; on success the message and the retry
    // button go and the table shows again.
    press("schoolListRetryButton");
    ASSERT_TRUE(RunLoop::spinUntil([this] { return controller->model()->rowCount() > 0; }, 20000));
    EXPECT_TRUE(failureShown().isEmpty());
    EXPECT_TRUE(page.findChild<QAbstractButton*>("schoolListRetryButton")->isHidden());
    EXPECT_FALSE(page.findChild<QTableView*>("tableView")->isHidden());
}

// A certificate this computer does not trust is no missing connection: the page says what was
// refused and what to check.
TEST_F(SchoolListPage, ARefusedCertificateIsToldAsSuchNotAsAMissingConnection) {
    UserDefaults::setValue(QString::fromLatin1(NetworkSettings::kCaFileKey), QString());
    page.show();
    const QString refused = waitForFailure();
    EXPECT_TRUE(refused.startsWith("The school list could not be loaded: the service's security "
                                   "certificate was refused ("))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains("date and time")) << refused.toStdString();
    EXPECT_FALSE(refused.contains("Internet")) << refused.toStdString();
    EXPECT_TRUE(standIn.requests().isEmpty());
}

TEST_F(SchoolListPage, ARefusedTokenIsRenewedOnceBeforeThePageGivesUp) {
    // The first list request meets an expired token: a new one, and the list comes.
    standIn.setReply("schools", QJsonArray{QJsonObject{{"mode", "status"}, {"status", 401}},
                                           QJsonObject{{"mode", "good"}}});
    // A JSON array plans one reply per request in turn, 401 first and then the good list, so one
    // renewal gives two token requests and two list requests.
    ASSERT_TRUE(showAndLoad());
    EXPECT_EQ(standIn.requestsFor("clientToken").size(), 2);
    EXPECT_EQ(standIn.requestsFor("schools").size(), 2);

    // Refused again with the new token: the page says so rather than asking for ever.
    page.hide();
    SessionFlags::shared().schoolListDrawn = 0;
    standIn.setReply("schools", QJsonObject{{"mode", "status"}, {"status", 401}});
    page.show();
    ASSERT_TRUE(RunLoop::spinUntil([this] { return failureShown().isEmpty(); }, 5000));
    EXPECT_EQ(waitForFailure(), "The school list could not be loaded: the service refused this "
                                "application's access (HTTP 401).");
    EXPECT_EQ(standIn.requestsFor("clientToken").size(), 4);
    EXPECT_EQ(standIn.requestsFor("schools").size(), 4);
}

TEST_F(SchoolListPage, AServiceThatRefusesTheApplicationStopsTheSpinnerAfterBoundedTries) {
    // Short retry waits and a cap of three token tries: all three get 401, then the spinner stops
    // with the message and no list request is ever made.
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryFirstKey), 0.05);
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryLimitKey), 0.1);
    UserDefaults::setValue(QStringLiteral("restTokenRetryMaxTries"), 3);
    standIn.setReply("clientToken", QJsonObject{{"mode", "status"}, {"status", 401}});
    page.show();
    EXPECT_EQ(waitForFailure(), "The school list could not be loaded: the service did not accept "
                                "this application (HTTP 401).");
    EXPECT_TRUE(page.findChild<ProgressIndicator*>("uploadProgress")->isHidden());
    EXPECT_EQ(standIn.requestsFor("clientToken").size(), 3);
    // Waiting 500 more shows that no fourth try follows.
    RunLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(standIn.requestsFor("clientToken").size(), 3);
    EXPECT_TRUE(standIn.requestsFor("schools").isEmpty());

    // Two visits while the service is down (each after the login page's Back, which loads the
    // list anew): one chain of tries serves both.
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryFirstKey), 0.5);
    UserDefaults::setValue(QString::fromLatin1(RestSettings::kRetryLimitKey), 0.5);
    // Each show clears the old message while tries run; in the end only three more token requests
    // are made, 6 in all rather than 9.
    for (int visit = 0; visit < 2; ++visit) {
        page.hide();
        SessionFlags::shared().schoolListDrawn = 0;
        page.show();
        ASSERT_TRUE(RunLoop::spinUntil([this] { return failureShown().isEmpty(); }, 5000));
    }
    EXPECT_FALSE(waitForFailure().isEmpty());
    RunLoop::spinUntil([] { return false; }, 1500);
    EXPECT_EQ(standIn.requestsFor("clientToken").size(), 6);
}

// From the search field the keyboard reaches the list: Tab shows where the focus went (the
// first school, not its letter) and Down chooses a school, the first one first.
TEST_F(SchoolListPage, TabFromTheSearchReachesTheListAndDownChoosesTheFirstSchool) {
    ASSERT_TRUE(showAndLoad());
    // Tab handling needs real focus, so the window is activated and the test waits until the field
    // has it.
    page.activateWindow();
    auto* search = page.findChild<QLineEdit*>("searchField");
    auto* table = page.findChild<QTableView*>("tableView");
    search->setFocus();
    ASSERT_TRUE(RunLoop::spinUntil([search] { return search->hasFocus(); }, 2000));
    // The release goes where the focus went, as the desktop sends it.
    QTest::keyPress(search, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    QTest::keyRelease(table, Qt::Key_Tab);
    // The current index is row 1, the first school, not the [N] header at row 0; Tab only moves
    // focus, so no school is chosen yet.
    EXPECT_EQ(table->currentIndex().data(Qt::DisplayRole).toString(), "North College");
    EXPECT_TRUE(SelectedSchool::shared().schoolDesc.get().isEmpty()) << "Tab chose nothing";
    // The first Down chooses the current school and the next skips the [S] header to South
    // University.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "North College");
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "South University");
}

TEST_F(SchoolListPage, AHeaderRowCannotBeChosenAsTheSchool) {
    ASSERT_TRUE(showAndLoad());
    auto* table = page.findChild<QTableView*>("tableView");
    ASSERT_EQ(
        names(controller->model()->displayedRows()),
        (QStringList{"[N]", "North College", "[S]", "South University", "[W]", "West Academy"}));
    select("North College");
    table->setFocus();
    // The keyboard passes the letters by.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "South University");
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "North College");
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "North College");

    // Nor is a letter taken at Next, however it came to be chosen.
    table->clearSelection();
    SelectedSchool::shared().schoolDesc.set(QString());
    // Row 2 is the [S] header; a click on it must not make it the chosen school, so Next asks for
    // a school and no session name is saved.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(controller->model()->index(2)).center());
    press("schoolSelectionNextButton");
    EXPECT_EQ(alerts, QStringList{"Please select your school"});
    EXPECT_FALSE(steps.contains("schoolListToLogin"));
    EXPECT_TRUE(GeneralModel().plistValue("schoolNameSession").toString().isEmpty());
}

// In the list the arrows choose and Tab only moves on: a Tab that walked the rows chose the
// next school at every press, so Next opened another school's sign-in. Return confirms.
TEST_F(SchoolListPage, TabLeavesTheChosenSchoolAloneAndReturnConfirmsIt) {
    BundleConfig::shared().PCType.set("STUDENT");
    ASSERT_TRUE(showAndLoad());
    page.activateWindow();
    auto* table = page.findChild<QTableView*>("tableView");
    table->setFocus();
    ASSERT_TRUE(RunLoop::spinUntil([table] { return table->hasFocus(); }, 2000));
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(SelectedSchool::shared().schoolDesc.get(), "North College");

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } moves[] = {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}};
    // Tab and Backtab both move focus out of the table and leave its single selected row and the
    // chosen school as they were.
    for (const auto& move : moves) {
        SCOPED_TRACE(move.key);
        table->setFocus();
        QTest::keyClick(QApplication::focusWidget(), move.key, move.modifiers);
        EXPECT_FALSE(table->hasFocus()) << "Tab leaves the list";
        EXPECT_EQ(SelectedSchool::shared().schoolDesc.get(), "North College");
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(table->selectionModel()->selectedRows().value(0).data().toString(),
                  "North College");
    }

    table->setFocus();
    steps.clear();
    // Return in the table acts as Next: no alert, the login step is posted and the chosen school's
    // name is saved.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(steps.contains("schoolListToLogin"));
    EXPECT_EQ(GeneralModel().plistValue("schoolNameSession").toString(), "North College");
}
