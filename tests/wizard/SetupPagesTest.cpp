/*
 * Drives the login window's set-up wizard pages through their widgets, accessibility actions and
 * posted notifications, and checks what each page stores in the plist, which page it moves to and
 * which alerts it raises. The fixture builds a fresh LoginWindow per test after resetting client
 * state, captures every alert's text instead of showing it, ties the network check to a flag, and
 * records two notification names. Tests reach a page with show<T>(), which looks it up by object
 * name and shows it, then read where the wizard went with onScreen(), which first completes any
 * page move. TearDown clears each hook and resets client state again, so no test sees another's
 * stored values.
 */
#include "login/LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/service/AnalyticsHit.h"
#include "client/session/LoginView.h"
#include "client/shell/wizard/LabPrintTimer.h"
#include "client/shell/wizard/PromptEnableView.h"
#include "client/shell/wizard/SecondIntroScreen.h"
#include "client/shell/wizard/SelectionView.h"
#include "client/shell/wizard/SliderView.h"
#include "client/shell/wizard/ThirdIntroScreen.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/GeneralModel.h"
#include "peers/AnalyticsCollectorPeer.h"
#include "platform/appkit/Alerts.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "support/ClientRecorders.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class SetupPages : public ::testing::Test {
protected:
    // Client state is reset before any hook or window exists, so the window starts from empty
    // settings. The alert answerer returns 0 for every alert and keeps only its message text, so
    // tests compare exact messages. The network check reads online at each call, so a test can
    // flip it between clicks.
    void SetUp() override {
        resetClientState();
        Alerts::setAnswerer([this](const Alert& alert) {
            alerts << alert.messageText;
            return 0;
        });
        // A zero preview delay keeps the second intro screen from waiting during ordinary tests;
        // one test raises it to watch the preview end.
        SelectionView::setNetworkCheck([this] { return online; });
        SecondIntroScreen::setPreviewDelayForTesting(0);
        w = std::make_unique<LoginWindow>();
        w->controller().addObserverForNotification();
        w->window().show();
        // ASSERT here stops the test if the window never appears, since no page could be clicked.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w->window()));
        for (const char* name : {"updateIcons", "userToSchoolSelection"}) {
            posted.emplace_back(QLatin1String(name),
                                [this](const QString& n, const QVariantMap&) { names << n; });
        }
    }
    // Observers go first, while the window they watch still exists; accessibility is switched off
    // because one test turns it on, and state is reset last to drop whatever the test wrote.
    void TearDown() override {
        posted.clear();
        w.reset();
        Alerts::setAnswerer({});
        SelectionView::setNetworkCheck({});
        QAccessible::setActive(false);
        SecondIntroScreen::setPreviewDelayForTesting(-1);
        resetClientState();
    }

    // qobject_cast yields null when no page has that name or it is of another type; the non-fatal
    // check reports the name and the test goes on.
    template <typename T> T* show(const char* name) {
        auto* p = qobject_cast<T*>(w->window().page(QLatin1String(name)));
        EXPECT_NE(p, nullptr) << name;
        w->window().showPage(p);
        return p;
    }
    // Page changes can be animated, so the move is finished first; otherwise currentPage could
    // still be the page being left.
    LinkedView* onScreen() {
        w->window().finishMovesNow();
        return w->window().currentPage();
    }
    // Each call reads through a new GeneralModel, so the value is what the plist holds at that
    // moment.
    static QVariant stored(const char* key) {
        return GeneralModel().plistValue(QLatin1String(key));
    }

    TestEnvironment env;
    std::unique_ptr<LoginWindow> w;
    // Starts true so pages that need a network move on unless a test clears it.
    bool online = true;
    QStringList alerts;
    QStringList names;
    std::vector<NotificationObserver> posted;
};

// Offline, Next raises the one network alert, still posts updateIcons but not
// userToSchoolSelection, and the page stays on screen.
TEST_F(SetupPages, ComputerTypeStoresTheChoiceAndMovesOnOnlyWithANetwork) {
    auto* page = show<SelectionView>("userTypeSelectionScreen");
    EXPECT_TRUE(page->student()->isChecked());

    online = false;
    page->labUser()->setChecked(true);
    page->userSelectionNextButton()->click();
    EXPECT_EQ(alerts, QStringList{"Please connect to the Internet to get school list"});
    EXPECT_TRUE(names.contains("updateIcons"));
    EXPECT_FALSE(names.contains("userToSchoolSelection"));
    EXPECT_EQ(onScreen(), page);
    // The choice is kept all the same.
    EXPECT_EQ(SelectionView::getUserType(), "LABUSER");

    online = true;
    page->student()->setChecked(true);
    page->userSelectionNextButton()->click();
    // Still one alert: the online click adds none, stores STUDENT as both the user type and the PC
    // type, and goes to the school list.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_EQ(SelectionView::getUserType(), "STUDENT");
    EXPECT_EQ(BundleConfig::shared().PCType.get(), "STUDENT");
    EXPECT_EQ(onScreen()->objectName(), "schoolSelectionScreen");
}

