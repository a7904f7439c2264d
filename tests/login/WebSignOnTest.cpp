#include "LoginWindow.h"
#include "support/LogCapture.h"
#include "upload/UploadFixture.h"

#include "client/app/ApplicationRelaunch.h"
#include "client/app/UploadActivity.h"
#include "client/app/ViewNavigation.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/UploadStep.h"
#include "client/session/WebSignOnView.h"
#include "client/shell/TooltipView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineView>

// The web sign-on of a school that signs its users in on its own page: the real web engine
// against the service stand-in's sign-on page, identity provider and end page, and the real
// sshd as the print server.
namespace {

// The engine starts processes of its own; on a loaded machine its pages take their time.
constexpr int kWebWaitMs = 90000;
const QString kSession = QStringLiteral("sess-7f3a9c1e5b2d4068");

class WebSignOn : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        UploadActivity::watchUploads([] { return std::make_shared<CRUFile>(); });
        LoginWindow::writePreferences(
            QStringLiteral("STUDENT"), QStringLiteral("SESSION"),
            {{QStringLiteral("schoolShibUrlSession"), standIn.signOnUrl()},
             {QStringLiteral("schoolDomainSession"), QStringLiteral("@school.edu")}});
        UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                                   {"fileId", 6262},
                                                                   {"releaseCode", "RC62"},
                                                                   {"pSIPs", "127.0.0.1"},
                                                                   {"pSSelectionLogic", "FIRST"}});
        setSignOn(QJsonObject{{"email", "ada@school.edu"}, {"session", kSession}});
    }
    void TearDown() override {
        ApplicationRelaunch::setStarter({});
        UploadStep::setFactory({});
        UploadFixture::TearDown();
    }

    void setSignOn(const QJsonObject& plan) { standIn.setReply(QStringLiteral("signOn"), plan); }

    // A job printed before anyone signed in, waiting for the sign-in.
    QByteArray waitingJob() {
        const QByteArray content =
            TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                      QStringLiteral("/fixtures/jobs/postscript-queue.prn"));
        spoolPath = env.root() + QStringLiteral("/spool/essay.prn");
        EXPECT_TRUE(TestEnvironment::writeFile(spoolPath, content));
        DatabaseController().addNewFileDetails(spoolPath);
        uuid = CurrentJob::shared().currentUuid.get();
        DatabaseController().updateStatusIn(uuid, QStringLiteral("N"));
        BundleConfig::shared().Environment.set(QStringLiteral("PROD"));
        setRetries(QStringLiteral("3"));
        BundleConfig::shared().alwaysDeleteFiles.set(QStringLiteral("false"));
        return content;
    }

    // The personal-computer layout with the school's page loaded, as the first screen does.
    void openSignOnPage(LoginWindow& w) {
        w.window().show();
        w.controller().showSession();
        UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"), standIn.signOnUrl());
        SessionFlags::shared().webLoginLoaded = 0;
        w.controller().loadWebUrl();
        ASSERT_TRUE(waitForLoads(w, 1));
        ASSERT_EQ(web(w)->url().path(), "/sso/start");
    }

    static WebSignOnView* web(LoginWindow& w) {
        return qobject_cast<WebSignOnView*>(w.outlet(QStringLiteral("webview")));
    }

    static bool waitForLoads(LoginWindow& w, int count, int timeoutMs = kWebWaitMs) {
        return RunLoop::spinUntil([&] { return web(w)->loadCount() >= count; }, timeoutMs);
    }

    // Runs a script in the page's own world, as the user's actions would.
    static QVariant inPage(LoginWindow& w, const QString& script) {
        QVariant result;
        bool done = false;
        web(w)->engineView()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(RunLoop::spinUntil([&] { return done; }, kWebWaitMs));
        return result;
    }

    // The user signs in on the school's page.
    static void signInOnPage(LoginWindow& w, const QString& user) {
        inPage(w, QStringLiteral("document.getElementById('user').value = '%1';"
                                 "document.getElementById('password').value = 'secret';"
                                 "document.getElementById('signon').submit(); true")
                      .arg(user));
    }

    int pagesServed(const QString& path) {
        return static_cast<int>(standIn.requestsFor(QStringLiteral("GET ") + path).size());
    }

    // Every file under the test's HOME that holds `text`.
    QStringList filesHolding(const QByteArray& text) {
        QStringList found;
        QDirIterator it(env.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (TestEnvironment::readFile(path).contains(text)) {
                found << path;
            }
        }
        return found;
    }
};

} // namespace

