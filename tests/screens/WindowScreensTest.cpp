#include "ScreenCheck.h"

#include "login/LoginWindow.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/service/SharedUtil.h"
#include "client/session/LoginView.h"
#include "client/session/SchoolListController.h"
#include "client/session/SchoolSelectionUtil.h"
#include "client/shell/panel/MenubarController.h"
#include "client/shell/panel/MessagePopover.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/shell/panel/StatusItemView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/AppVersionNumber.h"
#include "client/state/ClientState.h"
#include "client/state/JobRetryWatch.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/appkit/PanelTheme.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/printdialog/PluginFolder.h"
#include "platform/printdialog/PrintDialogHost.h"
#include "platform/printdialog/PrintDialogWindow.h"
#include "support/TestEnvironment.h"
#include "support_utility/AppDelegate.h"
#include "support_utility/UtilityWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace {

class WindowScreens : public ::testing::Test {
protected:
    void SetUp() override { resetClientState(); }
    void TearDown() override { resetClientState(); }

    // Shows the window, lets it lay out and draw, saves its picture and checks it. A window
    // sizes itself to its page through queued events, which a loaded machine runs late: the
    // check waits until the window is settled (no problem left), or for a generous bound.
    static void look(QWidget* window, const QString& name) {
        window->show();
        RunLoop::spinUntil([] { return false; }, 50);
        RunLoop::spinUntil([window] { return ScreenCheck::problems(window).isEmpty(); }, 5000);
        const QString file = ScreenCheck::save(window, name);
        const QStringList problems = ScreenCheck::problems(window);
        EXPECT_TRUE(problems.isEmpty())
            << name.toStdString() << " (" << file.toStdString() << "):\n  "
            << problems.join(QStringLiteral("\n  ")).toStdString();
    }

    // look(), and the window's controls all on the screen, no two alike.
    static void lookClosely(QWidget* window, const QString& name) {
        look(window, name);
        const QStringList problems = ScreenCheck::placementProblems(window);
        EXPECT_TRUE(problems.isEmpty())
            << name.toStdString() << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
    }

    // The lab hold's sentence as drawn keeps 8 points of room from the logo and from its Cancel:
    // it stood 3 points from Cancel, pressed between it and the logo.
    static void expectRoomAroundTheHold(LoginWindow& w) {
        auto* sentence = qobject_cast<QLabel*>(w.outlet(QStringLiteral("timerLabel")));
        ASSERT_NE(sentence, nullptr);
        const QFontMetrics metrics(sentence->font());
        const QStringList lines = sentence->text().split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines) {
            width = std::max(width, metrics.horizontalAdvance(line));
        }
        const int height = metrics.lineSpacing() * static_cast<int>(lines.size());
        const QRect box = sentence->geometry();
        const QRect drawn(sentence->alignment() & Qt::AlignRight ? box.right() + 1 - width
                                                                 : box.left(),
                          box.center().y() - height / 2, width, height);
        for (const char* other : {"loginHeader", "cancelTimerButton"}) {
            QWidget* widget = w.outlet(QLatin1String(other));
            if (widget != nullptr && widget->isVisible()) {
                EXPECT_FALSE(widget->geometry().adjusted(-8, -8, 8, 8).intersects(drawn))
                    << other << " too close to the sentence";
            }
        }
    }

    // The colour-mode panel's pages, in a print dialog that shows it.
    static void lookAtColourModePages(QWidget& window, const QString& name);

    TestEnvironment env;
};

// The login page in each layout a start can give it, and with the message of an empty field.
TEST_F(WindowScreens, LoginPageInEachLayout) {
    const struct {
        const char* name;
        const char* pcType;
        const char* schoolType;
        QVariantMap extra;
    } layouts[] = {
        {"login-personal-internal", "STUDENT", "INTERNAL", {}},
        {"login-personal-federated", "STUDENT", "FEDERATED", {}},
        {"login-lab-internal", "LABUSER", "INTERNAL", {{"enableGuestSession", 1}}},
        {"login-lab-directory", "LABUSER", "INTERNAL", {{"LabUserType", "AD"}}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        resetClientState();
        LoginWindow::writePreferences(layout.pcType, layout.schoolType, layout.extra);
        LoginWindow w;
        w.controller().initialNormalFlow();
        w.window().finishMovesNow();
        look(&w.window(), QString::fromLatin1(layout.name));
    }
}

TEST_F(WindowScreens, LoginPageWithTheMessageOfAnEmptyField) {
    LoginWindow::writePreferences("STUDENT", "INTERNAL",
                                  {{"schoolUserLabelSession", ""}, {"schoolPwdLabelSession", ""}});
    LoginWindow w;
    w.controller().initialNormalFlow();
    w.window().finishMovesNow();
    w.window().show();
    auto* signIn = qobject_cast<QAbstractButton*>(w.outlet(QStringLiteral("SignBut")));
    ASSERT_NE(signIn, nullptr);
    signIn->click();
    auto* message = qobject_cast<QLabel*>(w.outlet(QStringLiteral("loginErrors")));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return !message->text().isEmpty(); }, 5000));
    // Before set-up the school's labels are empty: the message still names the field.
    EXPECT_EQ(message->text(), "Username should not be empty");
    EXPECT_EQ(qobject_cast<QLabel*>(w.outlet(QStringLiteral("usernameImg")))->text(), "Username");
    EXPECT_EQ(qobject_cast<QLabel*>(w.outlet(QStringLiteral("pwdImg")))->text(), "Password");
    // No sign-in went out, so no spinner stays behind.
    auto* spinner = qobject_cast<ProgressIndicator*>(w.outlet(QStringLiteral("progressingBar")));
    ASSERT_NE(spinner, nullptr);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    look(&w.window(), QStringLiteral("login-empty-field"));
}

