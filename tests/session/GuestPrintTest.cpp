#include "login/LoginWindow.h"
#include "upload/UploadFixture.h"

#include "client/app/ApplicationRelaunch.h"
#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/UploadStep.h"
#include "client/service/GuestAccount.h"
#include "client/session/GuestView.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// A lab computer with guest printing on, its wizard window on screen, the real upload to the
// private sshd and the service stand-in.
class GuestPrint : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        CRUFile::installAsUploadStep();
        LoginWindow::writePreferences(
            QStringLiteral("LABUSER"), QStringLiteral("INTERNAL"),
            {{QStringLiteral("enableGuestSession"), 1},
             {QStringLiteral("LabUserType"), QStringLiteral("Non-AD")},
             {QStringLiteral("schoolCodeSession"), QStringLiteral("SCH01")}});
        UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
        BundleConfig::shared().extsInParameter.set(QStringLiteral("ps"));
        BundleConfig::shared().MothershipIP.set(QStringLiteral("127.0.0.1"));
        spool = Folders::spoolFolder(GeneralModel::userName());
        ASSERT_TRUE(QDir().mkpath(spool));
        standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                                   {"fileId", 7001},
                                                                   {"releaseCode", "RC-GUEST-1"},
                                                                   {"pSIPs", "127.0.0.1"},
                                                                   {"pSSelectionLogic", "FIRST"}});
        ApplicationRelaunch::setStarter(
            [this](const QString&, const QStringList&, const QProcessEnvironment&) {
                ++relaunches;
                return true;
            });
        window = std::make_unique<LoginWindow>();
        window->controller().addObserverForNotification();
        window->window().show();
        window->window().showPage(window->window().page(QStringLiteral("loginScreen")));
        CurrentJob::shared().currentFilePath.set(QString());
    }
    void TearDown() override {
        EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
        window.reset();
        ApplicationRelaunch::setStarter({});
        UploadStep::setFactory({});
        UploadFixture::TearDown();
    }

    QString pageOnScreen() const {
        LinkedView* page = window->window().currentPage();
        return page != nullptr ? page->objectName() : QString();
    }
    bool shown(const char* outlet) const {
        QWidget* widget = window->outlet(QString::fromLatin1(outlet));
        return widget != nullptr && widget->isVisibleTo(&window->window());
    }
    QString text(const char* outlet) const {
        auto* label = qobject_cast<QLabel*>(window->outlet(QString::fromLatin1(outlet)));
        return label != nullptr ? label->text() : QStringLiteral("<none>");
    }
    void click(const char* outlet) {
        auto* button = qobject_cast<QAbstractButton*>(window->outlet(QString::fromLatin1(outlet)));
        ASSERT_NE(button, nullptr) << outlet;
        button->click();
    }
    GuestView& page() const {
        return *qobject_cast<GuestView*>(
            window->window().page(QStringLiteral("guestPrintingScreen")));
    }
    // A job as the filter leaves it in the spool folder.
    QString printJob(const QString& name, const char* fixture) {
        const QString path = spool + QLatin1Char('/') + name;
        EXPECT_TRUE(TestEnvironment::writeFile(
            path, TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                            QStringLiteral("/fixtures/jobs/") +
                                            QString::fromLatin1(fixture))));
        // A few seconds old, as a job the poll finds.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3),
                                     QFileDevice::FileModificationTime));
        return path;
    }

    QString spool;
    int relaunches = 0;
    std::unique_ptr<LoginWindow> window;
};

} // namespace

// Guest printing started before any job waits; the next printed job goes the whole road with
// the guest account, the release code is shown, and Done restarts the client.
TEST_F(GuestPrint, AJobPrintedAfterTheStartIsUploadedWithTheGuestAccountAndItsCodeShown) {
    click("guestPrinting");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return pageOnScreen() == "guestPrintingScreen"; }, 5000));
    EXPECT_TRUE(SessionFlags::shared().guestPrintPending.isYes());
    EXPECT_TRUE(shown("waitLabel"));
    EXPECT_TRUE(shown("guestCancelBut"));
    EXPECT_FALSE(shown("guestPrintProcess"));

    const QString path = printJob(QStringLiteral("essay.ps"), "postscript-queue.prn");
    window->controller().startPrintJob();
    ASSERT_TRUE(
        RunLoop::spinUntil([&] { return pageOnScreen() == "guestSuccessMessageScreen"; }, 120000))
        << pageOnScreen().toStdString() << " " << text("fileName").toStdString();

    const QList<QJsonObject> requests = standIn.requestsFor(QStringLiteral("generateID"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(field(requests[0], "username"), GuestAccount::email());
    EXPECT_TRUE(QFile::exists(uploaded(QStringLiteral("7001.prn.zip"))));
    const auto rows = DatabaseController().fetchFileDetails(CurrentJob::shared().currentUuid.get());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().file_status, "COMPLETED");
    EXPECT_EQ(text("releaseCodeValue"), "RC-GUEST-1");
    EXPECT_TRUE(SessionFlags::shared().guestReturnToLogin.isYes());
    EXPECT_FALSE(SessionFlags::shared().guestUploadActive.isYes());
    // The guest's credentials are never kept as a signed-in user's.
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    // Hits arrive in any order, each on its own connection.
    EXPECT_TRUE(RunLoop::spinUntil(
        [&] {
            return analytics(QStringLiteral("event"), 0)
                .contains("Guest Print|Quor code generated for guest|Guest screen");
        },
        10000));

    // Done restarts the client (the new copy waits its second), so no guest state survives.
    click("guestPrintSuccessDoneButton");
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(window->controller().terminationRequested());
}

