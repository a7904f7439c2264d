/*
 * Tests a sign-out that starts while a lab user's large job is being uploaded. The upload runs on
 * a worker thread, and the main thread spins the run loop until it finishes. When the upload's
 * progress callback first reaches 20 percent, it calls doSignOut, and the scripted answerer says
 * "Yes" to the cancel question. The test then checks that the upload stopped short, that nothing
 * reached the server, and that only this user's job files and row were removed.
 */
#include "login/LoginWindow.h"
#include "upload/UploadFixture.h"

#include "client/app/ViewNavigation.h"
#include "client/pipeline/upload/CRUFile.h"
#include "client/shell/wizard/WizardWindow.h"
#include "client/state/ClientState.h"
#include "client/store/DatabaseController.h"
#include "client/store/GeneralModel.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// A job big enough to be uploaded in many pieces.
QByteArray bigJob() {
    QByteArray job = "%!PS-Adobe-3.0\n%%Pages: 1\n";
    // The fixed seed makes the content the same on every run, and random bytes barely compress, so
    // the compressed upload stays large.
    QRandomGenerator random(5);
    // The 26-byte header plus 1536 chunks of 4096 bytes first reaches 6 MiB, so the loop stops
    // there.
    while (job.size() < 6 * 1024 * 1024) {
        QByteArray noise(4096, Qt::Uninitialized);
        // 4096 bytes is 1024 quint32 words, so size / 4 fills the whole chunk.
        random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        job += noise;
    }
    return job + "showpage\n%%EOF\n";
}

class SignOutDuringUpload : public UploadFixture {};

} // namespace

// A lab user signs out from the panel while the job uploads to the print server: after "Yes"
// the upload stops, nothing is left on the server, and the job's files and row go, while
// another user's job and other files stay.
TEST_F(SignOutDuringUpload, YesCancelsTheUploadAndDeletesOnlyThatJobsFiles) {
    LoginWindow::writePreferences(QStringLiteral("LABUSER"), QStringLiteral("INTERNAL"));
    LoginWindow window;
    startJob(QStringLiteral("essay.prn"), bigJob());
    UserDefaults::setValue(QStringLiteral("usernameSession"), QStringLiteral("ann@school.edu"));
    UserDefaults::setValue(QStringLiteral("passwordSession"), QStringLiteral("c2VjcmV0"));
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("7"));
    // User id 7 matches userIdSession, so the job belongs to the signed-in user.
    DatabaseController().updateUUIDUserId(QStringLiteral("7"), uuid);
    const QString jobUuid = uuid;
    const QString jobPath = spoolPath;

    // Another user's job and a file that is no job, in the spool folder.
    const QString folder = Folders::spoolFolder(GeneralModel::userName());
    const QString notAJob = folder + QStringLiteral("/readme.txt");
    ASSERT_TRUE(TestEnvironment::writeFile(notAJob, "keep"));
    const QString othersPath = env.root() + QStringLiteral("/elsewhere/other.prn");
    ASSERT_TRUE(TestEnvironment::writeFile(othersPath, "%!PS\n"));
    DatabaseController().addNewFileDetails(othersPath);
    const QString othersUuid = CurrentJob::shared().currentUuid.get();
    DatabaseController().updateUUIDUserId(QStringLiteral("8"), othersUuid);
    // Registering the other job replaced the current job, so the test's job is made current again
    // for the cancel to target it.
    CurrentJob::shared().currentUuid.set(jobUuid);
    CurrentJob::shared().currentFilePath.set(jobPath);

    QStringList asked;
    Alerts::setAnswerer([&](const Alert& alert) {
        asked << alert.messageText;
        return 0; // "Yes"
    });
    std::atomic<bool> signedOut{false};
    onPercent = [&](int percent) {
        // exchange lets only the first progress report at or above 20 percent start the sign-out.
        if (percent >= 20 && !signedOut.exchange(true)) {
            window.controller().doSignOut();
        }
    };
    CRUFile upload;
    ASSERT_TRUE(upload.compressFile(jobPath, 1));
    const QString compressed = CurrentJob::shared().compressedFilePath.get();
    std::atomic<bool> done{false};
    std::atomic<bool> uploadOk{true};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        uploadOk = upload.sftpUploadFile();
        done = true;
    }));
    worker->start();
    ASSERT_TRUE(RunLoop::spinUntil([&] { return done.load(); }, 120000));
    worker->wait();
    // The answerer captures the local `asked`, so it is cleared before the test ends.
    Alerts::setAnswerer({});

    EXPECT_TRUE(signedOut.load());
    EXPECT_FALSE(uploadOk.load());
    EXPECT_EQ(asked, QStringList{"Cancel print process"});
    // A last progress value below 100 shows that the upload stopped before it was complete.
    EXPECT_LT(progress.last().first, 100);
    EXPECT_FALSE(QFile::exists(uploaded(QStringLiteral("1001.prn.zip"))));
    EXPECT_EQ(notifications().filter("canceled"),
              QStringList{"Print canceled|Your print job \u201cField Trip\u201d is canceled"});
    EXPECT_FALSE(QFile::exists(jobPath));
    EXPECT_FALSE(QFile::exists(compressed));
    EXPECT_TRUE(DatabaseController().fetchFileDetails(jobUuid).empty());
    EXPECT_TRUE(QFile::exists(othersPath));
    EXPECT_TRUE(QFile::exists(notAJob));
    EXPECT_EQ(DatabaseController().fetchFileDetails(othersUuid).size(), 1u);
    EXPECT_FALSE(UserDefaults::contains(QStringLiteral("usernameSession")));
    EXPECT_EQ(SessionFlags::shared().showWindowAtNextPoll.load(), 1);
    EXPECT_TRUE(window.window().isVisible());
    EXPECT_EQ(CurrentJob::shared().cancelUpload.get(), "no");
}