// The web sign-on page as a personal computer shows it, with the exit button that comes after a
// few loads; then after the school's sign-on ended without a session, with the line above the
// page that says so and what to do.
TEST_F(WindowScreens, WebSignOnPage) {
    LoginWindow::writePreferences("STUDENT", "SESSION",
                                  {{"schoolShibUrlSession", "https://127.0.0.1:9/sso/start"}});
    LoginWindow w;
    w.window().showPage(w.window().loginScreen());
    w.window().finishMovesNow();
    w.controller().showSession();
    w.controller().showExitButton();
    lookClosely(&w.window(), QStringLiteral("login-web-sign-on"));

    w.controller().showWebSignOnIncomplete();
    QWidget* message = w.outlet(QStringLiteral("webSignOnMessage"));
    ASSERT_NE(message, nullptr);
    lookClosely(&w.window(), QStringLiteral("login-web-sign-on-incomplete"));
    EXPECT_TRUE(message->isVisible());
}

// The login page after Back: the computer type and the school chosen again.
TEST_F(WindowScreens, LoginPageAfterBack) {
    const struct {
        const char* name;
        const char* schoolType;
    } schools[] = {
        {"login-after-back-internal", "INTERNAL"},
        {"login-after-back-federated", "FEDERATED"},
        {"login-after-back-no-type", ""},
    };
    for (const auto& school : schools) {
        SCOPED_TRACE(school.name);
        resetClientState();
        LoginWindow::writePreferences("STUDENT", "INTERNAL");
        LoginWindow w;
        w.controller().initialNormalFlow();
        w.window().finishMovesNow();
        w.window().loginScreen()->previousViewButton();
        // What the school list's Next and the school-type decision post on the way back.
        LoginWindow::writePreferences("STUDENT", school.schoolType);
        SelectedSchool::shared().schoolType.set(QString::fromLatin1(school.schoolType));
        LoginWindow::post(QStringLiteral("enableGuest"));
        LoginWindow::post(QStringLiteral("hideGuest"));
        LoginWindow::post(QStringLiteral("showBakButton"));
        SchoolSelectionUtil().schoolTypeDecision();
        w.window().showPage(w.window().loginScreen());
        w.window().finishMovesNow();
        lookClosely(&w.window(), QString::fromLatin1(school.name));
    }
}