TEST_F(WebSignOn, SignInOnTheSchoolPagePrintsTheWaitingJobAndKeepsTheSessionSecret) {
    LogCapture log;
    const QByteArray content = waitingJob();
    LoginWindow w;
    openSignOnPage(w);
    EXPECT_FALSE(w.controller().webSignInRunning());

    signInOnPage(w, QStringLiteral("ada"));
    // The identity provider's redirect to the end page, then the sign-on page again.
    ASSERT_TRUE(RunLoop::spinUntil([&] { return pagesServed("/sso/start") >= 2; }, kWebWaitMs));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return !w.controller().webSignInRunning(); }, 120000));

    const QList<QJsonObject> auth = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(auth.size(), 1);
    EXPECT_EQ(field(auth.first(), "username"), "ada@school.edu");
    EXPECT_EQ(field(auth.first(), "password"), kSession);
    bool ok = false;
    EXPECT_EQ(GzipCompressor::gunzip(TestEnvironment::readFile(uploaded("6262.prn.zip")), &ok),
              content);
    EXPECT_TRUE(ok);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).size(), 1);
    const auto row = jobRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status_in, "Y");
    EXPECT_EQ(row->file_status, "COMPLETED");

    EXPECT_EQ(UserDefaults::string(QStringLiteral("usernameSession")), "ada@school.edu");
    EXPECT_EQ(UserDefaults::string(QStringLiteral("displaynameSession")), "ada@school.edu");
    EXPECT_EQ(UserDefaults::string(QStringLiteral("rememberMeSession")), "ada@school.edu");
    EXPECT_EQ(UserDefaults::string(QStringLiteral("getUsername")), "ada@school.edu");
    // The sign-on page is back for the next user, and the controls work again.
    ASSERT_TRUE(
        RunLoop::spinUntil([&] { return web(w)->url().path() == "/sso/start"; }, kWebWaitMs));
    EXPECT_TRUE(w.outlet("webview")->isEnabled());
    EXPECT_EQ(qobject_cast<QLabel*>(w.outlet("addressBar"))->text(),
              QStringLiteral("       ") + standIn.signOnUrl());

    // The session value is nowhere in clear: neither in the log nor in any file of the user.
    UserDefaults::synchronize();
    EXPECT_FALSE(log.text().contains(kSession));
    EXPECT_TRUE(log.text().contains("ViewNavigation:: shibLoginFlow: starts"));
    EXPECT_EQ(filesHolding(kSession.toUtf8()), QStringList());
}

// The address the school's page gives is the user's name as it stands, on the sign-in and on
// every job after it: the school's domain is not added again (it grew by one copy per job).
TEST_F(WebSignOn, TheAddressFromThePageStaysTheUsersNameOnEveryJob) {
    ASSERT_TRUE(GeneralModel().updatePlistValues(
        {{QStringLiteral("schoolDomainSession"), QStringLiteral("@west.example")}}));
    setSignOn(QJsonObject{{"email", "ada@west.example"}, {"session", kSession}});
    waitingJob();
    LoginWindow w;
    openSignOnPage(w);
    signInOnPage(w, QStringLiteral("ada"));
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("generateID")).isEmpty(); }, kWebWaitMs));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return !w.controller().webSignInRunning(); }, 120000));
    EXPECT_EQ(UserDefaults::string(QStringLiteral("usernameSession")), "ada@west.example");

    // Two more jobs, printed as the signed-in user.
    for (int job = 1; job <= 2; ++job) {
        startJob(QStringLiteral("next%1.prn").arg(job), "%!PS\nshowpage\n", 6262 + job);
        JobSettings::shared().printerType.set(QStringLiteral("R450"));
        w.controller().checkingR450Papersize();
        EXPECT_EQ(UserDefaults::string(QStringLiteral("usernameSession")), "ada@west.example");
    }
    const QList<QJsonObject> sent = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(sent.size(), 3);
    for (const QJsonObject& request : sent) {
        EXPECT_EQ(field(request, "username"), "ada@west.example");
    }
}