// A screen reader presses a button without moving the keyboard focus to it: its press is a
// click like any other (it was dropped unless Next had the focus).
TEST_F(SetupPages, AScreenReadersPressOfNextMovesOnWhereverTheFocusIs) {
    // Turned on before the page is built so queryAccessibleInterface hands back an interface with
    // actions.
    QAccessible::setActive(true);
    auto* page = show<SelectionView>("userTypeSelectionScreen");
    page->labUser()->setChecked(true);
    // Focus sits on the Student radio, away from Next, while Lab stays the checked choice.
    page->student()->setFocus();
    QAccessibleInterface* next =
        QAccessible::queryAccessibleInterface(page->userSelectionNextButton());
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next->actionInterface(), nullptr);
    EXPECT_EQ(next->text(QAccessible::Name), "Next");
    // The press goes through the accessibility action, not a mouse click.
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press is animated, as a click of the button shows.
    EXPECT_TRUE(RunLoop::spinUntil(
        [] { return BundleConfig::shared().PCType.get() == QLatin1String("LABUSER"); }, 5000));
    // Spinning until LABUSER is stored, with 5000 as the limit, lets the animated press land
    // before the page is checked.
    EXPECT_EQ(onScreen()->objectName(), "schoolSelectionScreen");
}

TEST_F(SetupPages, SessionSliderShowsAndStoresMinutesWithNoTimeoutAtOne) {
    // A German desktop changes no stored or shown number.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Each row sets the slider (or leaves it), expects the label and accessible description, then
    // the minutes stored after Next.
    const struct {
        int value; // -1: not moved
        const char* label;
        int storedMinutes;
    } cases[] = {
        {-1, "5 Mins", 5},
        {1, "No Timeout", 1},
        {2, "2 Mins", 2},
        {60, "60 Mins", 60},
        // Shown again in the same run without a touch: the last choice.
        {-1, "60 Mins", 60},
    };
    // Every round clicks Next, which leaves for the lab print page, so show() brings the session
    // page back each time; the final untouched row thus checks that 60 from the previous round is
    // kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto* page = show<SliderView>("timeoutSelectionScreen");
        if (c.value >= 0) {
            page->userSessionSlider()->setValue(c.value);
            // showSliderValue is called directly after setValue so the label and stored choice
            // follow the new value.
            page->showSliderValue(page->userSessionSlider());
        }
        EXPECT_EQ(page->sessionTime()->text(), c.label);
        EXPECT_EQ(page->userSessionSlider()->property("accessibilityValueDescription").toString(),
                  c.label);
        page->userSessionNextButton()->click();
        EXPECT_EQ(stored("TimeoutSession").toInt(), c.storedMinutes);
        EXPECT_EQ(onScreen()->objectName(), "labPrintTimeoutScreen");
    }
    // Below the range a slider reads as "No Timeout" and stores 1.
    QSlider below;
    below.setRange(-5, 60);
    below.setValue(0);
    auto* page = show<SliderView>("timeoutSelectionScreen");
    page->showSliderValue(&below);
    EXPECT_EQ(page->sessionTime()->text(), "No Timeout");
    EXPECT_EQ(SetupChoices::shared().chosenSessionTimeout.load(), 1);
    // The default locale is process-wide, so it is set back to C for later tests.
    QLocale::setDefault(QLocale::c());
}