// The school page when the list could not be loaded: its message and "Try Again" in the table's
// place (the test service address answers nothing).
TEST_F(WindowScreens, SchoolPageWithoutItsList) {
    UserDefaults::setValue(QStringLiteral("restTokenRetryFirstSeconds"), 0.05);
    UserDefaults::setValue(QStringLiteral("restTokenRetryMaxTries"), 2);
    UserDefaults::setValue(QStringLiteral("restDropRetryPauseSeconds"), 0.05);
    SharedUtil::instance().resetForTesting();
    LoginWindow::writePreferences("STUDENT", "INTERNAL");
    LoginWindow w;
    LinkedView* page = w.window().page(QStringLiteral("schoolSelectionScreen"));
    ASSERT_NE(page, nullptr);
    w.window().showPage(page);
    w.window().finishMovesNow();
    w.window().show();
    auto* message = page->findChild<QLabel*>(QStringLiteral("schoolListMessage"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(RunLoop::spinUntil([message] { return message->isVisible(); }, 20000));
    lookClosely(&w.window(), QStringLiteral("school-page-without-list"));
    // The longest message the page says: a certificate refused, with what was wrong with it.
    message->setText(SchoolListController::messageFor(
        false, {{QString::fromLatin1(SharedUtil::kFailureKey),
                 QString::fromLatin1(SharedUtil::kFailureCertificate)},
                {QString::fromLatin1(SharedUtil::kDetailKey),
                 QStringLiteral("The certificate has expired; The host name did not match any of "
                                "the valid hosts for this certificate")}}));
    lookClosely(&w.window(), QStringLiteral("school-page-certificate-refused"));
    SharedUtil::instance().resetForTesting();
}

// A sign-in the service could not answer says so on the login page, on two lines.
TEST_F(WindowScreens, LoginPageWithAServiceProblem) {
    LoginWindow::writePreferences("STUDENT", "INTERNAL");
    LoginWindow w;
    w.controller().initialNormalFlow();
    w.window().finishMovesNow();
    w.window().show();
    w.controller().showSignInProblem(
        QStringLiteral("This computer is not connected to the Internet. Connect it, then sign in "
                       "again."));
    look(&w.window(), QStringLiteral("login-service-problem"));
}

// Every page of the set-up wizard as it first shows.
TEST_F(WindowScreens, WizardPages) {
    LoginWindow::writePreferences("STUDENT", "INTERNAL");
    LoginWindow w;
    for (LinkedView* page : w.window().pages()) {
        SCOPED_TRACE(page->objectName().toStdString());
        if (page == w.window().loginScreen()) {
            continue;
        }
        w.window().showPage(page);
        look(&w.window(), QStringLiteral("wizard-") + page->objectName());
    }
}

// The set-up pages as Change Preferences shows them, with its Cancel between Back and Next.
TEST_F(WindowScreens, ChangePreferencesPages) {
    LoginWindow::writePreferences("LABUSER", "INTERNAL");
    LoginWindow w;
    w.window().setPreferencesCancelShown(true);
    for (const char* name :
         {"userTypeSelectionScreen", "schoolSelectionScreen", "timeoutSelectionScreen",
          "labPrintTimeoutScreen", "promptEnableScreen", "guestEnableScreen"}) {
        SCOPED_TRACE(name);
        w.window().showPage(w.window().page(QLatin1String(name)));
        EXPECT_TRUE(w.window().preferencesCancelButton()->isVisibleTo(&w.window()));
        look(&w.window(), QStringLiteral("preferences-") + QLatin1String(name));
    }
}

} // namespace

namespace {

// The colour-mode panel's pages, as the person brings them up: each colour mode of the pop-up,
// greyscale, and on the graphics page each matching method. Each page is looked at in the
// dialog, which fits its height to it.
void WindowScreens::lookAtColourModePages(QWidget& window, const QString& name) {
    // A white-toner printer has a matrix of its own and no colour-mode pop-up.
    QWidget* matrix = nullptr;
    for (const char* matrixName : {"colorModeMatrix", "colorModeMatrix_WT"}) {
        auto* candidate = window.findChild<QWidget*>(QLatin1String(matrixName));
        if (candidate != nullptr && candidate->isVisible()) {
            matrix = candidate;
        }
    }
    if (matrix == nullptr) {
        return;
    }
    auto* source = window.findChild<QStackedWidget*>(QStringLiteral("sourceTabView"));
    ASSERT_NE(source, nullptr);
    const auto choose = [](QComboBox* popUp, int index) {
        popUp->setCurrentIndex(index);
        emit popUp->activated(index);
    };
    const auto pageName = [](const QComboBox* popUp) {
        return popUp->currentText().simplified().replace(' ', '-');
    };
    // The graphics page once for each matching method the person can choose.
    const auto lookAtPage = [&](const QString& page) {
        auto* method = window.findChild<QComboBox*>(QStringLiteral("modeSelectPopUpButton"));
        ASSERT_NE(method, nullptr);
        if (source->currentWidget()->objectName() != QLatin1String("graphicsProTabViewItem") ||
            !method->isVisible()) {
            look(&window, page);
            return;
        }
        for (int m = 0; m < method->count(); ++m) {
            choose(method, m);
            look(&window, page + QLatin1Char('-') + pageName(method));
        }
        choose(method, 0);
    };
    auto* colourMode = window.findChild<QComboBox*>(QStringLiteral("colorModePopUpButton"));
    if (colourMode != nullptr && colourMode->isVisible()) {
        for (int i = 0; i < colourMode->count(); ++i) {
            choose(colourMode, i);
            lookAtPage(name + QLatin1Char('-') + pageName(colourMode));
        }
        choose(colourMode, 0);
    } else {
        matrix->findChild<QButtonGroup*>()->button(0)->click();
        lookAtPage(name + QStringLiteral("-Colour"));
    }
    matrix->findChild<QButtonGroup*>()->button(1)->click();
    ASSERT_EQ(source->currentWidget()->objectName(), "grayscaleTabViewItem");
    look(&window, name + QStringLiteral("-Greyscale"));
    matrix->findChild<QButtonGroup*>()->button(0)->click();
}

// Each print-dialog panel in the dialog of a printer that has it.
TEST_F(WindowScreens, PrintDialogPanels) {
    const char* const printers[] = {"pde-tessel-full.ppd",    "pde-tessel-colour.ppd",
                                    "pde-secure-classic.ppd", "pde-secure-encrypted.ppd",
                                    "pde-orvale-posadj.ppd",  "pde-tessel-white.ppd"};
    for (const char* ppd : printers) {
        SCOPED_TRACE(ppd);
        QString error;
        auto host = PrintDialogHost::forPpdFile(
            QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/ppd/") + QLatin1String(ppd), &error);
        ASSERT_NE(host, nullptr) << error.toStdString();
        // The plug-ins the printer names, as pde-host loads them.
        const PluginFolder folder(PluginFolder::defaultFolder());
        for (const QString& bundle : PluginFolder::bundleNamesFromPpd(host->ppdFile())) {
            // A fixture may name a bundle that is not ours; pde-host passes it by too.
            auto plugin = folder.load(bundle, &error);
            if (plugin == nullptr) {
                continue;
            }
            ASSERT_TRUE(host->addPlugin(std::move(plugin), &error)) << error.toStdString();
        }
        host->openPanels();
        PrintDialogWindow window(*host, QString(), QStringLiteral("Field trip.pdf"));
        auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("panelTabs"));
        ASSERT_NE(tabs, nullptr);
        EXPECT_GT(tabs->count(), 0);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            const QString name = QStringLiteral("print-%1-%2")
                                     .arg(QString::fromLatin1(ppd).chopped(4))
                                     .arg(tabs->tabText(i).simplified().replace(' ', '-'));
            look(&window, name);
            lookAtColourModePages(window, name);
        }
        window.hide();
    }
}

// The print dialog of a printer whose driver file names no panel of ours.
TEST_F(WindowScreens, PrintDialogWithoutPanels) {
    QString error;
    auto host = PrintDialogHost::forPpdFile(
        QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/ppd/orvale-ps.ppd"), &error);
    ASSERT_NE(host, nullptr) << error.toStdString();
    host->openPanels();
    PrintDialogWindow window(*host, QString(), QStringLiteral("Field trip.pdf"));
    look(&window, QStringLiteral("print-without-panels"));
}

// The position adjustment's help window, over the print dialog that opened it.
TEST_F(WindowScreens, PositionAdjustmentHelp) {
    QString error;
    auto host = PrintDialogHost::forPpdFile(
        QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/ppd/pde-orvale-posadj.ppd"), &error);
    ASSERT_NE(host, nullptr) << error.toStdString();
    const PluginFolder folder(PluginFolder::defaultFolder());
    auto plugin = folder.load(QStringLiteral("ZEPPSPrtPosAdj"), &error);
    ASSERT_NE(plugin, nullptr) << error.toStdString();
    ASSERT_TRUE(host->addPlugin(std::move(plugin), &error)) << error.toStdString();
    host->openPanels();
    PrintDialogWindow window(*host, QString(), QStringLiteral("Field trip.pdf"));
    window.show();
    auto* help = window.findChild<QAbstractButton*>(QStringLiteral("helpButton"));
    ASSERT_NE(help, nullptr);
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        look(shown, QStringLiteral("position-adjustment-help"));
        looked = true;
        shown->accept();
    });
    help->click();
    EXPECT_TRUE(looked);
}

// The support utility's window with its checks done.
TEST_F(WindowScreens, SupportUtility) {
    Bundle::setMainDeliverable(QStringLiteral("quor-duzidudi-utility"));
    {
        UtilityWindow window;
        AppDelegate delegate(&window);
        delegate.applicationDidFinishLaunching();
        look(&window, QStringLiteral("support-utility"));
    }
    Bundle::setMainDeliverable(QStringLiteral("quor-duzidudi"));
}

} // namespace