TEST_F(WebSignOn, ValuesFromAnotherOriginAreIgnored) {
    LogCapture log;
    waitingJob();
    // The identity provider (another origin) shows the two elements itself.
    setSignOn(
        QJsonObject{{"email", "mallory@school.edu"}, {"session", kSession}, {"mode", "foreign"}});
    LoginWindow w;
    openSignOnPage(w);
    signInOnPage(w, QStringLiteral("mallory"));
    ASSERT_TRUE(log.waitFor("u-email and u-cookie from https://localhost:", kWebWaitMs));
    EXPECT_EQ(web(w)->url().host(), "localhost");
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    EXPECT_FALSE(w.controller().webSignInRunning());
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("getUsername")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_EQ(jobRow()->status_in, "N");
    EXPECT_FALSE(log.text().contains(kSession));
}

TEST_F(WebSignOn, EndPageWithoutASessionValueSignsNobodyIn) {
    for (const char* mode : {"nocookie", "emptycookie"}) {
        SCOPED_TRACE(mode);
        setSignOn(QJsonObject{{"email", "ada@school.edu"}, {"mode", mode}});
        const auto asked = [this] {
            return standIn.requestsFor(QStringLiteral("generateID")).size();
        };
        const auto askedBefore = asked();
        LoginWindow w;
        openSignOnPage(w);
        const int starts = pagesServed("/sso/start");
        signInOnPage(w, QStringLiteral("ada"));
        // The sign-on page comes back for another try, and the window says above it what
        // happened and what to do (the student was left on an empty page with no word).
        ASSERT_TRUE(
            RunLoop::spinUntil([&] { return pagesServed("/sso/start") > starts; }, kWebWaitMs));
        auto* message = qobject_cast<QLabel*>(w.outlet(QStringLiteral("webSignOnMessage")));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(),
                  "The sign-in with your school did not complete. Please sign in again below. If "
                  "it fails again, contact your school's IT help desk.");
        EXPECT_EQ(asked(), askedBefore);
        EXPECT_FALSE(w.controller().webSignInRunning());
        EXPECT_FALSE(w.outlet("webview")->isHidden());
        EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));

        // The next sign-on that brings a session takes the message away.
        setSignOn(QJsonObject{{"email", "ada@school.edu"}, {"session", kSession}});
        ASSERT_TRUE(RunLoop::spinUntil(
            [&] { return web(w)->url().path() == "/sso/start" && !web(w)->isLoading(); },
            kWebWaitMs));
        signInOnPage(w, QStringLiteral("ada"));
        ASSERT_TRUE(RunLoop::spinUntil([&] { return asked() > askedBefore; }, kWebWaitMs));
        EXPECT_TRUE(message->isHidden());
        ASSERT_TRUE(RunLoop::spinUntil([&] { return !w.controller().webSignInRunning(); }, 120000));
        UserDefaults::remove(QStringLiteral("usernameSession"));
    }
}

TEST_F(WebSignOn, ExpiredSessionIsRefusedAndTheJobWaitsOn) {
    waitingJob();
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    LoginWindow w;
    openSignOnPage(w);
    signInOnPage(w, QStringLiteral("ada"));
    ASSERT_TRUE(standIn.waitForRequests(1, kWebWaitMs));
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            return !standIn.requestsFor(QStringLiteral("generateID")).isEmpty() &&
                   !w.controller().webSignInRunning();
        },
        120000));
    EXPECT_EQ(field(standIn.requestsFor(QStringLiteral("generateID")).first(), "password"),
              kSession);
    EXPECT_TRUE(alertTexts().contains("Invalid Credentials. Please enter valid username and "
                                      "password"));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    EXPECT_EQ(jobRow()->status_in, "N");
    EXPECT_TRUE(QFile::exists(spoolPath));
}

TEST_F(WebSignOn, SecondEndPageWhileASignInRunsIsIgnored) {
    LogCapture log;
    // The service answers slowly, so the first sign-in is still running.
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}, {"delay", 8}});
    LoginWindow w;
    openSignOnPage(w);
    signInOnPage(w, QStringLiteral("ada"));
    ASSERT_TRUE(RunLoop::spinUntil([&] { return w.controller().webSignInRunning(); }, kWebWaitMs));
    EXPECT_FALSE(w.outlet("webview")->isEnabled());
    // The sign-on page comes back (the end page was the last finished load), and another end
    // page finishes loading meanwhile.
    const int endPageLoads = web(w)->loadCount();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return web(w)->loadCount() > endPageLoads && web(w)->url().path() == "/sso/start"; },
        kWebWaitMs));
    const int loads = web(w)->loadCount();
    signInOnPage(w, QStringLiteral("ada"));
    ASSERT_TRUE(log.waitFor("a web sign-in is running; this one is ignored", kWebWaitMs))
        << log.text().right(6000).toStdString();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return !w.controller().webSignInRunning(); }, 120000));
    EXPECT_GT(web(w)->loadCount(), loads);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_TRUE(w.outlet("webview")->isEnabled());
}