TEST_F(SetupPages, LabSliderStoresSecondsAndSixtyWhenNotMoved) {
    // Untouched, the lab slider shows 60 Secs and Next stores 60, then goes to the prompt page.
    auto* page = show<LabPrintTimer>("labPrintTimeoutScreen");
    EXPECT_EQ(page->labTimerPrint()->text(), "60 Secs");
    page->printSessionNextButton()->click();
    EXPECT_EQ(stored("LabTimeout").toInt(), 60);
    EXPECT_EQ(onScreen()->objectName(), "promptEnableScreen");

    page = show<LabPrintTimer>("labPrintTimeoutScreen");
    // The slider's minimum reads as 10 Secs, and 10 is what Next stores.
    page->printTimeoutSlider()->setValue(page->printTimeoutSlider()->minimum());
    EXPECT_EQ(page->labTimerPrint()->text(), "10 Secs");
    page->printSessionNextButton()->click();
    EXPECT_EQ(stored("LabTimeout").toInt(), 10);

    // A slider at 0 counts as not moved.
    QSlider zero;
    zero.setRange(0, 300);
    zero.setValue(0);
    page = show<LabPrintTimer>("labPrintTimeoutScreen");
    page->ShowLabTimerSlider(&zero);
    page->printSessionNextButton()->click();
    EXPECT_EQ(stored("LabTimeout").toInt(), 60);

    // Back from the lab print page returns to the session slider page.
    page = show<LabPrintTimer>("labPrintTimeoutScreen");
    page->printSessionBackButton()->click();
    EXPECT_EQ(onScreen()->objectName(), "timeoutSelectionScreen");
}

TEST_F(SetupPages, TheSchoolsWebSignOnAddressIsStoredOnlyWhenItHasOne) {
    // A value already in the plist must survive a move on when the chosen school has no address.
    GeneralModel().updatePlistValues({{"schoolShibUrlSession", "https://old.example/sso"}});
    show<SliderView>("timeoutSelectionScreen")->goNextToSliderScreen();
    EXPECT_EQ(stored("schoolShibUrlSession").toString(), "https://old.example/sso");

    // Once the school has an address, moving on from the lab print page writes it over the old
    // one.
    SelectedSchool::shared().shibURL.set("https://idp.school.example/login");
    show<LabPrintTimer>("labPrintTimeoutScreen")->LabPrintTimerToNextScreen();
    EXPECT_EQ(stored("schoolShibUrlSession").toString(), "https://idp.school.example/login");
}

TEST_F(SetupPages, AFailedWriteIsToldAndTheWizardStays) {
    // A folder where the plist should be refuses every write, also to root.
    const QString path = GeneralModel().getPlistfilepath();
    // The plist file is removed and a folder made at its path, so every later write of the
    // settings fails.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    auto* page = show<SliderView>("timeoutSelectionScreen");
    // The failed write raises one Access denied alert and keeps the session page on screen.
    page->userSessionNextButton()->click();
    EXPECT_EQ(alerts, QStringList{"Access denied"});
    EXPECT_EQ(onScreen(), page);

    auto* prompt = show<PromptEnableView>("promptEnableScreen");
    // The click tries to store the new state; since the write fails, the box is set back from the
    // stored setting.
    prompt->promptCheckbox()->click();
    // Not stored, so the box shows what the setting still says.
    EXPECT_FALSE(prompt->promptCheckbox()->isChecked());
}

TEST_F(SetupPages, ThePromptBoxStoresEachClickAtOnce) {
    auto* page = show<PromptEnableView>("promptEnableScreen");
    EXPECT_FALSE(page->promptCheckbox()->isChecked());
    // Each click writes at once: the box starts unchecked, one click stores 1, a second stores 0.
    page->promptCheckbox()->click();
    EXPECT_EQ(stored("printPromptSession").toInt(), 1);
    page->promptCheckbox()->click();
    EXPECT_EQ(stored("printPromptSession").toInt(), 0);
    // Next leads to the guest printing page and Back to the lab print page.
    page->promptNextButton()->click();
    EXPECT_EQ(onScreen()->objectName(), "guestEnableScreen");
    page = show<PromptEnableView>("promptEnableScreen");
    page->promptBackButton()->click();
    EXPECT_EQ(onScreen()->objectName(), "labPrintTimeoutScreen");
}

