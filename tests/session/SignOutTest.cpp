#include "SessionWorld.h"

#include "client/app/ViewNavigation.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/store/DatabaseController.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QLineEdit>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

const QString kCancelPrint = QStringLiteral("Cancel print process");
constexpr int kYes = 0;
constexpr int kNo = 1;

class SignOut : public SessionWorld {
protected:
    ViewNavigation& nav() { return window->controller(); }
    void signIn() {
        storeSignedInUser();
        nav().checkLogoutScreen = QStringLiteral("no");
        qobject_cast<QLineEdit*>(window->outlet("username"))->setText("ann");
        qobject_cast<QLineEdit*>(window->outlet("password"))->setText("secret");
    }
    int nonShibX() const {
        return BottomLeftFrames::frame(window->outlet("nonShibbolethLogin")).x();
    }
};

} // namespace

// Signing out from the panel with a job waiting asks first: "No" keeps the user and the job,
// "Yes" cancels only this session's job and signs out; no cancel request stays behind when
// nothing was being uploaded.
TEST_F(SignOut, AWaitingJobIsCancelledOnlyWhenTheUserAgrees) {
    signIn();
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    const QString notAJob = spoolFolder() + "/notes.txt";
    ASSERT_TRUE(TestEnvironment::writeFile(notAJob, "keep"));
    const QString othersPath = env.root() + "/jobs/other.prn";
    ASSERT_TRUE(TestEnvironment::writeFile(othersPath, "%!PS\n"));
    DatabaseController().addNewFileDetails(othersPath);
    const QString othersUuid = CurrentJob::shared().currentUuid.get();
    DatabaseController().updateUUIDUserId(QStringLiteral("8"), othersUuid);

    alerts->answer(kCancelPrint, kNo);
    nav().forceSignout(QStringLiteral("forceSignout"), {});
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(QFile::exists(job));
    EXPECT_EQ(nav().checkLogoutScreen.get(), "no");

    alerts->answer(kCancelPrint, kYes);
    nav().forceSignout(QStringLiteral("forceSignout"), {});
    EXPECT_EQ(alerts->shown, (QStringList{kCancelPrint + "@0", kCancelPrint + "@0"}));
    EXPECT_FALSE(signedIn());
    EXPECT_FALSE(QFile::exists(job));
    EXPECT_TRUE(QFile::exists(notAJob));
    EXPECT_TRUE(QFile::exists(othersPath));
    EXPECT_EQ(DatabaseController().fetchFileDetails(othersUuid).size(), 1u);
    EXPECT_EQ(SessionFlags::shared().showWindowAtNextPoll.load(), 1);
    EXPECT_EQ(SessionFlags::shared().signedOut.load(), 1);
    EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);
    EXPECT_EQ(CurrentJob::shared().stopCurrentPrint.load(), 0);
    EXPECT_FALSE(CurrentJob::shared().cancelUpload.isYes());
    EXPECT_EQ(nav().checkLogoutScreen.get(), "yes");
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->outlet("username"))->text(), "");
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->outlet("password"))->text(), "");
}

// The question before a sign-out names what it would cancel, in the order it was printed: a
// document read already by its name, one still waiting by when it was printed.
TEST_F(SignOut, TheCancelQuestionNamesEachDocumentItWouldCancel) {
    signIn();
    alerts->answer(kCancelPrint, kNo);
    spoolJob(QStringLiteral("essay.ps"));
    DatabaseController().fileNameUpdate(0, CurrentJob::shared().currentUuid.get(),
                                        QStringLiteral("Essay on rivers"), QStringLiteral("B/W"),
                                        QStringLiteral("1"));
    nav().forceSignout(QStringLiteral("forceSignout"), {});
    advance(5 * 60 * 1000);
    spoolJob(QStringLiteral("poster.ps"));
    nav().forceSignout(QStringLiteral("forceSignout"), {});

    EXPECT_EQ(alerts->texts,
              (QStringList{kCancelPrint + "|Do you want to cancel your print \u201cEssay on "
                                          "rivers\u201d and log out?",
                           kCancelPrint + "|Do you want to cancel your 2 prints (\u201cEssay on "
                                          "rivers\u201d, \u201cDocument printed at 09:05\u201d) "
                                          "and log out?"}))
        << alerts->texts.join("\n").toStdString();
    EXPECT_TRUE(signedIn());
}