TEST_F(WebSignOn, PageReloadsEveryIntervalWhileTheWindowShowsOnly) {
    UserDefaults::setValue(QStringLiteral("webSignOnReloadSeconds"), QStringLiteral("0.3"));
    LoginWindow w;
    openSignOnPage(w);
    // Each reload arms the next one.
    ASSERT_TRUE(RunLoop::spinUntil([&] { return pagesServed("/sso/start") >= 3; }, kWebWaitMs));

    w.window().hide();
    // A reload already under way may still end; after it nothing is armed and nothing loads.
    RunLoop::spinUntil([] { return false; }, 1500);
    const int served = pagesServed("/sso/start");
    EXPECT_TRUE(SessionFlags::shared().webReloadTimer.get().isNull());
    RunLoop::spinUntil([] { return false; }, 1000);
    EXPECT_EQ(pagesServed("/sso/start"), served);
    EXPECT_TRUE(SessionFlags::shared().webReloadTimer.get().isNull());
}

TEST_F(WebSignOn, ReloadWaitsWhileTheUserTypesIntoThePage) {
    LogCapture log;
    const QString postponed =
        QStringLiteral("the user is typing into the page; the reload is postponed");
    UserDefaults::setValue(QStringLiteral("webSignOnReloadSeconds"), QStringLiteral("2"));
    LoginWindow w;
    openSignOnPage(w);
    w.window().activateWindow();
    web(w)->engineView()->setFocus();
    inPage(w, "var u = document.getElementById('user'); u.focus(); u.value = 'ad'; true");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return log.text().count(postponed) >= 2; }, kWebWaitMs));
    EXPECT_EQ(pagesServed("/sso/start"), 1);
    EXPECT_EQ(inPage(w, "document.getElementById('user').value").toString(), "ad");

    // Once the field is empty again, the reload comes.
    inPage(w, "document.getElementById('user').value = ''; true");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return pagesServed("/sso/start") >= 2; }, kWebWaitMs));
}

// The school's page is drawn at its own size, readable at every display scale (it was shrunk
// to half, about 7 px text), and the help names only what the page shows.
TEST_F(WebSignOn, TheSchoolPageIsDrawnAtItsOwnSizeAndTheHelpFitsIt) {
    LogCapture log;
    LoginWindow w;
    openSignOnPage(w);
    ASSERT_TRUE(log.waitFor(QStringLiteral("ViewNavigation:: webView: page read: ends")));
    const double shownFontPx =
        inPage(w, "parseFloat(getComputedStyle(document.body).fontSize) * "
                  "parseFloat(getComputedStyle(document.documentElement).zoom || '1')")
            .toDouble();
    EXPECT_GE(shownFontPx, 12.0);

    auto* help = qobject_cast<QAbstractButton*>(w.outlet(QStringLiteral("helpButton")));
    ASSERT_NE(help, nullptr);
    help->click();
    TooltipView* tip = w.controller().optionPopover();
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->popover(), nullptr);
    auto* text = tip->popover()->findChild<QLabel*>(QStringLiteral("tooltipText"));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->text().contains("Forgot password?")) << text->text().toStdString();
    EXPECT_FALSE(text->text().contains("Register")) << text->text().toStdString();
    EXPECT_TRUE(text->text().contains("school's own sign-in page")) << text->text().toStdString();
    tip->popover()->close();
}

