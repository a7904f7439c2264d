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
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

void WholeRoadFixture::SetUp() {
    UploadFixture::SetUp();
    // If the base SetUp skipped or failed, the upload world is not there, so nothing below is
    // installed or written.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // TearDown resets the factory to an empty one, so later fixtures do not keep this step.
    CRUFile::installAsUploadStep();
    ASSERT_TRUE(GeneralModel().updatePlistValues(
        {{QStringLiteral("schoolTypeSession"), QStringLiteral("INTERNAL")},
         {QStringLiteral("schoolDomainSession"), QStringLiteral("@school.edu")},
         {QStringLiteral("LabUserType"), QStringLiteral("Non-AD")}}));
    UserDefaults::setValue(QStringLiteral("firstLoginSession"), QStringLiteral("yes"));
    // The bundle configuration counts as read, so the poll's registrations keep the fixture's
    // environment, tries and deletion setting.
    BundleConfig::shared().extsInParameter.set(QStringLiteral("ps"));
    BundleConfig::shared().MothershipIP.set(QStringLiteral("127.0.0.1"));
    // The folder depends on GeneralModel::userName(). mkpath also creates missing parents and
    // succeeds when the folder already exists.
    spool_ = Folders::spoolFolder(GeneralModel::userName());
    ASSERT_TRUE(QDir().mkpath(spool_));
    template_ = TestEnvironment::readFile(TestEnvironment::sourceFolder() +
                                          QStringLiteral("/fixtures/jobs/postscript-queue.prn"));
    ASSERT_FALSE(template_.isEmpty());
}

void WholeRoadFixture::TearDown() {
    // The 3000 ms poll interval is restored first. The wait of up to 120000 ms lets queued jobs
    // finish before the factory is cleared, so no running job loses its step.
    ViewNavigation::setPollIntervalForTesting(3000);
    EXPECT_TRUE(PipelineExecutor::shared().waitUntilIdle(120000));
    UploadStep::setFactory({});
    UploadFixture::TearDown();
}

// The marker line makes each job's bytes unique: name "a.ps" gives the template followed by "%%
// job a.ps". The file is then backdated by age seconds, so 600 means ten minutes old.
QString WholeRoadFixture::spoolJob(const QString& name, int age) {
    const QString path = spool_ + QLatin1Char('/') + name;
    QByteArray content = template_;
    content.append("%% job " + name.toUtf8() + "\n");
    EXPECT_TRUE(TestEnvironment::writeFile(path, content));
    QFile file(path);
    // setFileTime needs an open file, so the file is opened here only for that call.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                                 QFileDevice::FileModificationTime));
    // Keyed by path, so spooling the same name twice keeps only the latest content.
    contents_.insert(path, content);
    return path;
}

// The job is always spooled 600 seconds old, and its uuid comes from registering the file. An
// empty userId leaves the row without a user.
QString WholeRoadFixture::storedJob(const QString& name, const QString& statusIn,
                                    const QString& userId) {
    const QString path = spoolJob(name, 600);
    DatabaseController store;
    const QString uuid = store.registerFileDetails(path);
    store.updateStatusIn(uuid, statusIn);
    if (!userId.isEmpty()) {
        store.updateUUIDUserId(userId, uuid);
    }
    return uuid;
}

void WholeRoadFixture::recordRoad(const QString& uuid, JobRoadRecord::Step step,
                                  std::int64_t fileId) {
    JobRoadRecord record;
    record.uuid = uuid;
    record.step = step;
    record.fileId = fileId;
    record.releaseCode = QStringLiteral("123456");
    record.printServers = QStringLiteral("127.0.0.1");
    record.selectionLogic = QStringLiteral("FIRST");
    record.uploadServer = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(DatabaseController().recordJobRoad(record));
}

QString WholeRoadFixture::signedInUser() {
    DatabaseController store;
    // The id can only be looked up after the user row is inserted, and that id is what goes into
    // userIdSession.
    store.insertUserDetailEntry(QStringLiteral("ann@school.edu"));
    const QString userId = store.getUserInfoDetails(QStringLiteral("ann@school.edu"));
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
    StoredPassword::store(QStringLiteral("pw"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), userId);
    return userId;
}

std::vector<FileDetail> WholeRoadFixture::allRows() const {
    std::vector<FileDetail> rows;
    // Only rows with status "N" or "Y" are collected, the N rows first; rows with any other status
    // are left out.
    for (const char* status : {"N", "Y"}) {
        for (const FileDetail& row :
             DatabaseController().fetchFileDetailsWithStatusIn(QString::fromLatin1(status))) {
            rows.push_back(row);
        }
    }
    return rows;
}

void WholeRoadFixture::issueIds(qint64 first, int count) {
    QJsonArray ids;
    // Ids run consecutively: first 40 and count 3 give fileIds 40, 41 and 42. A count of 0 sets an
    // empty reply.
    for (int i = 0; i < count; ++i) {
        ids.append(QJsonObject{{"mode", "good"},
                               {"fileId", first + i},
                               {"pSIPs", "127.0.0.1"},
                               {"pSSelectionLogic", "FIRST"}});
    }
    standIn.setReply(QStringLiteral("generateID"), ids);
}

void WholeRoadFixture::pressSignIn() {
    UserDefaults::setValue(QStringLiteral("userName"), QStringLiteral("ann"));
    // The modal holds an empty string and "pw". The name "ann" is taken from the userName default
    // set just above.
    SharedInstances::shared().typedLoginModal.set(
        std::make_shared<LoginModal>(QString(), QStringLiteral("pw")));
    LoginController().loginFlow();
}
