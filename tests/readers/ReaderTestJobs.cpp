/*
 * Builds the job streams the reader tests feed in, and the ReaderTest fixture that runs around
 * them. Each stream starts with the UEL sequence; postscriptJob wraps a document in a PJL header
 * and trailer, while pclJob only joins lines. SetUp resets client state and installs the database
 * controller as tracking recorder. spool writes a file and hands it to registerJob, whose fresh
 * UUID row() and trackingWords() then use to read back what the readers stored.
 */
#include "ReaderTestJobs.h"

#include "client/state/ClientState.h"
#include "platform/foundation/Folders.h"

#include <QDir>
#include <QUuid>

namespace readertest {

const QByteArray kUel = QByteArray("\x1b%-12345X");

QByteArray postscriptJob(const QByteArray& title, const QByteArray& document) {
    QByteArray job = kUel;
    job += "@PJL\n";
    // The title goes into the header three times, as job name, document name and accounting job
    // name; the MultiPage value is always 2.
    job += "@PJL JOB NAME=\"" + title + "\"\n";
    job += "@PJL ZEPAUXJOBINFO DATA=\"ComputerName=lab-pc-07\"\n";
    job += "@PJL ZEPAUXJOBINFO DATA=\"DocumentName=" + title + "\"\n";
    job += "@PJL ZEPAUXJOBINFO DATA=\"MultiPage=2\"\n";
    job += "@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=0 USERID=\"alice\" JOBNAME=\"" + title + "\"\n";
    job += "@PJL ENTER LANGUAGE=POSTSCRIPT\n";
    job += "%!PS-Adobe-3.0\n";
    job += "[{\nglobaldict /ZE@Orientation 0 put\n} stopped cleartomark\n";
    job += document;
    job += "\x04" + kUel + "@PJL EOJ\n" + kUel;
    return job;
}

QByteArray drawingLines(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // The y coordinate cycles from 700 down to 101, so the lines differ a little but none
        // holds a setting the reader takes.
        out += "72 " + QByteArray::number(700 - i % 600) + " moveto (lorem ipsum dolor) show\n";
    }
    return out;
}

QByteArray feature(const QByteArray& keyword, const QByteArray& choice) {
    return "%%BeginFeature: *" + keyword + " " + choice + "\nnull pop\n%%EndFeature\n";
}

QByteArray pclJob(const QList<QByteArray>& lines) {
    QByteArray job = kUel;
    // An empty list yields the UEL alone; otherwise CR LF goes between lines and none after the
    // last.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        job += lines[i];
        if (i + 1 < lines.size()) {
            job += "\r\n";
        }
    }
    return job;
}

QString fixture(const QString& name) {
    return TestEnvironment::sourceFolder() + QStringLiteral("/fixtures/jobs/") + name;
}

void ReaderTest::SetUp() {
    resetClientState();
    DatabaseController::installAsTrackingRecorder();
}

void ReaderTest::TearDown() {
    // Clears the recorder factory before resetting state, undoing SetUp in reverse order.
    TrackingRecorder::setFactory(nullptr);
    resetClientState();
}

QString ReaderTest::spool(const QString& name, const QByteArray& content) {
    const QString path = Folders::spoolFolder(QStringLiteral("alice")) + QLatin1Char('/') + name;
    // EXPECT rather than ASSERT: a failed write is reported, but the path is still registered.
    EXPECT_TRUE(TestEnvironment::writeFile(path, content));
    return registerJob(path);
}

QString ReaderTest::registerJob(const QString& path) {
    // A fresh UUID for each registration gives each spooled job its own row.
    uuid_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store_.insertFileDetailEntry(0, QStringLiteral("alice@example.org"), path, uuid_);
    // read() passes currentFilePath to the printer determination, so both values must be set
    // before it runs.
    CurrentJob::shared().currentUuid = uuid_;
    CurrentJob::shared().currentFilePath = path;
    return path;
}

FileDetail ReaderTest::row() {
    const auto rows = store_.fetchFileDetails(uuid_);
    // Exactly one row per job is expected; with none, an empty FileDetail is returned so the test
    // still reaches its own checks.
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? FileDetail{} : rows.front();
}

QStringList ReaderTest::trackingWords() {
    QStringList words;
    for (const FileTracking& step : store_.fetchFileTracking(uuid_)) {
        words << step.file_status;
    }
    return words;
}

} // namespace readertest
