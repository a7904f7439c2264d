#include "../auth/AuthFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>

namespace {

using PollToAuthorisation = AuthFixture;

// A signed-in user's job goes from the spool folder through the printer determination, the
// paper-size gate and generateID, and the job's row carries the service's file id.
TEST_F(PollToAuthorisation, ASpooledJobIsReadGatedAndAuthorised) {
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("s3cret"));
    // The bundle configuration counts as read, so the registration keeps the fixture's
    // environment (the stand-in) and tries.
    BundleConfig::shared().extsInParameter.set(QStringLiteral("ps"));
    BundleConfig::shared().MothershipIP.set(QStringLiteral("127.0.0.1"));
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "good"}, {"fileId", 5150}, {"releaseCode", "RC51"}});

    const QString spool = Folders::spoolFolder(GeneralModel::userName());
    const QString job = spool + "/report.ps";
    ASSERT_TRUE(TestEnvironment::writeFile(
        job, TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                       "/fixtures/jobs/postscript-queue.prn")));
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-5),
                                 QFileDevice::FileModificationTime));

    ViewNavigation().startPrintJob();

    const QString uuid = CurrentJob::shared().currentUuid.get();
    const auto row = jobRow(uuid);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->file_path, job);
    EXPECT_EQ(row->status_in, "Y");
    EXPECT_EQ(row->file_id, "5150");
    EXPECT_EQ(row->file_name, JobSettings::shared().docName.get());
    EXPECT_EQ(JobSettings::shared().printerType.get(), "R450");
    EXPECT_EQ(AuthReply::shared().releaseCode.get(), "RC51");
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
    EXPECT_TRUE(notifications().contains("Processing|" + JobSettings::shared().docName.get()));
    std::lock_guard lock(upload->mutex);
    EXPECT_EQ(upload->compressed.size(), 1);
}

} // namespace

namespace {

// The retry of unuploaded jobs authorises the signed-in user's unfinished jobs again, and
// forgets those whose spool file is gone.
TEST_F(PollToAuthorisation, RetryOfUnuploadedJobsAuthorisesThemAgain) {
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("s3cret"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("U-1"));
    const QByteArray content = TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                                         "/fixtures/jobs/postscript-queue.prn");
    const QString kept = registerJob(QStringLiteral("kept.ps"), content);
    DatabaseController().updateUUIDUserId(QStringLiteral("U-1"), kept);
    const QString gone = registerJob(QStringLiteral("gone.ps"), content);
    DatabaseController().updateUUIDUserId(QStringLiteral("U-1"), gone);
    QFile::remove(env.root() + "/spool/gone.ps");
    standIn.setReply(QStringLiteral("generateID"), QJsonObject{{"mode", "good"}, {"fileId", 61}});

    ViewNavigation navigation;
    navigation.doSyncingOperation();

    EXPECT_EQ(navigation.fetchedRecordsArray().size(), 2u);
    EXPECT_FALSE(jobRow(gone).has_value());
    ASSERT_TRUE(jobRow(kept).has_value());
    EXPECT_EQ(jobRow(kept)->file_id, "61");
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), 1);
}

} // namespace

namespace {

// A job that fails before the service gave it a file id shows none: neither its row, its
// tracking rows nor its error report carry the previous job's id.
TEST_F(PollToAuthorisation, AJobFailingBeforeItsIdCarriesNoOtherJobsId) {
    storeSignedInUser(QStringLiteral("ann@school.edu"), QStringLiteral("s3cret"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("U-1"));
    AuthReply::shared().fileId.store(700); // the previous job's
    const QString uuid =
        registerJob(QStringLiteral("late.ps"),
                    TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                              "/fixtures/jobs/postscript-queue.prn"));
    DatabaseController().updateUUIDUserId(QStringLiteral("U-1"), uuid);
    setRetries(QStringLiteral("1"));
    standIn.setReply(QStringLiteral("generateID"),
                     QJsonObject{{"mode", "fault"}, {"faultstring", "Database offline"}});

    ViewNavigation().doSyncingOperation();

    ASSERT_TRUE(jobRow(uuid).has_value());
    EXPECT_EQ(jobRow(uuid)->file_status, "FAILED");
    EXPECT_EQ(jobRow(uuid)->file_id, "");
    for (const FileTracking& tracking : DatabaseController().fetchFileTracking(uuid)) {
        EXPECT_EQ(tracking.file_id, "") << tracking.file_status.toStdString();
    }
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] { return !standIn.requestsFor(QStringLiteral("reportError")).isEmpty(); }, 10000));
    EXPECT_EQ(field(standIn.requestsFor(QStringLiteral("reportError")).first(), "fileId"), "0");
}

} // namespace