// The padlock vouches for the page shown: beside the engine's "This site can't be reached" it
// stood all the same; a layout that shows the page again does not bring it back.
TEST_F(WebSignOn, ThePadlockStandsOnlyBesideAPageThatCameOverHttps) {
    LoginWindow w;
    openSignOnPage(w);
    QWidget* lock = w.outlet(QStringLiteral("greenLockIcon"));
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(RunLoop::spinUntil([&] { return lock->isVisible(); }, kWebWaitMs));

    // An address where nobody answers.
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"),
                           QStringLiteral("https://127.0.0.1:9/sso/start"));
    SessionFlags::shared().webLoginLoaded = 0;
    w.controller().loadWebUrl();
    ASSERT_TRUE(waitForLoads(w, 2));
    EXPECT_FALSE(web(w)->pageSecure());
    EXPECT_TRUE(RunLoop::spinUntil([&] { return !lock->isVisible(); }, kWebWaitMs));
    w.controller().showSession();
    EXPECT_FALSE(lock->isVisible());
    EXPECT_TRUE(web(w)->isVisible());
}

// The help says where Back goes, and Back goes there: to the kind of computer, the start of the
// set-up (the help said it returned to the choice of school).
TEST_F(WebSignOn, TheHelpSaysWhereBackGoes) {
    LoginWindow w;
    // The page moves the window's notifications ask for.
    w.controller().addObserverForNotification();
    openSignOnPage(w);
    auto* back = qobject_cast<QAbstractButton*>(w.outlet(QStringLiteral("backButtonStudent")));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    qobject_cast<QAbstractButton*>(w.outlet(QStringLiteral("helpButton")))->click();
    TooltipView* tip = w.controller().optionPopover();
    ASSERT_TRUE(tip != nullptr && tip->popover() != nullptr);
    const QString help = tip->popover()->findChild<QLabel*>(QStringLiteral("tooltipText"))->text();
    tip->popover()->close();
    EXPECT_TRUE(help.contains("<b>Back</b> returns to the set-up: the kind of computer"))
        << help.toStdString();

    back->click();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            w.window().finishMovesNow();
            return w.window().currentPage() != nullptr &&
                   w.window().currentPage()->objectName() == "userTypeSelectionScreen";
        },
        5000));
}

TEST_F(WebSignOn, RestartAfterTheIntervalWhileTheWindowShows) {
    UserDefaults::setValue(QStringLiteral("webSignOnRestartSeconds"), QStringLiteral("0.5"));
    QList<QStringList> started;
    ApplicationRelaunch::setStarter([&](const QString& program, const QStringList& arguments,
                                        const QProcessEnvironment& environment) {
        started << (QStringList{program, environment.value(ApplicationRelaunch::kDelayVariable)} +
                    arguments);
        return true;
    });
    LoginWindow w;
    openSignOnPage(w);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return !started.isEmpty(); }, kWebWaitMs));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().at(0), QCoreApplication::applicationFilePath());
    EXPECT_EQ(started.first().at(1), "1.000000");
    EXPECT_EQ(started.first().mid(2), QCoreApplication::arguments().mid(1));
    EXPECT_TRUE(w.controller().terminationRequested());
    EXPECT_TRUE(w.controller().cookieClearTimer.isNull());
}

// The restart takes the page from nobody: while a student types into it, it waits.
TEST_F(WebSignOn, TheRestartWaitsWhileTheStudentTypesIntoThePage) {
    LogCapture log;
    const QString postponed =
        QStringLiteral("the user is typing into the page; the restart is postponed");
    UserDefaults::setValue(QStringLiteral("webSignOnRestartSeconds"), QStringLiteral("1"));
    UserDefaults::setValue(QStringLiteral("webSignOnReloadSeconds"), QStringLiteral("1"));
    int starts = 0;
    ApplicationRelaunch::setStarter(
        [&](const QString&, const QStringList&, const QProcessEnvironment&) {
            ++starts;
            return true;
        });
    LoginWindow w;
    openSignOnPage(w);
    w.window().activateWindow();
    web(w)->engineView()->setFocus();
    inPage(w, "var u = document.getElementById('user'); u.focus(); u.value = 'ad'; true");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return log.text().count(postponed) >= 2; }, kWebWaitMs));
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(w.controller().terminationRequested());
    EXPECT_EQ(inPage(w, "document.getElementById('user').value").toString(), "ad");

    // Once the field is empty again, the restart comes.
    inPage(w, "document.getElementById('user').value = ''; true");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return starts == 1; }, kWebWaitMs));
    EXPECT_TRUE(w.controller().terminationRequested());
}

