/*
 * Tests the wizard login window's pages and its moves between them. Each test builds a fresh
 * LoginWindow with its controller observing notifications, shows it, and resets client state
 * around it. The tests check which pages exist, their sizes, classes and link graph. They check
 * that each posted notification moves only away from its own source page, fading or not. They also
 * check that moves asked for during a fade wait, that posts from another thread land on the main
 * thread, and that the help button opens a popup tooltip.
 */
#include "login/LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/shell/LinkedView.h"
#include "client/shell/wizard/PageTransition.h"
#include "client/shell/TooltipView.h"
#include "client/shell/wizard/WizardPages.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

class PageMoves : public ::testing::Test {
protected:
    // State is reset before the window is built, so nothing from an earlier test leaks in. The
    // controller must be observing before any test posts.
    void SetUp() override {
        resetClientState();
        w = std::make_unique<LoginWindow>();
        w->controller().addObserverForNotification();
        w->window().show();
        // Waiting for exposure makes later visibility checks reflect a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w->window()));
    }
    void TearDown() override {
        w.reset();
        resetClientState();
    }

    WizardWindow& window() { return w->window(); }
    LinkedView* page(const char* name) { return window().page(QLatin1String(name)); }
    // isVisibleTo asks whether a page would be visible relative to viewTemplate, regardless of the
    // top window. The order follows pages(), and a settled window should yield one name.
    QStringList pagesShown() {
        QStringList shown;
        for (LinkedView* p : window().pages()) {
            if (p->isVisibleTo(window().viewTemplate())) {
                shown << p->objectName();
            }
        }
        return shown;
    }
    static void post(const char* name) {
        NotificationCenter::defaultCenter().post(QLatin1String(name));
    }

    TestEnvironment env;
    std::unique_ptr<LoginWindow> w;
};

TEST_F(PageMoves, EveryPageOfTheWindowIsAPageOfItsOwnKindNamedAfterItsOutlet) {
    const QStringList expected{"loginScreen",
                               "userTypeSelectionScreen",
                               "schoolSelectionScreen",
                               "timeoutSelectionScreen",
                               "labPrintTimeoutScreen",
                               "promptEnableScreen",
                               "guestEnableScreen",
                               "firstIntroScreen",
                               "secondIntroScreen",
                               "thirdIntroScreen",
                               "feedbackScreen",
                               "guestPrintingScreen",
                               "guestSuccessMessageScreen"};
    // Comparing sets alone would hide a duplicate name, so the list sizes are compared as well.
    // With 13 expected names, the 13 distinct class names mean every page has a class of its own.
    QStringList names;
    QStringList classes;
    for (LinkedView* p : window().pages()) {
        names << p->objectName();
        EXPECT_EQ(p->size(), QSize(600, 420)) << p->objectName().toStdString();
        classes << QString::fromLatin1(p->metaObject()->className());
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(names.size(), expected.size());
    classes.removeDuplicates();
    EXPECT_EQ(classes.size(), expected.size()) << classes.join(' ').toStdString();
    // Every link of the graph reached its page.
    for (const WizardPages::Link& link : WizardPages::links()) {
        LinkedView* from = page(link.from);
        ASSERT_NE(from, nullptr) << link.from;
        EXPECT_EQ(from->link(QLatin1String(link.link)), page(link.to))
            << link.from << " " << link.link;
    }
    // At start, only the login page is shown.
    EXPECT_EQ(pagesShown(), QStringList{"loginScreen"});
}

TEST_F(PageMoves, EachNotificationMovesFromItsPageByItsLinkWithItsFade) {
    // milliseconds is the expected fade length, and 0 means the move happens without a fade.
    const struct {
        const char* notification;
        const char* from;
        const char* to;
        int milliseconds;
    } moves[] = {
        {"userToSchoolSelection", "userTypeSelectionScreen", "schoolSelectionScreen", 500},
        {"schoolToUserSelection", "schoolSelectionScreen", "userTypeSelectionScreen", 500},
        {"schoolListToSlider", "schoolSelectionScreen", "timeoutSelectionScreen", 500},
        {"schoolListToLogin", "schoolSelectionScreen", "loginScreen", 500},
        {"sliderViewToPromtView", "timeoutSelectionScreen", "labPrintTimeoutScreen", 500},
        {"labPrintTimerToSliderScreen", "labPrintTimeoutScreen", "timeoutSelectionScreen", 500},
        {"labPrintSliderToPrompt", "labPrintTimeoutScreen", "promptEnableScreen", 500},
        {"promptToSliderScreen", "promptEnableScreen", "labPrintTimeoutScreen", 500},
        {"promptToGuestEnableScreen", "promptEnableScreen", "guestEnableScreen", 500},
        {"guestEnableToPrompScreen", "guestEnableScreen", "promptEnableScreen", 500},
        {"guestEnableToLoginScreen", "guestEnableScreen", "loginScreen", 500},
        {"firstIntroToSecondScreen", "firstIntroScreen", "secondIntroScreen", 500},
        {"secondIntroToFirstScreen", "secondIntroScreen", "firstIntroScreen", 500},
        {"secondIntroToThirdScreen", "secondIntroScreen", "thirdIntroScreen", 500},
        {"thirdToSecondScreen", "thirdIntroScreen", "secondIntroScreen", 500},
        {"nextToThirdScreen", "thirdIntroScreen", "loginScreen", 500},
        {"guestPrintingViewToLoginView", "guestPrintingScreen", "loginScreen", 0},
        {"guestPrintToSuccessScreen", "loginScreen", "guestPrintingScreen", 0},
        {"guestPrintToNextScreen", "guestPrintingScreen", "guestSuccessMessageScreen", 0},
        {"labLoginToUserSelection", "loginScreen", "userTypeSelectionScreen", 500},
        {"loginToFirstIntro", "loginScreen", "firstIntroScreen", 0},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.notification);
        // Asked for while another page is on screen: nothing changes.
        LinkedView* other =
            page(QLatin1String(move.from) == QLatin1String("feedbackScreen") ? "loginScreen"
                                                                             : "feedbackScreen");
        window().showPage(other);
        post(move.notification);
        EXPECT_EQ(window().currentPage(), other);
        EXPECT_FALSE(window().isFading());

        window().showPage(page(move.from));
        post(move.notification);
        EXPECT_EQ(pagesShown(), QStringList{QLatin1String(move.to)});
        // For example, loginToFirstIntro has 0, so it switches at once, yet the transition subtype
        // is still "fade".
        EXPECT_EQ(window().isFading(), move.milliseconds > 0);
        if (move.milliseconds > 0) {
            EXPECT_EQ(window().fadeDurationMs(), move.milliseconds);
        }
        EXPECT_EQ(PageTransition::of(window().viewTemplate()).subtype, "fade");
        // Ends any running fade, so the next row starts from a settled window.
        window().finishMovesNow();
        EXPECT_EQ(pagesShown(), QStringList{QLatin1String(move.to)});
    }
    // The direct call of the school list.
    window().showPage(page("schoolSelectionScreen"));
    // The controller call, with no notification posted, gives the same 500 ms move as
    // schoolListToSlider.
    w->controller().schoolListViewToSliderView();
    EXPECT_EQ(window().currentPage(), page("timeoutSelectionScreen"));
    EXPECT_EQ(window().fadeDurationMs(), 500);
    window().finishMovesNow();
    // Moving to the introduction after the first sign-in marks it shown.
    EXPECT_EQ(UserDefaults::string("firstLoginSession"), "yes");
}