// A burst of prints while the sign-out's question is open: "Yes" cancels the documents the
// question named and no other; the documents printed after it stay, rows and files, and the
// student is told what became of each.
TEST_F(SignOut, YesCancelsOnlyTheDocumentsTheQuestionNamed) {
    signIn();
    const auto print = [this](const QString& file, const QString& name) {
        const QString path = spoolJob(file);
        const QString uuid = CurrentJob::shared().currentUuid.get();
        DatabaseController().fileNameUpdate(0, uuid, name, QStringLiteral("B/W"),
                                            QStringLiteral("1"));
        return std::make_pair(uuid, path);
    };
    const std::vector<std::pair<QString, QString>> named = {print("a.ps", "Essay"),
                                                            print("b.ps", "Poster")};
    std::vector<std::pair<QString, QString>> later;
    alerts->answer(kCancelPrint, [&] {
        later = {print("c.ps", "Late one"), print("d.ps", "Late two"), print("e.ps", "Late three")};
        return kYes;
    });
    nav().forceSignout(QStringLiteral("forceSignout"), {});

    EXPECT_EQ(alerts->texts, QStringList{kCancelPrint + "|Do you want to cancel your 2 prints "
                                                        "(\u201cEssay\u201d, \u201cPoster\u201d) "
                                                        "and log out?"});
    EXPECT_FALSE(signedIn());
    for (const auto& [uuid, path] : named) {
        EXPECT_TRUE(DatabaseController().fetchFileDetails(uuid).empty()) << path.toStdString();
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }
    ASSERT_EQ(later.size(), 3u);
    for (const auto& [uuid, path] : later) {
        EXPECT_EQ(DatabaseController().fetchFileDetails(uuid).size(), 1u) << path.toStdString();
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    const QStringList told = recorders.notifications();
    EXPECT_TRUE(told.contains("Print canceled|Your 2 print jobs are canceled: \u201cEssay\u201d, "
                              "\u201cPoster\u201d"))
        << told.join('\n').toStdString();
    EXPECT_EQ(told.filter("Print not canceled|\u201cLate one\u201d, \u201cLate two\u201d, "
                          "\u201cLate three\u201d were printed after you were asked, so your "
                          "sign-out did not cancel them. ")
                  .size(),
              1)
        << told.join('\n').toStdString();
}

// A document not read yet is named in the question by the name its file carries.
TEST_F(SignOut, TheQuestionNamesADocumentNotReadYetByItsFilesName) {
    signIn();
    alerts->answer(kCancelPrint, kNo);
    const QString path = spoolFolder() + QStringLiteral("/trip.ps");
    ASSERT_TRUE(TestEnvironment::writeFile(
        path, "\x1b%-12345X@PJL JOB NAME=\"Field Trip\"\n%!PS-Adobe-3.0\nshowpage\n"));
    DatabaseController().addNewFileDetails(path);
    nav().forceSignout(QStringLiteral("forceSignout"), {});
    EXPECT_EQ(alerts->texts, QStringList{kCancelPrint + "|Do you want to cancel your print "
                                                        "\u201cField Trip\u201d and log out?"});
    EXPECT_TRUE(signedIn());
}

// "Yes" to the cancel while another process writes to the job store: the cancel cannot be
// stored, so nothing of it happens. The student stays signed in with the job, its row and its
// file, and is told that it was not cancelled; once the store is free the same answer works.
TEST_F(SignOut, ACancelTheHeldStoreRefusesKeepsTheJobAndTheSessionAndSaysSo) {
    signIn();
    const QString job = spoolJob(QStringLiteral("essay.ps"));
    const QString uuid = CurrentJob::shared().currentUuid.get();
    alerts->answer(kCancelPrint, kYes);
    DatabaseController::setBusyTimeoutMs(100);
    {
        SQLite::Database holder(QFile::encodeName(DatabaseController().storeFile()).toStdString(),
                                SQLite::OPEN_READWRITE);
        holder.exec("BEGIN IMMEDIATE");
        nav().forceSignout(QStringLiteral("forceSignout"), {});
        holder.exec("ROLLBACK");
    }
    DatabaseController::setBusyTimeoutMs(15000);
    EXPECT_TRUE(signedIn());
    EXPECT_TRUE(QFile::exists(job));
    EXPECT_EQ(DatabaseController().fetchFileDetails(uuid).size(), 1u);
    EXPECT_EQ(SessionFlags::shared().signedOut.load(), 0);
    EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);
    EXPECT_EQ(recorders.notifications(),
              QStringList{"Print not canceled|Your print is not canceled and you are still "
                          "signed in: Quor could not reach its list of jobs just now. Try again "
                          "in a moment."})
        << recorders.notifications().join('\n').toStdString();

    nav().forceSignout(QStringLiteral("forceSignout"), {});
    EXPECT_FALSE(signedIn());
    EXPECT_FALSE(QFile::exists(job));
    EXPECT_TRUE(DatabaseController().fetchFileDetails(uuid).empty());
}