// The paper gates: a refused job is deleted with its rows and told; an accepted one starts.
TEST_F(GuestPrint, PaperSizesOutsideTheQueuesListsAreRefusedAndTheJobDeleted) {
    struct Case {
        const char* printerType;
        const char* paper;
        const char* allowed; // "pdfAllowedPaperSizes", or null for none
        const char* refusal; // null: accepted
    } const cases[] = {
        {"R450", "TabloidExtra", nullptr, nullptr},
        {"R450", "A4", nullptr,
         "Upload failed. Paper size other than Letter, Tabloid, Tabloid Oversize & Legal is not "
         "allowed at this time."},
        {"PDF", "A4", nullptr,
         "Upload failed. Paper size other than Letter & Legal is not allowed at this time."},
        {"PDF", "Tabloid", "LETTER LEGAL",
         "Upload failed. Paper size other than Letter Legal is not allowed at this time."},
        {"PDF", "Letter", "LETTER LEGAL", nullptr},
        {"PDF", "Legal", nullptr, nullptr},
        {"PDF", "Letter", "", nullptr}, // an empty list is no list
    };
    // Accepted jobs are refused by the service, so they end on the page's failed state.
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    int job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printerType) + " " + c.paper);
        GeneralModel model;
        QVariantMap plist = model.getPlistValue().value_or(QVariantMap());
        plist.remove(QStringLiteral("pdfAllowedPaperSizes"));
        if (c.allowed != nullptr) {
            plist.insert(QStringLiteral("pdfAllowedPaperSizes"), QString::fromLatin1(c.allowed));
        }
        ASSERT_TRUE(model.writeDatainPlist(model.getPlistfilepath(), plist));
        const QString path =
            printJob(QStringLiteral("job%1.pdf.ps.metadata").arg(++job), "field-trip.pdf.ps");
        const QString document = spool + QStringLiteral("/job%1.pdf.ps").arg(job);
        ASSERT_TRUE(TestEnvironment::writeFile(document, "%PDF-1.4\n"));
        DatabaseController store;
        const QString uuid = store.registerFileDetails(path);
        CurrentJob::shared().currentUuid.set(uuid);
        CurrentJob::shared().currentFilePath.set(path);
        page().setJob(uuid, path);
        JobSettings::shared().printerType.set(QString::fromLatin1(c.printerType));
        JobSettings::shared().defPageSize.set(QString::fromLatin1(c.paper));
        SessionFlags::shared().guestPrintPending.setNo();
        alertTexts(); // forget earlier alerts

        if (QString::fromLatin1(c.printerType) == QLatin1String("R450")) {
            page().checkingR450Papersize();
        } else {
            page().checkingPdfPapersize();
        }
        EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
        if (c.refusal == nullptr) {
            EXPECT_EQ(CurrentJob::shared().guestJobStatus.get(), "FAILED");
            EXPECT_TRUE(QFile::exists(path));
        } else {
            EXPECT_TRUE(RunLoop::spinUntil(
                [&] { return alertTexts().contains(QString::fromLatin1(c.refusal)); }, 5000));
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(store.fetchFileDetails(uuid).empty());
            // Only a refused PDF job leaves the print waiting for the next one.
            EXPECT_EQ(SessionFlags::shared().guestPrintPending.isYes(),
                      QString::fromLatin1(c.printerType) == QLatin1String("PDF"));
            EXPECT_EQ(QFile::exists(document),
                      QString::fromLatin1(c.printerType) != QLatin1String("PDF"));
        }
    }
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).size() == 4);
}