TEST_F(WebSignOn, RestartWaitsUntilTheUploadHasEnded) {
    int starts = 0;
    ApplicationRelaunch::setStarter(
        [&](const QString&, const QStringList&, const QProcessEnvironment&) {
            ++starts;
            return true;
        });
    UploadActivity::watchUploads([] { return std::make_shared<CRUFile>(); });
    std::shared_ptr<UploadStep> uploading = UploadStep::create();
    ASSERT_TRUE(uploading);
    EXPECT_EQ(UploadActivity::active(), 1);

    ViewNavigation controller;
    controller.relaunchAfterDelay(0.2);
    RunLoop::spinUntil([] { return false; }, 200);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(controller.terminationRequested());

    uploading.reset();
    EXPECT_EQ(UploadActivity::active(), 0);
    ASSERT_TRUE(RunLoop::spinUntil([&] { return starts == 1; }, 5000));
    EXPECT_TRUE(controller.terminationRequested());
    // Asked again, it starts no second copy.
    controller.relaunchAfterDelay(0.2);
    EXPECT_EQ(starts, 1);
}

TEST_F(WebSignOn, PollReloadLeavesTheUserInTheSignOnFlow) {
    LogCapture log;
    setSignOn(QJsonObject{{"email", "ada@school.edu"}, {"mode", "foreign"}});
    LoginWindow w;
    openSignOnPage(w);
    // On the sign-on page itself, untouched, the poll's load goes ahead.
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"), standIn.signOnUrl());
    w.controller().displayWebView();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return pagesServed("/sso/start") >= 2; }, kWebWaitMs));
    ASSERT_TRUE(waitForLoads(w, 2));

    // On the identity provider's page, it does not.
    signInOnPage(w, QStringLiteral("ada"));
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return web(w)->url().host() == "localhost" && !web(w)->isLoading(); }, kWebWaitMs));
    const int loads = web(w)->loadCount();
    // What the poll does before it asks for the load.
    if (QTimer* reload = SessionFlags::shared().webReloadTimer.get()) {
        reload->stop();
    }
    SessionFlags::shared().webReloadTimer.set(nullptr);
    SessionFlags::shared().webLoginLoaded = 0;
    UserDefaults::setValue(QStringLiteral("schoolShibUrlSession"), standIn.signOnUrl());
    w.controller().displayWebView();
    EXPECT_TRUE(log.waitFor("the page is left as it is: the user is on https://localhost:"));
    RunLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(web(w)->loadCount(), loads);
    EXPECT_EQ(web(w)->url().host(), "localhost");
    EXPECT_EQ(pagesServed("/sso/start"), 2);
    // The reload the poll stopped is armed again.
    EXPECT_FALSE(SessionFlags::shared().webReloadTimer.get().isNull());
}

TEST_F(WebSignOn, TextTypedIntoThePageSurvivesTenPolls) {
    LoginWindow w;
    openSignOnPage(w);
    // Typed, then the keyboard went elsewhere: nothing tells the page is in use but its text.
    inPage(w, "document.getElementById('user').value = 'ada.l'; true");
    w.outlet(QStringLiteral("helpButton"))->setFocus();
    w.window().hide();
    const int loads = web(w)->loadCount();
    for (int poll = 0; poll < 10; ++poll) {
        w.controller().startPrintJob();
        RunLoop::spinUntil([] { return false; }, 50);
    }
    RunLoop::spinUntil([] { return false; }, 500);
    EXPECT_EQ(inPage(w, "document.getElementById('user').value").toString(), "ada.l");
    EXPECT_EQ(web(w)->loadCount(), loads);
    EXPECT_EQ(pagesServed("/sso/start"), 1);
    // Nor does the poll bring the window forward on its own.
    EXPECT_FALSE(w.window().isVisible());
}

TEST_F(WebSignOn, RelaunchRequestLaysOutTheSignOnPageBeforeTheRestart) {
    int starts = 0;
    ApplicationRelaunch::setStarter(
        [&](const QString&, const QStringList&, const QProcessEnvironment&) {
            ++starts;
            return true;
        });
    LoginWindow w;
    w.controller().showInternalLogin();
    SessionFlags::shared().relaunchAtNextPoll.setYes();
    w.controller().startPrintJob();
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(w.controller().terminationRequested());
    EXPECT_FALSE(w.outlet(QStringLiteral("webview"))->isHidden());
    EXPECT_TRUE(w.outlet(QStringLiteral("username"))->isHidden());
    EXPECT_EQ(web(w)->requestedUrl(), QUrl(standIn.signOnUrl()));
}