TEST_F(PageMoves, AMoveDuringAFadeWaitsAndAPageAskedForTwiceLeavesOnePageShown) {
    window().showPage(page("userTypeSelectionScreen"));
    post("userToSchoolSelection");
    ASSERT_TRUE(window().isFading());
    // Asked for again at once, then the next page: both wait for the fade.
    post("userToSchoolSelection");
    post("schoolListToSlider");
    // While the first fade runs, only its target is shown; both later requests are still waiting.
    EXPECT_EQ(pagesShown(), QStringList{"schoolSelectionScreen"});
    // The fade ends on its own time; the second ask no longer finds its page and changes
    // nothing, the third moves on with a fade of its own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window().currentPage() == page("timeoutSelectionScreen"); }, 5000));
    EXPECT_EQ(pagesShown(), QStringList{"timeoutSelectionScreen"});
    // This fade belongs to the third request, which started once the first fade ended.
    EXPECT_TRUE(window().isFading());
    window().finishMovesNow();
    EXPECT_FALSE(window().isFading());
    EXPECT_EQ(pagesShown(), QStringList{"timeoutSelectionScreen"});
}

TEST_F(PageMoves, MovesPostedFromAnotherThreadTakeEffectOnTheMainThread) {
    window().showPage(page("loginScreen"));
    // Per the comment below, the post blocks until the move takes effect. qWaitFor keeps the main
    // event loop running so the move can be served there. The thread is joined only afterwards,
    // because joining first would wait on a thread that waits on the main thread.
    std::thread signIn([] { post("loginToFirstIntro"); });
    // The post returns once the move took effect; the main thread serves it meanwhile.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window().currentPage() == page("firstIntroScreen"); }, 5000));
    signIn.join();
    EXPECT_EQ(pagesShown(), QStringList{"firstIntroScreen"});
}

TEST_F(PageMoves, TheHelpButtonShowsANewTooltipUnderItself) {
    QAbstractButton* help = w->window().findChild<QAbstractButton*>("helpButton");
    ASSERT_NE(help, nullptr);
    // The popover is a Qt::Popup, and its top must be at or below the help button's bottom edge in
    // global coordinates.
    help->click();
    TooltipView* first = w->controller().optionPopover();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->popover(), nullptr);
    EXPECT_TRUE(first->popover()->isVisible());
    EXPECT_TRUE(first->popover()->windowFlags().testFlag(Qt::Popup));
    const QPoint buttonBottom = help->mapToGlobal(QPoint(0, help->height()));
    EXPECT_GE(first->popover()->geometry().top(), buttonBottom.y());
    first->popover()->close();

    // A second click after closing the first popover must again leave a visible popover.
    help->click();
    ASSERT_NE(w->controller().optionPopover(), nullptr);
    EXPECT_TRUE(w->controller().optionPopover()->popover()->isVisible());
    w->controller().optionPopover()->popover()->close();
}

} // namespace