TEST_F(SetupPages, IntroductionPagesWalkTheirLinksAndFinishClosesTheWindow) {
    // A 100 delay overrides the fixture's zero, so the preview flag has a moment to clear and the
    // wait below is real.
    SecondIntroScreen::setPreviewDelayForTesting(100);
    show<LinkedView>("firstIntroScreen");
    // The first intro page moves on when this notification is posted, not by a button.
    NotificationCenter::defaultCenter().post("firstIntroToSecondScreen");
    auto* second = qobject_cast<SecondIntroScreen*>(onScreen());
    ASSERT_NE(second, nullptr);
    second->goThirdScreen();
    auto* third = qobject_cast<ThirdIntroScreen*>(onScreen());
    ASSERT_NE(third, nullptr);
    // qWaitFor keeps events flowing until the preview flag reads No, within its default limit.
    ASSERT_TRUE(QTest::qWaitFor([] { return SessionFlags::shared().panelPreviewActive.isNo(); }));

    third->introVideoButton()->click();
    // The video button opens exactly one outside page, recorded by the window rather than a
    // browser.
    EXPECT_EQ(w->openedPages(), QList<QUrl>{QUrl("https://www.quor.example/newuser")});

    // The last page goes back as the others do.
    ASSERT_NE(third->introBackButton(), nullptr);
    EXPECT_TRUE(third->introBackButton()->isVisible());
    third->introBackButton()->click();
    EXPECT_EQ(onScreen(), second);
    // Going forward again must land on the same third page object, not a new one.
    second->goThirdScreen();
    ASSERT_EQ(onScreen(), third);

    // Finish returns the wizard to the login page and hides the window.
    third->introFinishButton()->click();
    EXPECT_EQ(onScreen(), w->window().loginScreen());
    EXPECT_FALSE(w->window().isVisible());
}

TEST_F(SetupPages, EachPageReportsItsScreenViewWhenDrawnAndFocusesItsControlOnce) {
    // A local collector receives the hits; its address is stored under the key the analytics code
    // reads, so reports go there.
    AnalyticsCollectorPeer collector;
    ASSERT_TRUE(collector.isRunning()) << collector.error().toStdString();
    UserDefaults::setValue(AnalyticsHit::collectorAddressKey(), collector.address());
    // Each row names a page, the screen name it must report (compared exactly as written) and the
    // child that must hold focus; a null name skips the focus check.
    const struct {
        const char* page;
        const char* screen;
        const char* focused;
    } pages[] = {
        {"userTypeSelectionScreen", "FirstIntroScreen", "student"},
        {"timeoutSelectionScreen", "Lab Timeout Screen", "userSessionSlider"},
        {"labPrintTimeoutScreen", "Lab Print Timeout Screen", "printTimeoutSlider"},
        {"promptEnableScreen", "Logout promple enable screen", "promptCheckbox"},
        {"firstIntroScreen", "First Intro Screen", nullptr},
        {"secondIntroScreen", "Second Intro Screen", nullptr},
        {"thirdIntroScreen", "Third Intro Screen", "introVideoButton"},
        {"feedbackScreen", "Feedback screen", nullptr},
        {"guestEnableScreen", "GuestPrinting enable screen", "guestEnableCheckBox"},
        {"guestPrintingScreen", "Guest Print Screen", "guestCancelBut"},
        {"guestSuccessMessageScreen", "Guest Print ReleaseCode Screen",
         "guestPrintSuccessDoneButton"},
    };
    QStringList expected;
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        LinkedView* page = show<LinkedView>(p.page);
        // repaint draws the page at once, which is when it reports its screen view and sets its
        // focus.
        page->repaint();
        // Expected hits take the form two bars followed by the screen name, as the recorder
        // returns them.
        expected << QStringLiteral("||%1").arg(QLatin1String(p.screen));
        if (p.focused != nullptr) {
            EXPECT_EQ(w->window().focusWidget(), page->findChild<QWidget*>(p.focused));
        }
    }
    // Asks the recorder for as many screenview hits as there are pages.
    QStringList hits = ClientRecorders::analytics(collector, "screenview", expected.size());
    // Hits arrive in any order; a page drawn again may report again.
    hits.removeDuplicates();
    hits.sort();
    expected.sort();
    EXPECT_EQ(hits, expected);
    // Set once per showing: focus moved away stays away on a later drawing.
    auto* slider = show<SliderView>("timeoutSelectionScreen");
    slider->userSessionNextButton()->setFocus();
    slider->repaint();
    EXPECT_NE(w->window().focusWidget(), slider->userSessionSlider());
}