// With nothing pending, and for the cancel of a guest print, the sign-out asks nothing; on a
// lab computer it also ends a lab hold's countdown.
TEST_F(SignOut, WithoutAJobOrFromTheGuestCancelItSignsOutAtOnce) {
    signIn();
    SharedInstances::shared().sharedLoginModal.set(
        std::make_shared<LoginModal>(QStringLiteral("ann"), QStringLiteral("secret")));
    window->window().hide();
    LoginWindow::post(QStringLiteral("displayTimerLabel"));
    nav().doSignOut();
    EXPECT_FALSE(signedIn());
    // The password goes from memory with the stored keys.
    EXPECT_EQ(SharedInstances::shared().sharedLoginModal.get(), nullptr);
    EXPECT_TRUE(window->window().isVisible());
    EXPECT_TRUE(window->outlet("timerLabel")->isHidden());
    EXPECT_EQ(SessionFlags::shared().changeSchool.get(), "no");

    signIn();
    spoolJob(QStringLiteral("guest.ps"));
    nav().guestPrintSignout = 1;
    nav().doSignOut();
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(nav().guestPrintSignout.load(), 0);
    EXPECT_TRUE(alerts->shown.isEmpty());
}

// The web sign-on layout a sign-out restores on a lab computer: the switch button stands where
// guest printing and directory sign-in put it, however often users sign out.
TEST_F(SignOut, TheWebSignOnLayoutDoesNotDriftFromSignOutToSignOut) {
    struct Case {
        const char* name;
        int guest;
        const char* labUserType;
        int x;
        bool guestShown;
    };
    for (const Case& c : {Case{"guest printing offered", 1, "Non-AD", 80, true},
                          Case{"no guest printing", 0, "Non-AD", 180, false},
                          Case{"directory sign-in", 0, "AD", 280, false}}) {
        SCOPED_TRACE(c.name);
        LoginWindow::writePreferences(
            QStringLiteral("LABUSER"), QStringLiteral("SESSION"),
            {{QStringLiteral("enableGuestSession"), c.guest},
             {QStringLiteral("LabUserType"), c.labUserType},
             {QStringLiteral("schoolShibUrlSession"), QStringLiteral("http://127.0.0.1:9/sso")}});
        BottomLeftFrames::setX(window->outlet("nonShibbolethLogin"), 180);
        for (int round = 0; round < 3; ++round) {
            signIn();
            nav().doSignOut();
            EXPECT_EQ(nonShibX(), c.x) << "round " << round;
        }
        EXPECT_FALSE(window->outlet("webview")->isHidden());
        EXPECT_FALSE(window->outlet("nonShibbolethLogin")->isHidden());
        EXPECT_EQ(!window->outlet("guestPrinting")->isHidden(), c.guestShown);
        EXPECT_TRUE(window->outlet("username")->isHidden());
    }
}