namespace {

// The stored keys of a signed-in user, as the panel reads them.
void storeSignIn() {
    UserDefaults::setValue(QStringLiteral("usernameSession"),
                           QStringLiteral("ada.lovelace@school.example"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("u-1"));
    UserDefaults::setValue(QStringLiteral("displaynameSession"),
                           QStringLiteral("ada.lovelace@school.example"));
}

// The menu-bar panel in each of its layouts.
TEST_F(WindowScreens, PanelInEachState) {
    const auto signIn = [] { storeSignIn(); };
    const auto school = [](const char* type) {
        ASSERT_TRUE(GeneralModel().updatePlistValues(
            {{QStringLiteral("schoolTypeSession"), QString::fromLatin1(type)}}));
    };
    const struct {
        const char* name;
        std::function<void()> arrange;
    } states[] = {
        {"panel-sign-in-form", [&] { school("INTERNAL"); }},
        {"panel-federated-form", [&] { school("FEDERATED"); }},
        {"panel-web-sign-on", [&] { school("SESSION"); }},
        {"panel-signed-in", [&] { signIn(); }},
        {"panel-guest", [] { SessionFlags::shared().guestSession.setYes(); }},
        {"panel-preview", [] { SessionFlags::shared().panelPreviewActive.setYes(); }},
        // Last: the computer type stays in the plist.
        {"panel-lab-sign-in-form",
         [&] {
             ASSERT_TRUE(GeneralModel().updatePlistValues(
                 {{QStringLiteral("pcTypeSession"), QStringLiteral("LABUSER")},
                  {QStringLiteral("LabTimeout"), 90}}));
         }},
    };
    PanelController::setAnimationsEnabledForTesting(false);
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        resetClientState();
        UserDefaults::resetMemoryValuesForTesting();
        for (const char* key :
             {"usernameSession", "passwordSession", "userIdSession", "displaynameSession"}) {
            UserDefaults::remove(QString::fromLatin1(key));
        }
        school("INTERNAL");
        AppVersionNumber::sharedInstanceWelcome().setVersionNumber(QStringLiteral("1.0.0"));
        state.arrange();
        PanelController panel;
        panel.window();
        // Loading lowers the preview flag; the introduction page raises it before the toggle.
        state.arrange();
        panel.setHasActivePanel(true);
        look(panel.window(), QString::fromLatin1(state.name));
        panel.setHasActivePanel(false);
    }
}

} // namespace

namespace {

void signInForPanel() {
    storeSignIn();
    ASSERT_TRUE(GeneralModel().updatePlistValues(
        {{QStringLiteral("schoolTypeSession"), QStringLiteral("INTERNAL")}}));
    AppVersionNumber::sharedInstanceWelcome().setVersionNumber(QStringLiteral("1.0.0"));
}

// A ready-to-print job whose release code is long: the code shows whole beside its copy
// picture.
TEST_F(WindowScreens, PanelJobRowWithALongReleaseCode) {
    signInForPanel();
    PanelController::setAnimationsEnabledForTesting(false);
    SessionFlags::shared().clearReadyForPrint.setNo();
    PanelController panel;
    panel.setReadyForPrintFiles(
        QVariantList{QVariantMap{{"filename", "Biology field notes - chapter 4 revised.pdf"},
                                 {"status", "READY_FOR_PRINT"},
                                 {"releaseCode", "RC104477WQ"},
                                 {"numPages", 12},
                                 {"color", true},
                                 {"duplexType", "DUPLEX_LONG"},
                                 {"uploadTime", "Today, 11:42"},
                                 {"Date", "2026-03-10 11:42"}},
                     QVariantMap{{"filename", "Essay.docx"},
                                 {"status", "READY_FOR_PRINT"},
                                 {"releaseCode", "48291"},
                                 {"numPages", 1},
                                 {"color", false},
                                 {"duplexType", "NONE"},
                                 {"uploadTime", "Today, 11:45"},
                                 {"Date", "2026-03-10 11:45"}},
                     // Twelve characters: beside the colour and the sides it covered "2 Sides".
                     QVariantMap{{"filename", "Lab report.pdf"},
                                 {"status", "READY_FOR_PRINT"},
                                 {"releaseCode", "RC104477WQ12"},
                                 {"numPages", 3},
                                 {"color", true},
                                 {"duplexType", "DUPLEX_LONG"},
                                 {"uploadTime", "Today, 11:50"},
                                 {"Date", "2026-03-10 11:50"}}});
    panel.setHasActivePanel(true);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return panel.model()->rowCount() == 4; }, 5000));
    look(panel.window(), QStringLiteral("panel-long-release-code"));
    panel.setHasActivePanel(false);
}