TEST_F(SetupPages, ChangePreferencesOpensTheSetUpByComputerType) {
    // A stored user name is set for both rounds.
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ada@school.example"));
    const struct {
        const char* pcType;
        const char* page;
        bool fromSession;
    } cases[] = {
        {"STUDENT", "userTypeSelectionScreen", false},
        {"LABUSER", "timeoutSelectionScreen", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pcType);
        // Both flags are cleared each round so the values checked below come from this round's
        // opening alone.
        SessionFlags::shared().changeSchool.setNo();
        SessionFlags::shared().preferenceFromSession.setNo();
        // The stored PC type decides the first page: STUDENT opens the user type page, LABUSER the
        // session slider page with preferenceFromSession set.
        LoginWindow::writePreferences(QLatin1String(c.pcType), QStringLiteral("INTERNAL"));
        w->window().showPage(w->window().page(QStringLiteral("loginScreen")));
        ASSERT_EQ(onScreen()->objectName(), "loginScreen");
        w->controller().openWindow();
        EXPECT_EQ(onScreen()->objectName(), c.page);
        EXPECT_TRUE(SessionFlags::shared().changeSchool.isYes());
        EXPECT_EQ(SessionFlags::shared().preferenceFromSession.isYes(), c.fromSession);
        // The first back button is shown only for the lab round; it is hidden again so the next
        // round starts from hidden.
        EXPECT_EQ(!w->outlet(QStringLiteral("backBut1"))->isHidden(), c.fromSession);
        w->outlet(QStringLiteral("backBut1"))->hide();
        // Its pages only go on or back: Cancel leaves the preferences as they were (there was
        // none; only the title bar's close or Escape did).
        QAbstractButton* cancel = w->window().preferencesCancelButton();
        ASSERT_TRUE(cancel->isVisible());
        // Cancel hides the window, clears both flags and leaves the stored PC type as written.
        cancel->click();
        EXPECT_FALSE(w->window().isVisible());
        EXPECT_TRUE(SessionFlags::shared().changeSchool.isNo());
        EXPECT_TRUE(SessionFlags::shared().preferenceFromSession.isNo());
        EXPECT_EQ(stored("pcTypeSession").toString(), QLatin1String(c.pcType));
        // The window is shown again and exposed so the next round's pages can be drawn and
        // clicked.
        w->window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w->window()));
    }
    // Away from the preferences, the set-up pages have no Cancel.
    show<SelectionView>("userTypeSelectionScreen");
    EXPECT_FALSE(w->window().preferencesCancelButton()->isVisible());
}

TEST_F(SetupPages, ALabComputerWalksEverySetUpPageToTheLoginPage) {
    GeneralModel model;
    // Empty school code and PC type make the normal flow start on the user type page.
    ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(),
                                       {{"schoolCodeSession", ""}, {"pcTypeSession", ""}}));
    w->controller().initialNormalFlow();
    auto* selection = qobject_cast<SelectionView*>(w->window().currentPage());
    ASSERT_NE(selection, nullptr);
    selection->labUser()->setChecked(true);
    selection->userSelectionNextButton()->click();
    ASSERT_EQ(onScreen()->objectName(), "schoolSelectionScreen");
    // The school list's choice of a school on a shared computer.
    NotificationCenter::defaultCenter().post("schoolListToSlider");
    auto* session = qobject_cast<SliderView*>(onScreen());
    ASSERT_NE(session, nullptr);
    session->userSessionSlider()->setValue(15);
    session->userSessionNextButton()->click();
    auto* lab = qobject_cast<LabPrintTimer*>(onScreen());
    ASSERT_NE(lab, nullptr);
    lab->printTimeoutSlider()->setValue(120);
    lab->printSessionNextButton()->click();
    auto* prompt = qobject_cast<PromptEnableView*>(onScreen());
    ASSERT_NE(prompt, nullptr);
    prompt->promptCheckbox()->click();
    prompt->promptNextButton()->click();
    ASSERT_EQ(onScreen()->objectName(), "guestEnableScreen");
    // Next on the guest page ends the set-up on the login page.
    onScreen()->findChild<QAbstractButton*>("guestEnableNextButton")->click();
    EXPECT_EQ(onScreen(), w->window().loginScreen());

    EXPECT_EQ(BundleConfig::shared().PCType.get(), "LABUSER");
    EXPECT_EQ(stored("TimeoutSession").toInt(), 15);
    EXPECT_EQ(stored("LabTimeout").toInt(), 120);
    EXPECT_EQ(stored("printPromptSession").toInt(), 1);
    // Every write refreshed the archived copy.
    const auto archived = model.getStoredDataFromDisk();
    ASSERT_TRUE(archived.has_value());
    EXPECT_EQ(archived->value("LabTimeout").toInt(), 120);
}

} // namespace
