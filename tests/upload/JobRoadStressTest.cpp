#include "WholeRoadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/PipelineExecutor.h"
#include "client/pipeline/authorisation/LoginController.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/pipeline/upload/UploadStep.h"
#include "client/service/StoredPassword.h"
#include "client/state/ClientState.h"
#include "client/state/LoginModal.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/GzipCompressor.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QSet>

#include <algorithm>

// Every road into the pipeline at once, with the real threads, the real upload to the private
// sshd and the service stand-in: the launch's retry of unuploaded jobs, the spool poll taking
// new jobs, and a sign-in pressed twice taking the jobs that waited for it.
class JobRoadStress : public WholeRoadFixture {
protected:
    void SetUp() override {
        WholeRoadFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        issueIds(9001, 40);
    }
};

TEST_F(JobRoadStress, EveryJobIsUploadedOnceWithItsOwnFileIdWhateverTheTiming) {
    // Signed in at launch, with three unuploaded jobs and two that waited for a sign-in.
    const QString userId = signedInUser();
    for (int i = 0; i < 3; ++i) {
        storedJob(QStringLiteral("unuploaded%1.ps").arg(i), QStringLiteral("Y"), userId);
    }
    QStringList waiting;
    for (int i = 0; i < 2; ++i) {
        waiting << storedJob(QStringLiteral("waiting%1.ps").arg(i), QStringLiteral("N"), QString());
    }
    SessionFlags::shared().syncAfterLaunchJob.setYes();

    ViewNavigation navigation;
    navigation.syncing();
    pressSignIn();
    pressSignIn();
    // The sign-in has taken the jobs that waited before the poll sees a fresh job.
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            for (const QString& uuid : waiting) {
                const auto row = ClientRecorders::jobRow(uuid);
                if (!row || row->status_in != QLatin1String("Y")) {
                    return false;
                }
            }
            return true;
        },
        60000));
    ViewNavigation::setPollIntervalForTesting(100);
    navigation.startPollThread();
    for (int i = 0; i < 3; ++i) {
        spoolJob(QStringLiteral("new%1.ps").arg(i), 3);
        RunLoop::spinUntil([] { return false; }, 150);
    }
    const int jobs = contents_.size();
    ASSERT_TRUE(RunLoop::spinUntil(
        [&] {
            const auto rows = allRows();
            return static_cast<int>(rows.size()) == jobs &&
                   std::all_of(rows.begin(), rows.end(), [](const FileDetail& row) {
                       return row.file_status == QLatin1String("COMPLETED");
                   });
        },
        180000))
        << "not every job completed";
    navigation.stopPollThread();
    ASSERT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));

    // Each job once: one authorisation, one file on the print server, one registration.
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("generateID")).size(), jobs);
    EXPECT_EQ(standIn.requestsFor(QStringLiteral("finalizePSFileUpload")).size(), jobs);
    const QList<QJsonObject> registrations =
        standIn.requestsFor(QStringLiteral("finalizeFileUpload"));
    EXPECT_EQ(registrations.size(), jobs);
    QSet<QString> registeredIds;
    for (const QJsonObject& request : registrations) {
        registeredIds.insert(field(request, "fileID"));
    }
    EXPECT_EQ(registeredIds.size(), jobs);
    const QStringList files =
        QDir(sshd.uploadArea()).entryList(QStringList{QStringLiteral("*.prn.zip")}, QDir::Files);
    EXPECT_EQ(files.size(), jobs) << files.join(QLatin1Char(' ')).toStdString();

    // Each row keeps its own file id: the file under that id is its own document, and every
    // tracking row of the job carries that id; each ends in exactly one final state.
    const auto rows = allRows();
    ASSERT_EQ(static_cast<int>(rows.size()), jobs);
    for (const FileDetail& row : rows) {
        SCOPED_TRACE(row.file_path.toStdString());
        EXPECT_EQ(row.file_status, "COMPLETED");
        ASSERT_TRUE(contents_.contains(row.file_path));
        bool ok = false;
        EXPECT_EQ(GzipCompressor::gunzip(
                      TestEnvironment::readFile(uploaded(row.file_id + ".prn.zip")), &ok),
                  contents_.value(row.file_path));
        EXPECT_TRUE(ok);
        const QStringList words = ClientRecorders::trackingWords(row.uuid);
        EXPECT_EQ(words.count(QStringLiteral("PROCESS_COMPLETED")), 1);
        EXPECT_FALSE(words.contains(QStringLiteral("FAILED")));
        for (const FileTracking& tracking : DatabaseController().fetchFileTracking(row.uuid)) {
            EXPECT_EQ(tracking.file_id, row.file_id) << tracking.file_status.toStdString();
        }
    }
}