// The keyboard reaches every control of the signed-in panel: Tab goes from one row's release
// code to the next row's and on to the globe, gear and power buttons and Sign Out, and comes
// round again; each control it stands on shows it.
TEST_F(WindowScreens, TabReachesEveryControlOfThePanel) {
    signInForPanel();
    PanelController::setAnimationsEnabledForTesting(false);
    SessionFlags::shared().clearReadyForPrint.setNo();
    PanelController panel;
    const auto entry = [](const char* name, const char* code) {
        return QVariantMap{{"filename", name},      {"status", "READY_FOR_PRINT"},
                           {"releaseCode", code},   {"numPages", 1},
                           {"color", false},        {"duplexType", "NONE"},
                           {"uploadTime", "11:42"}, {"Date", "2026-03-10 11:42"}};
    };
    panel.setReadyForPrintFiles(
        QVariantList{entry("Essay.docx", "48291"), entry("Poster.pdf", "77310")});
    panel.setHasActivePanel(true);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return panel.model()->rowCount() == 3; }, 5000));
    QWidget* window = panel.window();
    window->activateWindow();
    RunLoop::spinUntil([] { return false; }, 50);
    QList<QAbstractButton*> codes;
    for (QAbstractButton* code :
         window->findChildren<QAbstractButton*>(QStringLiteral("theCopyPrintboard"))) {
        if (code->isVisible()) {
            codes << code;
        }
    }
    ASSERT_EQ(codes.size(), 2);
    codes.first()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return codes.first()->hasFocus(); }, 2000));
    QStringList reached;
    for (int i = 0; i < 12; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached << (focus == codes.last() ? QStringLiteral("second code") : focus->objectName());
        EXPECT_NE(focus->focusPolicy() & Qt::TabFocus, 0);
    }
    for (const char* control :
         {"second code", "buttonname1", "buttonname", "buttonname2", "signIn"}) {
        EXPECT_TRUE(reached.contains(QLatin1String(control)))
            << control << " not reached; Tab went to " << reached.join(", ").toStdString();
    }
    // Where the focus stands shows on the gear button.
    auto* gear = window->findChild<QAbstractButton*>(QStringLiteral("buttonname"));
    gear->setFocus(Qt::TabFocusReason);
    RunLoop::spinUntil([] { return false; }, 50);
    const QImage unfocused = [&] {
        codes.first()->setFocus(Qt::TabFocusReason);
        RunLoop::spinUntil([] { return false; }, 50);
        return gear->grab().toImage();
    }();
    gear->setFocus(Qt::TabFocusReason);
    RunLoop::spinUntil([] { return false; }, 50);
    EXPECT_NE(gear->grab().toImage(), unfocused) << "the gear looks the same with the focus";
    look(window, QStringLiteral("panel-focus-on-gear"));
    panel.setHasActivePanel(false);
}

// A job of the signed-in user in the store, as the panel lists it; answers its uuid.
QString addPanelJob(DatabaseController& store, const TestEnvironment& env, const char* name,
                    const char* state, const char* percentage) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store.insertFileDetailEntry(0, QString(), env.root() + QStringLiteral("/") + uuid, uuid);
    store.updateUUIDUserId(QStringLiteral("u-1"), uuid);
    store.fileNameUpdate(0, uuid, QString::fromLatin1(name), QStringLiteral("Color"),
                         QStringLiteral("3"));
    store.updateFilePercentage(QString::fromLatin1(state), uuid, QString::fromLatin1(percentage));
    return uuid;
}

// The signed-in panel with a job waiting for its turn, one being sent, one the client retries
// on its own and one it gave up on, the keyboard's focus on that one's Retry.
TEST_F(WindowScreens, PanelJobsOnTheirWayRetryingAndFailed) {
    signInForPanel();
    PanelController::setAnimationsEnabledForTesting(false);
    DatabaseController store;
    const auto addJob = [&](const char* name, const char* state, const char* percentage) {
        return addPanelJob(store, env, name, state, percentage);
    };
    addJob("", "PROCESSING", "1");
    addJob("Field trip permission slip.pdf", "PROCESSING", "42");
    JobRetryWatch::markRetrying(addJob("History essay - final draft.docx", "FAILED", "100"));
    store.insertFileTrackingEntry(
        0, QStringLiteral("FAILED"), QStringLiteral("SFTP_UPLOAD_FILE_FAILED"),
        addJob("Science poster.pptx", "FAILED", "60"), QStringLiteral("60"));
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return panel.model()->rowCount() == 7; }, 5000));
    QWidget* window = panel.window();
    window->activateWindow();
    RunLoop::spinUntil([] { return false; }, 50);
    QAbstractButton* retry = nullptr;
    for (auto* button : window->findChildren<QAbstractButton*>(QStringLiteral("releaseCode"))) {
        if (button->isVisible() && button->text() == QLatin1String("Retry")) {
            retry = button;
        }
    }
    ASSERT_NE(retry, nullptr);
    retry->setFocus(Qt::TabFocusReason);
    RunLoop::spinUntil([&] { return retry->hasFocus(); }, 2000);
    // The keyboard's button is scrolled into view.
    QWidget* viewport = panel.tableView()->viewport();
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] {
            return viewport->rect().contains(
                QRect(retry->mapTo(viewport, QPoint(0, 0)), retry->size()));
        },
        2000));
    look(window, QStringLiteral("panel-jobs-retrying-and-failed"));
    panel.setHasActivePanel(false);
    JobRetryWatch::reset();
}