// Cancel Print: "Yes" deletes the running job and its file and signs out at once; after the
// job completed it only says so.
TEST_F(GuestPrint, CancelPrintDeletesOnlyALiveJob) {
    const QString path = printJob(QStringLiteral("essay.prn"), "postscript-queue.prn");
    DatabaseController store;
    const QString uuid = store.registerFileDetails(path);
    CurrentJob::shared().currentUuid.set(uuid);
    CurrentJob::shared().currentFilePath.set(path);
    QStringList asked;
    Alerts::setAnswerer([&](const Alert& alert) {
        asked << alert.messageText;
        return 0; // "Yes"
    });

    store.updateFilePercentage(QStringLiteral("COMPLETED"), uuid, QStringLiteral("100"));
    window->controller().cancelThisPrints();
    EXPECT_TRUE(notifications().contains("Print uploaded|Your print job has already completed"));
    EXPECT_EQ(store.fetchFileDetails(uuid).size(), 1u);
    EXPECT_EQ(CurrentJob::shared().jobCancelRequested.load(), 0);

    store.updateFilePercentage(QStringLiteral("PROCESSING"), uuid, QStringLiteral("40"));
    SessionFlags::shared().guestUploadActive.setYes();
    window->controller().cancelThisPrints();
    EXPECT_EQ(asked, (QStringList{"Cancel print process", "Cancel print process"}));
    EXPECT_TRUE(store.fetchFileDetails(uuid).empty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(CurrentJob::shared().cancelUpload.isYes());
    EXPECT_FALSE(SessionFlags::shared().guestUploadActive.isYes());
    EXPECT_FALSE(SessionFlags::shared().guestSession.isYes());
}

// The service refuses the guest account: the page shows the failure with its retry, and the
// job is not put back to wait for the next user who signs in.
TEST_F(GuestPrint, ARefusedGuestAccountFailsOnThePageAndTheJobWaitsForNobody) {
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "refused"}});
    const QString path = printJob(QStringLiteral("essay.ps"), "postscript-queue.prn");
    DatabaseController store;
    const QString uuid = store.registerFileDetails(path);
    CurrentJob::shared().currentUuid.set(uuid);
    CurrentJob::shared().currentFilePath.set(path);
    click("guestPrinting");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return text("fileName") == "Failed"; }, 60000))
        << text("fileName").toStdString();
    EXPECT_EQ(pageOnScreen(), "guestPrintingScreen");
    EXPECT_TRUE(shown("retryGuestPrint"));
    EXPECT_TRUE(store.fetchFileDetailsWithStatusIn(QStringLiteral("N")).empty());
    EXPECT_EQ(store.fetchFileDetails(uuid).front().file_status, "FAILED");
}

// A student's job failed and keeps its file for the retry; it was the last job the pipeline ran.
// A guest then starts a guest print with no job of their own: the student's document is not
// sent on the guest account; the page waits for the guest's job.
TEST_F(GuestPrint, GuestPrintNeverSendsAnotherStudentsDocument) {
    const QString path = printJob(QStringLiteral("students.ps"), "postscript-queue.prn");
    DatabaseController store;
    const QString uuid = store.registerFileDetails(path);
    store.updateStatusIn(uuid, QStringLiteral("Y"));
    store.updateUUIDUserId(QStringLiteral("7"), uuid);
    store.updateFilePercentage(QStringLiteral("FAILED"), uuid, QStringLiteral("0"));
    // The last job the pipeline ran leaves its uuid and path behind.
    PipelineExecutor::shared().submitJob(uuid, path, QStringLiteral("test"), [] {})->wait();
    ASSERT_EQ(CurrentJob::shared().currentFilePath.get(), path);

    click("guestPrinting");
    ASSERT_TRUE(RunLoop::spinUntil([&] { return pageOnScreen() == "guestPrintingScreen"; }, 5000));
    EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));
    EXPECT_TRUE(SessionFlags::shared().guestPrintPending.isYes());
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("generateID")).isEmpty());
    EXPECT_EQ(store.fetchFileDetails(uuid).front().file_status, "FAILED");
    EXPECT_EQ(store.fetchFileDetails(uuid).front().user_id, "7");
    EXPECT_TRUE(QFile::exists(path));
}

// A guest cancels the print on its page ("Yes") while the guest account's authorisation is on
// its way. The late reply signs nobody in (the guest account is never stored as a signed-in
// user's), and the document is neither uploaded nor registered.
TEST_F(GuestPrint, ALateReplyToAGuestPrintCancelledOnItsPageSignsNobodyIn) {
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"},
                                                               {"fileId", 7002},
                                                               {"releaseCode", "RC-GUEST-2"},
                                                               {"pSIPs", "127.0.0.1"},
                                                               {"pSSelectionLogic", "FIRST"},
                                                               {"delay", 4}});
    const QString path = printJob(QStringLiteral("essay.ps"), "postscript-queue.prn");
    const QString uuid = DatabaseController().registerFileDetails(path);
    // The job the poll has just handed on.
    CurrentJob::shared().currentUuid.set(uuid);
    CurrentJob::shared().currentFilePath.set(path);
    click("guestPrinting");
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return standIn.requestsFor(QStringLiteral("generateID")).size() == 1; }, 30000));
    Alerts::setAnswerer([](const Alert&) { return 0; }); // "Yes"
    window->controller().cancelThisPrints();
    EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(60000));

    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("passwordSession")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(uploaded(QStringLiteral("7002.prn.zip"))));
    EXPECT_TRUE(standIn.requestsFor(QStringLiteral("finalizeFileUpload")).isEmpty());
}