// A job the client sends again on its own, with a long name and each reason it gives, between a
// job being sent and one that failed: "Retrying", why, and the cancel button, whole and apart.
TEST_F(WindowScreens, PanelRetryingRowForEachReason) {
    signInForPanel();
    PanelController::setAnimationsEnabledForTesting(false);
    const struct {
        const char* reason;
        const char* screen;
    } cases[] = {
        {"Service not reached", "panel-retrying-service-not-reached"},
        {"Service unavailable", "panel-retrying-service-unavailable"},
        {"Disk full", "panel-retrying-disk-full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        DatabaseController store;
        QStringList uuids{
            addPanelJob(store, env, "Field trip permission slip.pdf", "PROCESSING", "42"),
            addPanelJob(store, env,
                        "Year 11 history coursework - causes of the First World War (final "
                        "draft with corrections).docx",
                        "FAILED", "60"),
            addPanelJob(store, env, "Science poster.pptx", "FAILED", "60")};
        JobRetryWatch::markRetrying(uuids.at(1), QString::fromLatin1(c.reason));
        store.insertFileTrackingEntry(0, QStringLiteral("FAILED"),
                                      QStringLiteral("SFTP_UPLOAD_FILE_FAILED"), uuids.at(2),
                                      QStringLiteral("60"));
        PanelController panel;
        panel.setHasActivePanel(true);
        // "Ready to Upload" with the sent and the retrying job, "Failed Documents" with one.
        ASSERT_TRUE(RunLoop::spinUntil([&] { return panel.model()->rowCount() == 5; }, 5000));
        QWidget* window = panel.window();
        look(window, QString::fromLatin1(c.screen));
        QStringList reasons;
        for (auto* label : window->findChildren<QLabel*>(QStringLiteral("updateTime"))) {
            if (label->isVisible()) {
                reasons << label->text();
            }
        }
        reasons.sort();
        EXPECT_EQ(reasons, (QStringList{QString::fromLatin1(c.reason), "Upload did not finish"}));
        // The sent job and the retrying one can be cancelled; the failed one waits for Retry.
        int cancels = 0;
        for (auto* cancel : window->findChildren<QAbstractButton*>(QStringLiteral("cancelPrint"))) {
            cancels += cancel->isVisible() ? 1 : 0;
        }
        EXPECT_EQ(cancels, 2);
        panel.setHasActivePanel(false);
        JobRetryWatch::reset();
        for (const QString& uuid : uuids) {
            store.deleteDocsId(uuid);
        }
    }
}

// The window a quit shows while the job being sent ends.
TEST_F(WindowScreens, QuitWhileAJobIsSent) {
    class QuitProbe : public ViewNavigation {
    public:
        void quitApplication() override { ++quits; }
        std::atomic<int> quits{0};
    } controller;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    DatabaseController store;
    const QString running = store.registerFileDetails(env.root() + QStringLiteral("/essay.ps"));
    const QString waiting = store.registerFileDetails(env.root() + QStringLiteral("/lab.ps"));
    store.fileNameUpdate(0, waiting, QStringLiteral("Lab report.pdf"), QStringLiteral("0"),
                         QStringLiteral("2"));
    PipelineExecutor::shared().submitJob(
        running, env.root() + QStringLiteral("/essay.ps"), QStringLiteral("test"), [&] {
            JobSettings::shared().docName.set(QStringLiteral("History essay - final draft.docx"));
            started = true;
            while (!release.load()) {
                QThread::msleep(2);
            }
            DatabaseController().updateFilePercentage(QStringLiteral("COMPLETED"), running,
                                                      QStringLiteral("100"));
        });
    PipelineExecutor::shared().submitJob(waiting, env.root() + QStringLiteral("/lab.ps"),
                                         QStringLiteral("test"), [] {});
    ASSERT_TRUE(RunLoop::spinUntil([&] { return started.load(); }, 5000));
    controller.terminate();
    QWidget* notice = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("quitNotice") && widget->isVisible()) {
            notice = widget;
        }
    }
    ASSERT_NE(notice, nullptr);
    auto* waitsFor = notice->findChild<QLabel*>(QStringLiteral("quitNoticeWaitsFor"));
    ASSERT_NE(waitsFor, nullptr);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return waitsFor->isVisible(); }, 10000));
    lookClosely(notice, QStringLiteral("quit-while-a-job-is-sent"));
    release = true;
    // It ends with what happened; "Close" ends the client.
    auto* close = notice->findChild<QPushButton*>(QStringLiteral("quitCloseButton"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return close->isVisible(); }, 10000));
    lookClosely(notice, QStringLiteral("quit-what-happened"));
    close->click();
    EXPECT_TRUE(RunLoop::spinUntil([&] { return controller.quits.load() == 1; }, 10000));
    PipelineExecutor::shared().acceptWorkAgainForTesting();
}

// The gear menu and the sign-out question of a panel at the screen's right edge stay whole on
// the screen.
TEST_F(WindowScreens, PanelPopoversNearTheRightEdge) {
    signInForPanel();
    PanelController::setAnimationsEnabledForTesting(false);
    PanelController panel;
    panel.setHasActivePanel(true);
    QWidget* window = panel.window();
    const QRect area = window->screen()->availableGeometry();
    window->move(area.right() + 1 - window->frameGeometry().width(), area.top());
    RunLoop::spinUntil([] { return false; }, 50);

    panel.validate(window->findChild<QAbstractButton*>(QStringLiteral("buttonname")));
    ASSERT_TRUE(RunLoop::spinUntil([] { return MessagePopover::current() != nullptr; }, 5000));
    look(MessagePopover::current(), QStringLiteral("panel-gear-menu-right-edge"));
    auto* frame = qobject_cast<QFrame*>(MessagePopover::current());
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->frameShape(), QFrame::NoFrame);
    // The switches stand whole inside the menu's frame, and each line between the items shows.
    for (const char* name : {"On", "Off"}) {
        for (QWidget* segment : frame->findChildren<QWidget*>(QLatin1String(name))) {
            const QRect at(segment->mapTo(frame, QPoint(0, 0)), segment->size());
            EXPECT_TRUE(frame->contentsRect().contains(at))
                << name << " at " << at.x() << "," << at.y() << " " << at.width() << " x "
                << at.height() << ", inside the frame " << frame->contentsRect().right();
        }
    }
    const QList<QLabel*> dividers = frame->findChildren<QLabel*>(QStringLiteral("divider"));
    EXPECT_EQ(dividers.size(), 6);
    for (const QLabel* divider : dividers) {
        const QPixmap line = divider->pixmap();
        EXPECT_FALSE(line.isNull()) << "a divider shows no line";
        EXPECT_GE(line.deviceIndependentSize().width(), divider->width() / 2);
    }
    MessagePopover::current()->close();
    ASSERT_TRUE(RunLoop::spinUntil([] { return MessagePopover::current() == nullptr; }, 5000));

    panel.setHasActivePanel(true);
    qobject_cast<QAbstractButton*>(window->findChild<QWidget*>(QStringLiteral("signIn")))->click();
    ASSERT_TRUE(RunLoop::spinUntil([] { return MessagePopover::current() != nullptr; }, 5000));
    look(MessagePopover::current(), QStringLiteral("panel-sign-out-right-edge"));
    MessagePopover::current()->close();
    panel.setHasActivePanel(false);
}

// The lab hold: what counts down, and what happens at zero.
TEST_F(WindowScreens, LabHold) {
    LoginWindow::writePreferences("LABUSER", "INTERNAL", {{"LabTimeout", 60}});
    LoginWindow w;
    w.controller().initialNormalFlow();
    w.window().finishMovesNow();
    const QString job = env.home() + QStringLiteral("/held.ps");
    TestEnvironment::writeFile(job, "%!PS");
    SessionFlags::shared().labPrintHeld.setYes();
    CurrentJob::shared().heldPrintPath.set(job);
    w.controller().showPrintAlert();
    w.window().finishMovesNow();
    look(&w.window(), QStringLiteral("lab-hold"));
    expectRoomAroundTheHold(w);
    // Two jobs held: the longer sentence.
    const QString second = env.home() + QStringLiteral("/held-2.ps");
    TestEnvironment::writeFile(second, "%!PS");
    CurrentJob::shared().heldPrintPath.set(second);
    w.controller().showPrintAlert();
    look(&w.window(), QStringLiteral("lab-hold-two-jobs"));
    expectRoomAroundTheHold(w);
    SessionFlags::shared().labPrintHeld.setNo();
}

// The lab hold over a school's web sign-on page, with its address above it.
TEST_F(WindowScreens, LabHoldOnTheWebSignOnPage) {
    LoginWindow::writePreferences("LABUSER", "SESSION",
                                  {{"LabTimeout", 60},
                                   {"enableGuestSession", 1},
                                   {"schoolShibUrlSession", "https://127.0.0.1:9/sso/start"}});
    LoginWindow w;
    w.window().showPage(w.window().loginScreen());
    w.window().finishMovesNow();
    // The lab computer's web layout, its page asked for (its address shown).
    w.controller().backToShibLogin();
    const QString job = env.home() + QStringLiteral("/held.ps");
    TestEnvironment::writeFile(job, "%!PS");
    SessionFlags::shared().labPrintHeld.setYes();
    CurrentJob::shared().heldPrintPath.set(job);
    w.controller().showPrintAlert();
    w.window().finishMovesNow();
    look(&w.window(), QStringLiteral("lab-hold-web-sign-on"));
    expectRoomAroundTheHold(w);
    SessionFlags::shared().labPrintHeld.setNo();
}

} // namespace

namespace {

QString countdown(int seconds) {
    return QStringLiteral("You will be logged out in %1 seconds. Do you want to stay signed in or "
                          "log out now?")
        .arg(seconds);
}

// The lab time-out warning as it opens and a second later: the question and the seconds left
// read whole above the buttons, and the count goes down while the box is open.
// The sign-out's question when several documents are on their way names each of them.
TEST_F(WindowScreens, SignOutQuestionNamingEachDocument) {
    LoginWindow::writePreferences("LABUSER", "INTERNAL", {});
    LoginWindow w;
    w.controller().initialNormalFlow();
    w.window().finishMovesNow();
    storeSignIn();
    const QString folder = Folders::spoolFolder(GeneralModel::userName());
    int job = 0;
    for (const char* name : {"Essay on the rivers and lakes of the northern provinces", "Poster",
                             "Field trip permission slip"}) {
        const QString path = QStringLiteral("%1/job%2.ps").arg(folder).arg(++job);
        ASSERT_TRUE(TestEnvironment::writeFile(path, "%!PS-Adobe-3.0\n%%Pages: 1\nshowpage\n"));
        DatabaseController store;
        store.addNewFileDetails(path);
        store.fileNameUpdate(0, CurrentJob::shared().currentUuid.get(), QString::fromUtf8(name),
                             QStringLiteral("BlackAndWhite"), QStringLiteral("1"));
    }
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = true;
        EXPECT_TRUE(box->text().contains(QStringLiteral("\u201cPoster\u201d")) ||
                    box->informativeText().contains(QStringLiteral("\u201cPoster\u201d")));
        look(box, QStringLiteral("sign-out-question"));
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QLatin1String("No")) {
                button->click();
            }
        }
    });
    w.controller().doSignOut();
    EXPECT_TRUE(asked);
    EXPECT_EQ(UserDefaults::string(QStringLiteral("usernameSession")),
              "ada.lovelace@school.example");
}

TEST_F(WindowScreens, TimeoutWarning) {
    LoginWindow::writePreferences("LABUSER", "INTERNAL", {{"TimeoutSession", 2}});
    Clock::setNowForTesting(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0)));
    {
        LoginWindow w;
        w.controller().initialNormalFlow();
        w.window().finishMovesNow();
        storeSignIn();
        qobject_cast<QLineEdit*>(w.outlet(QStringLiteral("username")))->setText("ann");
        w.controller().loginasLabUser(QStringLiteral("loginasLabUser"), {});

        QStringList shown;
        // Runs while the warning is open; whatever it finds, the box is answered after it.
        const auto lookAtWarning = [&](QMessageBox* box) {
            for (const int seconds : {60, 59}) {
                SCOPED_TRACE(seconds);
                look(box, QStringLiteral("timeout-warning-%1").arg(seconds));
                auto* buttons = box->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                const QLabel* sentence = nullptr;
                for (const QLabel* label : box->findChildren<QLabel*>()) {
                    if (label->isVisible() && label->text() == countdown(seconds)) {
                        sentence = label;
                    }
                    // No empty headline stands over the question.
                    if (label->isVisible() && label->pixmap().isNull()) {
                        EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
                    }
                }
                ASSERT_NE(sentence, nullptr) << "the countdown is no text of the box";
                EXPECT_LE(sentence->mapTo(box, QPoint(0, sentence->height())).y(),
                          buttons->mapTo(box, QPoint(0, 0)).y());
                shown << sentence->text();
                Clock::advanceForTesting(std::chrono::seconds(1));
            }
        };
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            lookAtWarning(box);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QLatin1String("Stay Signed In")) {
                    button->click();
                }
            }
        });
        // Armed for 45 s; the warning opens with the next check 15 s later.
        Clock::advanceForTesting(std::chrono::seconds(60));
        EXPECT_EQ(shown, (QStringList{countdown(60), countdown(59)}));
    }
    Clock::setNowForTesting(std::nullopt);
}

} // namespace

namespace {

// The status item on a desktop whose panel colour nobody tells (no colour-scheme portal, not
// GNOME): its picture shows on a light panel as on a dark one, idle and with a job on its way.
TEST_F(WindowScreens, TrayPictureOnAPanelOfUnknownColour) {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "LXDE");
    PanelTheme::forgetForTesting();
    ASSERT_EQ(PanelTheme::portalColourScheme(), PanelTheme::ColourScheme::Unknown)
        << "a colour-scheme portal answers here";
    storeSignIn();
    const struct {
        const char* name;
        QColor colour;
    } panels[] = {
        {"light-grey", QColor(0xdc, 0xda, 0xd5)},
        {"white", QColor(0xf6, 0xf5, 0xf4)},
        {"dark-grey", QColor(0x2e, 0x34, 0x36)},
        {"black", QColor(Qt::black)},
    };
    const QString job = env.home() + QStringLiteral("/on-its-way.ps");
    TestEnvironment::writeFile(job, "%!PS");
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "a job on its way" : "idle");
        CurrentJob::shared().currentFilePath.set(active ? job : QString());
        MenubarController item;
        item.updateNormalIcon();
        // The tray's square slot as high as the bar.
        const int slot = static_cast<int>(StatusItemView::kStatusBarThickness);
        const QPixmap face = item.statusItem()->icon().pixmap(QSize(slot, slot));
        ASSERT_FALSE(face.isNull());
        // The pictures on strips of panel as the tray would show them, for the eye.
        QWidget strip;
        auto* row = new QHBoxLayout(&strip);
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
        for (const auto& panel : panels) {
            SCOPED_TRACE(panel.name);
            const QString faint = ScreenCheck::faintOn(face.toImage(), panel.colour);
            EXPECT_TRUE(faint.isEmpty())
                << item.image().toStdString() << ": " << faint.toStdString();
            auto* cell = new QLabel(&strip);
            cell->setAutoFillBackground(true);
            cell->setPalette(QPalette(panel.colour, panel.colour));
            cell->setPixmap(face);
            cell->setAlignment(Qt::AlignCenter);
            cell->setFixedSize(48, 22);
            row->addWidget(cell);
        }
        look(&strip, active ? QStringLiteral("tray-unknown-panel-active")
                            : QStringLiteral("tray-unknown-panel"));
    }
    CurrentJob::shared().currentFilePath.set(QString());
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    PanelTheme::forgetForTesting();
}

} // namespace
