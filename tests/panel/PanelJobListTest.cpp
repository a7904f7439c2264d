/*
 * Exercises the panel's job list end to end: which store and service jobs become rows and under
 * which group headers, how each row's view looks and acts, and how refreshes reuse views, skip
 * reads of an unchanged store and ride out a locked or unreadable store. Most tests sign in, add
 * jobs through the fixture and open a PanelController. They then call fetchRows or wait on the
 * model's row count, since the panel reads the store off the main thread. Row views are read back
 * as the table's index widgets, cast to DeskNSTableView. PanelRowIdentity and PanelStoreLock add
 * their own setup and teardown. The last test drives PanelJobListModel's plan, fits and apply
 * directly, with no panel.
 */
#include "PanelFixture.h"

#include "platform/appkit/Alerts.h"

#include "client/pipeline/PipelineExecutor.h"
#include "client/shell/panel/BackgroundView.h"
#include "client/shell/panel/DeskNSTableView.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/state/ClientState.h"
#include "client/state/JobRetryWatch.h"
#include "platform/appkit/NamedImage.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Adds only a counter of store calls; the environment, store and helpers all come from
// PanelFixture.
class PanelJobListTest : public PanelFixture {
protected:
    // How many store calls one read of the panel's list makes.
    static std::int64_t callsOfARead(PanelController& panel);
};

// Takes one key from every row as a string. A row without that key yields an empty string, which
// is how group header rows show up as "" in the uuid checks.
QStringList column(const QList<QVariantMap>& rows, const char* key) {
    QStringList out;
    for (const QVariantMap& row : rows) {
        out << row.value(QString::fromLatin1(key)).toString();
    }
    return out;
}

// Builds one entry in the shape the panel takes from the print service for a ready file; the
// status is always READY_FOR_PRINT.
QVariantMap serviceEntry(const QString& name, const QString& code, const QString& date, bool colour,
                         const QString& duplexType, int pages, QString uploadTime = QString()) {
    // With no upload time given, its minutes are the last two characters of date, so two entries
    // whose dates differ in their last two characters get different upload times.
    if (uploadTime.isNull()) {
        uploadTime = QStringLiteral("10 Mar 2026 11:%1").arg(date.right(2));
    }
    return {{QStringLiteral("filename"), name},
            {QStringLiteral("status"), QStringLiteral("READY_FOR_PRINT")},
            {QStringLiteral("releaseCode"), code},
            {QStringLiteral("numPages"), pages},
            {QStringLiteral("color"), colour},
            {QStringLiteral("duplexType"), duplexType},
            {QStringLiteral("uploadTime"), uploadTime},
            {QStringLiteral("Date"), date}};
}

TEST_F(PanelJobListTest, StoreAndServiceRowsFormTheirGroupsInOrder) {
    signIn();
    // Jobs are added oldest first. The expected rows below list both the uploading and the failed
    // group newest first: Slides before Essay, Lab report before Poster.
    const QString failedOld =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Poster.png"));
    // A COMPLETED job appears in no group, so it has no row below.
    addJob(QStringLiteral("u-1"), QStringLiteral("COMPLETED"), QStringLiteral("Done.pdf"));
    const QString uploading = addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
                                     QStringLiteral("Essay.doc"), QStringLiteral("37"));
    // The signed-in user id is u-1, so this job of u-2 is left out of every group.
    addJob(QStringLiteral("u-2"), QStringLiteral("PROCESSING"), QStringLiteral("Other user.doc"));
    // An empty percentage is shown as 10, as checked below.
    const QString fresh = addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
                                 QStringLiteral("Slides.pptx"), QString());
    const QString failedNew =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Lab report.pdf"));

    PanelController panel;
    // With the flag off, the service entries are kept as rows; the second half of the test turns
    // it on to see them dropped.
    SessionFlags::shared().clearReadyForPrint.setNo();
    panel.setReadyForPrintFiles(QVariantList{
        serviceEntry(QStringLiteral("b.pdf"), QStringLiteral("2222"),
                     QStringLiteral("2026-03-10 11:20"), true, QStringLiteral("DUPLEX_LONG"), 3),
        serviceEntry(QStringLiteral("a.xlsx"), QStringLiteral("1111"),
                     QStringLiteral("2026-03-10 11:05"), false, QStringLiteral("SIMPLEX"), 1),
    });
    fetchRows(panel);
    const QList<QVariantMap> rows = PanelController::panelJobRows();

    // Each group opens with a header row whose filename is "Type" and whose filestatus is the
    // group title; header rows carry no uuid.
    EXPECT_EQ(column(rows, "filename"),
              (QStringList{"Type", "Slides.pptx", "Essay.doc", "Type", "a.xlsx", "b.pdf", "Type",
                           "Lab report.pdf", "Poster.png"}));
    EXPECT_EQ(column(rows, "filestatus"),
              (QStringList{"Ready to Upload", "PROCESSING", "PROCESSING", "Ready to Print",
                           "READY_FOR_PRINT", "READY_FOR_PRINT", "Failed Documents", "FAILED",
                           "FAILED"}));
    // Service rows have no uuid either: the release code is what identifies them.
    EXPECT_EQ(column(rows, "uuid"),
              (QStringList{"", fresh, uploading, "", "", "", "", failedNew, failedOld}));
    // A job without a percentage shows 10.
    EXPECT_EQ(rows.at(1).value("file_status_percentage").toString(), "10");
    EXPECT_EQ(rows.at(2).value("file_status_percentage").toString(), "37");
    // SIMPLEX maps to noDuplex and a false colour to bw; DUPLEX_LONG maps to duplex and true to
    // color.
    EXPECT_EQ(rows.at(4).value("duplex").toString(), "noDuplex");
    EXPECT_EQ(rows.at(4).value("color").toString(), "bw");
    EXPECT_EQ(rows.at(5).value("duplex").toString(), "duplex");
    EXPECT_EQ(rows.at(5).value("color").toString(), "color");
    EXPECT_EQ(rows.at(5).value("releaseCode").toString(), "2222");
    // Five of the six stored jobs are fetched, though only four of them become rows.
    EXPECT_EQ(panel.fetchedRecordsArray().size(), 5u);

    // A list the service may not show, and the groups left without jobs.
    SessionFlags::shared().clearReadyForPrint.setYes();
    fetchRows(panel);
    // With the flag on, the Ready to Print group and its header are gone.
    EXPECT_EQ(column(PanelController::panelJobRows(), "filestatus").filter("Ready to Print").size(),
              0);
    // A user id with no jobs leaves every group empty, and empty groups get no header, so the list
    // has no rows at all.
    UserDefaults::setValue(QStringLiteral("userIdSession"), QStringLiteral("nobody"));
    fetchRows(panel);
    EXPECT_TRUE(PanelController::panelJobRows().isEmpty());
}

TEST_F(PanelJobListTest, NoJobRowsWithoutASignInDuringGuestPrintingOrInThePreview) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Poster.png"));
    PanelController panel;
    fetchRows(panel);
    // Two rows: the Failed Documents header and Poster.png.
    ASSERT_EQ(PanelController::panelJobRows().size(), 2);

    // Each flag is set back right after its check, so each case starts from a list with rows.
    SessionFlags::shared().guestSession.setYes();
    fetchRows(panel);
    EXPECT_TRUE(PanelController::panelJobRows().isEmpty());
    SessionFlags::shared().guestSession.setNo();

    SessionFlags::shared().panelPreviewActive.setYes();
    fetchRows(panel);
    EXPECT_TRUE(PanelController::panelJobRows().isEmpty());
    SessionFlags::shared().panelPreviewActive.setNo();

    // Removing only the user name and password counts as signed out, even though userIdSession
    // still names u-1.
    UserDefaults::remove(QStringLiteral("usernameSession"));
    UserDefaults::remove(QStringLiteral("passwordSession"));
    fetchRows(panel);
    EXPECT_TRUE(PanelController::panelJobRows().isEmpty());
}

TEST_F(PanelJobListTest, RowViewsShowEachStateOfAJob) {
    signIn();
    const QString uploading = addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
                                     QStringLiteral("Essay.doc"), QStringLiteral("37"));
    const QString failed =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Lab report.pdf"),
               QStringLiteral("1"), QStringLiteral("BlackAndWhite"), QStringLiteral("4"));
    PanelController panel;
    SessionFlags::shared().clearReadyForPrint.setNo();
    panel.setReadyForPrintFiles(QVariantList{
        serviceEntry(QStringLiteral("Chart.JPEG"), QStringLiteral("4821"),
                     QStringLiteral("2026-03-10 11:05"), true, QStringLiteral("DUPLEX_LONG"), 1),
        serviceEntry(QStringLiteral("notes.txt"), QStringLiteral("9000"),
                     QStringLiteral("2026-03-10 11:06"), false, QStringLiteral("NONE"), 3),
    });
    // Opening the panel starts its own read, so the test waits on the model's row count instead of
    // calling fetchRows.
    panel.setHasActivePanel(true);
    QTableView* table = panel.tableView();
    // Seven rows: the Ready to Upload header and Essay, the Ready to Print header and the two
    // service files, the Failed Documents header and Lab report.
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 7; }));

    const auto cell = [&](int row) {
        return qobject_cast<DeskNSTableView*>(table->indexWidget(panel.model()->index(row, 0)));
    };
    // Group rows: 17 high, their title in the group colour.
    auto* group = qobject_cast<QLabel*>(table->indexWidget(panel.model()->index(0, 0)));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->objectName(), "GroupCell");
    EXPECT_EQ(group->text(), "Ready to Upload");
    // Header rows are 17 px high and job rows 55 px.
    EXPECT_EQ(table->rowHeight(0), 17);
    EXPECT_EQ(table->rowHeight(1), 55);

    // Uploading: percentage, progress, cancel.
    DeskNSTableView* up = cell(1);
    ASSERT_NE(up, nullptr);
    // While uploading, releaseCode is a disabled label-like button showing the percentage.
    EXPECT_EQ(up->releaseCode->text(), "37 %");
    EXPECT_FALSE(up->releaseCode->isEnabled());
    EXPECT_EQ(up->releaseCode->toolTip(), "Upload Percentage");
    EXPECT_EQ(up->progressBar->value(), 37);
    EXPECT_FALSE(up->progressBar->isHidden());
    EXPECT_FALSE(up->cancelPrint->isHidden());
    // cancelPrint carries the job's uuid in its alternateTitle property; that is how the button
    // names the job it cancels.
    EXPECT_EQ(up->cancelPrint->property("alternateTitle").toString(), uploading);
    EXPECT_TRUE(up->theCopyPrintboard->isHidden());
    EXPECT_TRUE(up->totalPageRef->isHidden());
    EXPECT_EQ(NamedImage::nameOf(up->fileImage), "FileImageProgress");

    // Ready to print: attributes, picture by extension, release code on the copy button.
    DeskNSTableView* ready = cell(3);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->fileName->text(), "Chart.JPEG");
    // The upper-case .JPEG extension still maps to the JPG picture.
    EXPECT_EQ(NamedImage::nameOf(ready->fileImage), "FileTypeJPG");
    EXPECT_EQ(NamedImage::nameOf(ready->colorImageRef), "PrintFileColor.png");
    EXPECT_EQ(ready->colorLabelRef->text(), "Color");
    EXPECT_EQ(NamedImage::nameOf(ready->duplexImageRef), "PrintFileTwoSides.png");
    EXPECT_EQ(ready->duplexLabelRef->text(), "2 Sides");
    EXPECT_EQ(ready->totalPageRef->text(), "1 Page");
    // For a ready file the release code is not on releaseCode, which stays empty and explains
    // releasing at the station; the code sits on the copy button instead.
    EXPECT_EQ(ready->releaseCode->text(), "");
    EXPECT_EQ(ready->releaseCode->toolTip(),
              "Log in at the print station to release all of your jobs at once");
    EXPECT_EQ(ready->theCopyPrintboard->property("alternateTitle").toString(), "4821");
    EXPECT_EQ(ready->theCopyPrintboard->text(), "4821");
    EXPECT_TRUE(ready->progressBar->isHidden());
    EXPECT_TRUE(ready->cancelPrint->isHidden());
    DeskNSTableView* plain = cell(4);
    // .txt has no picture of its own, so the file gets FileImageNormal.
    EXPECT_EQ(NamedImage::nameOf(plain->fileImage), "FileImageNormal");
    EXPECT_EQ(NamedImage::nameOf(plain->colorImageRef), "PrintFileBW.png");
    EXPECT_EQ(plain->colorLabelRef->text(), "B&W");
    EXPECT_EQ(plain->duplexLabelRef->text(), "1 Side");
    // Page counts take the plural: 1 Page, 3 Pages.
    EXPECT_EQ(plain->totalPageRef->text(), "3 Pages");

    // Failed: a retry button carrying the job, and its tooltips.
    DeskNSTableView* fail = cell(6);
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->releaseCode->text(), "Retry");
    EXPECT_TRUE(fail->releaseCode->isEnabled());
    EXPECT_EQ(fail->releaseCode->toolTip(), "Retry Upload");
    EXPECT_EQ(fail->releaseCode->property("alternateTitle").toString(), failed);
    // identifier holds the spool path, which addJob builds as root/spool/<uuid>.ps.
    EXPECT_TRUE(fail->releaseCode->property("identifier").toString().endsWith(failed + ".ps"));
    EXPECT_EQ(NamedImage::nameOf(fail->fileImage), "FileImageFailed");
    EXPECT_EQ(fail->deleteDoc->property("alternateTitle").toString(), failed);
    // The tooltip of deleteDoc and the one of fileName carry the same name, page count and colour,
    // each in its own layout.
    EXPECT_EQ(fail->deleteDoc->toolTip(),
              "File Name: Lab report.pdf \n Pages: 4 \n Color: Black & White ");
    EXPECT_EQ(fail->fileName->toolTip(), "Lab report.pdf, 4 Pages, Black & White");
}

TEST_F(PanelJobListTest, RowButtonsHandTheirRowToThePanelActions) {
    signIn();
    const QString failed =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Lab report.pdf"));
    QStringList asked;
    // The answerer stands in for the dialog: each alert is recorded and answered with button index
    // 1, the "No", so the click does not block on a modal window.
    Alerts::setAnswerer([&](const Alert& alert) {
        asked << alert.messageText;
        return 1; // "No"
    });
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 2; }));
    auto* row =
        qobject_cast<DeskNSTableView*>(panel.tableView()->indexWidget(panel.model()->index(1, 0)));
    ASSERT_NE(row, nullptr);
    row->deleteDoc->click();
    // Cleared right after the click, so later alerts never reach this lambda, which holds a
    // reference to a local list.
    Alerts::setAnswerer({});
    ASSERT_EQ(asked.size(), 1);
    // The delete question ends with the same text as the delete button's tooltip.
    EXPECT_TRUE(asked.front().endsWith(row->deleteDoc->toolTip()));
    // "No" keeps the job.
    EXPECT_TRUE(store_->checkUUID(failed));
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets every event go on to the watched widget; paint events are only counted.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Serves events until what was asked to paint is painted.
void drain() {
    // Several rounds, since handling posted events can post more of them (a layout request leads
    // to an update, which leads to a paint); a single round could leave paints pending.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The difference in DatabaseController's process-wide call counter around one fetch. drain first
// lets the work the read started finish, so its calls are counted in this read.
std::int64_t PanelJobListTest::callsOfARead(PanelController& panel) {
    const std::int64_t before = DatabaseController::callsMade();
    fetchRows(panel);
    drain();
    return DatabaseController::callsMade() - before;
}

// The view of each row, by the row's file name or group title.
std::map<QString, QPointer<QWidget>> rowViews(PanelController& panel) {
    // Keyed by name, so rows that share a file name or title would fold into one entry; the tests
    // keep names distinct. QPointer turns null if a view is deleted, so comparing two maps shows
    // both replaced and destroyed views.
    std::map<QString, QPointer<QWidget>> views;
    for (int r = 0; r < panel.model()->rowCount(); ++r) {
        const QVariantMap row = panel.model()->rows().at(r);
        const QString name =
            row.value(QString::fromLatin1(PanelController::isGroupRow(row) ? "filestatus"
                                                                           : "filename"))
                .toString();
        // Group rows are keyed by their title in filestatus, job rows by filename.
        views[name] = panel.tableView()->indexWidget(panel.model()->index(r, 0));
    }
    return views;
}

// An open panel with an uploading job, a failed one and two ready files.
class PanelRowIdentity : public PanelJobListTest {
protected:
    void SetUp() override {
        PanelJobListTest::SetUp();
        signIn();
        uploading_ = addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
                            QStringLiteral("Essay.doc"), QStringLiteral("37"));
        failed_ = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"),
                         QStringLiteral("Lab report.pdf"));
        panel_ = std::make_unique<PanelController>();
        SessionFlags::shared().clearReadyForPrint.setNo();
        panel_->setReadyForPrintFiles(QVariantList{
            serviceEntry(QStringLiteral("Chart.JPEG"), QStringLiteral("4821"),
                         QStringLiteral("2026-03-10 11:05"), true, QStringLiteral("DUPLEX_LONG"),
                         1),
            serviceEntry(QStringLiteral("notes.txt"), QStringLiteral("9000"),
                         QStringLiteral("2026-03-10 11:06"), false, QStringLiteral("NONE"), 3),
        });
        panel_->setHasActivePanel(true);
        // Seven rows, the same layout as in RowViewsShowEachStateOfAJob.
        ASSERT_TRUE(waitFor([&] { return panel_->model()->rowCount() == 7; }));
        // The service refresh the opening started ends (nothing answers here) and hides its
        // bar: that paint is the opening's, not a refresh's.
        auto* serviceBar = panel_->window()->findChild<QWidget*>(QStringLiteral("processBar"));
        ASSERT_NE(serviceBar, nullptr);
        ASSERT_TRUE(waitFor([&] { return serviceBar->isHidden(); }, 20000));
        // Reads and paints from the opening all finish before the paint counter is attached, so
        // they are not counted as a refresh's.
        ASSERT_TRUE(settle());
        drain();
        // Both the background view and the table's viewport are watched, since a refresh could
        // repaint either.
        panel_->backgroundView()->installEventFilter(&paints_);
        panel_->tableView()->viewport()->installEventFilter(&paints_);
    }
    void TearDown() override {
        // The panel is destroyed before the base TearDown resets the client state and environment
        // it reads.
        panel_.reset();
        PanelJobListTest::TearDown();
    }

    std::unique_ptr<PanelController> panel_;
    PaintCounter paints_;
    QString uploading_;
    QString failed_;
};

TEST_F(PanelRowIdentity, ARefreshThatBringsTheSameRowsKeepsEveryViewAndPaintsNothing) {
    const auto before = rowViews(*panel_);
    ASSERT_EQ(before.size(), 7u);
    for (const auto& [name, view] : before) {
        ASSERT_NE(view, nullptr) << name.toStdString();
    }
    int told = 0;
    const auto tell = [&told] { ++told; };
    QAbstractItemModel* model = panel_->model();
    // Every structural and data signal of the model adds one to told; a refresh that brings the
    // same rows must emit none.
    QObject::connect(model, &QAbstractItemModel::modelReset, tell);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, tell);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, tell);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, tell);
    QObject::connect(model, &QAbstractItemModel::dataChanged, tell);
    // Reset after the map was taken, so only the refreshes below are counted.
    paints_.paints = 0;

    // Three rounds through both refresh paths, fetchRows and updateTable, each settled and drained
    // before the next.
    for (int refresh = 0; refresh < 3; ++refresh) {
        fetchRows(*panel_);
        panel_->updateTable();
        ASSERT_TRUE(settle());
        drain();
    }
    // Equal maps mean every row still has the very same widget, and none was deleted.
    EXPECT_EQ(rowViews(*panel_), before);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(paints_.paints, 0);
}

// The open panel refreshes every 2 s: a refresh that finds what the last one found writes
// nothing to the log, like the idle spool poll; one that finds a change is logged.
TEST_F(PanelRowIdentity, RefreshesThatChangeNothingLeaveTheLogAlone) {
    const auto refresh = [this] {
        panel_->updateTable();
        ASSERT_TRUE(settle());
        drain();
    };
    // One refresh before logging starts, so the capture sees only refreshes that find what the
    // last one found.
    refresh();
    {
        LogCapture log;
        // 30 refreshes stand for a minute of the 2 s interval.
        for (int tick = 0; tick < 30; ++tick) {
            refresh();
        }
        EXPECT_EQ(log.text(), QString());
    }
    // A new percentage on a single row should produce the start line and a count of 1 of 7 rows
    // changed.
    store_->updateFilePercentage(QStringLiteral("PROCESSING"), uploading_, QStringLiteral("64"));
    LogCapture changed;
    refresh();
    EXPECT_TRUE(changed.text().contains(QStringLiteral("PanelController:: takeStoreRows: starts")))
        << changed.text().toStdString();
    EXPECT_TRUE(changed.text().contains(QStringLiteral("1 of 7 rows changed")))
        << changed.text().toStdString();
}

TEST_F(PanelRowIdentity, OnlyTheRowsThatChangedGetNewViews) {
    const auto before = rowViews(*panel_);
    store_->updateFilePercentage(QStringLiteral("PROCESSING"), uploading_, QStringLiteral("64"));
    fetchRows(*panel_);
    drain();
    auto after = rowViews(*panel_);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, view] : before) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(after[name], nullptr);
        // Only Essay.doc, whose percentage changed, gets a new view; every other name keeps its
        // widget pointer.
        EXPECT_EQ(after[name] == view, name != QLatin1String("Essay.doc"));
    }
    auto* essay = qobject_cast<DeskNSTableView*>(after[QStringLiteral("Essay.doc")].data());
    ASSERT_NE(essay, nullptr);
    EXPECT_EQ(essay->releaseCode->text(), "64 %");
    EXPECT_EQ(essay->progressBar->value(), 64);
    // The new view paints, so the counter moves above zero.
    EXPECT_GT(paints_.paints, 0);

    // A new failed job joins its group; the failed job that goes takes only its own row.
    const QString later =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Poster.png"));
    ASSERT_TRUE(store_->deleteDocsId(failed_));
    fetchRows(*panel_);
    drain();
    const auto last = rowViews(*panel_);
    // Lab report.pdf is gone and Poster.png now stands alone under Failed Documents, as row 6.
    EXPECT_EQ(column(panel_->model()->rows(), "filename"),
              (QStringList{"Type", "Essay.doc", "Type", "Chart.JPEG", "notes.txt", "Type",
                           "Poster.png"}));
    EXPECT_EQ(last.count(QStringLiteral("Lab report.pdf")), 0u);
    // The group headers keep their views too; the removal and the insertion touch only their own
    // rows.
    for (const char* kept : {"Essay.doc", "Chart.JPEG", "notes.txt", "Ready to Upload",
                             "Ready to Print", "Failed Documents"}) {
        SCOPED_TRACE(kept);
        EXPECT_EQ(last.at(QString::fromLatin1(kept)), after.at(QString::fromLatin1(kept)));
    }
    auto* poster = qobject_cast<DeskNSTableView*>(last.at(QStringLiteral("Poster.png")).data());
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->releaseCode->property("alternateTitle").toString(), later);
    // Row heights follow the rows after the change: the header now at index 5 is 17 px and the job
    // at index 6 is 55 px.
    EXPECT_EQ(panel_->tableView()->rowHeight(5), 17);
    EXPECT_EQ(panel_->tableView()->rowHeight(6), 55);
}

// A job uploaded whole waits for the print service's registration: it is not shown as ready
// to upload any more.
TEST_F(PanelJobListTest, AJobUploadedWholeIsNoLongerReadyToUpload) {
    signIn();
    const QString sending = addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
                                   QStringLiteral("Essay.doc"), QStringLiteral("37"));
    const QString uploaded = addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"),
                                    QStringLiteral("Slides.pptx"), QStringLiteral("100"));
    PanelController panel;
    panel.setHasActivePanel(true);
    fetchRows(panel);
    drain();
    const QList<QVariantMap> rows = PanelController::panelJobRows();
    // A job at 100 % leaves the sending group for a Finishing Upload group of its own, which
    // follows the group of jobs still sending.
    EXPECT_EQ(column(rows, "filestatus"),
              (QStringList{"Ready to Upload", "PROCESSING", "Finishing Upload", "PROCESSING"}));
    EXPECT_EQ(column(rows, "uuid"), (QStringList{"", sending, "", uploaded}));
    auto* row =
        qobject_cast<DeskNSTableView*>(panel.tableView()->indexWidget(panel.model()->index(3, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->releaseCode->text(), "100 %");
    EXPECT_EQ(row->releaseCode->toolTip(), "Uploaded; the print service is registering it");

    // Once registered, it leaves the list of jobs on their way.
    store_->updateFilePercentage(QStringLiteral("COMPLETED"), uploaded, QStringLiteral("100"));
    fetchRows(panel);
    EXPECT_EQ(column(PanelController::panelJobRows(), "filestatus"),
              (QStringList{"Ready to Upload", "PROCESSING"}));
}

// Every control of the panel is reached by Tab, the row buttons too (Retry, delete, cancel),
// and a push button with the focus looks different from one without it.
TEST_F(PanelJobListTest, TabReachesEveryRowButtonAndTheFocusedButtonIsMarked) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Essay.doc"),
           QStringLiteral("37"));
    // A FAILED job at 60 % becomes row 3, under the Failed Documents header, after the sending
    // group's header and Essay.
    addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Slides.pptx"),
           QStringLiteral("60"));
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 4; }));
    drain();
    const auto rowView = [&](int r) {
        return qobject_cast<DeskNSTableView*>(
            panel.tableView()->indexWidget(panel.model()->index(r, 0)));
    };
    DeskNSTableView* sendingRow = rowView(1);
    DeskNSTableView* failedRow = rowView(3);
    ASSERT_NE(sendingRow, nullptr);
    ASSERT_NE(failedRow, nullptr);
    // Tab order reaches only visible widgets, so the test waits until the row is shown.
    ASSERT_TRUE(waitFor([&] { return failedRow->isVisible(); }));
    const QList<QPushButton*> wanted = {sendingRow->cancelPrint, sendingRow->deleteDoc,
                                        failedRow->releaseCode, failedRow->deleteDoc};

    QWidget* window = panel.window();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    QList<QWidget*> reached;
    // A fixed bound keeps the loop finite even if focus cycles; each newly focused widget is
    // recorded once.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The key goes to the widget with focus, or to the window when nothing has focus yet, as a
        // real key press would.
        QApplication::sendEvent(focused != nullptr ? focused : window, &tab);
        if (QWidget* now = QApplication::focusWidget(); now != nullptr && !reached.contains(now)) {
            reached << now;
        }
    }
    for (QPushButton* button : wanted) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        EXPECT_TRUE(reached.contains(button));
    }
    EXPECT_EQ(failedRow->releaseCode->accessibleName(), "Retry Slides.pptx");
    EXPECT_EQ(sendingRow->cancelPrint->accessibleName(), "Cancel the print of Essay.doc");

    // Each visible push button reached is grabbed with and without focus, and the two images must
    // differ.
    for (QWidget* widget : reached) {
        auto* button = qobject_cast<QPushButton*>(widget);
        if (button == nullptr || !button->isVisible()) {
            continue;
        }
        SCOPED_TRACE(button->objectName().toStdString());
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return button->hasFocus(); }));
        const QImage marked = button->grab().toImage();
        button->clearFocus();
        ASSERT_TRUE(waitFor([&] { return !button->hasFocus(); }));
        EXPECT_NE(button->grab().toImage(), marked);
    }
}

// Jobs queued on the pipeline behind a slow one are the user's jobs on their way before their
// turn gives them their user and their name: they are listed, by when they were printed, as
// waiting, not as nameless rows at "1 %".
TEST_F(PanelJobListTest, JobsQueuedBehindASlowJobShowAsWaiting) {
    signIn();
    const QString unread =
        addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QString(), QStringLiteral("1"));
    const QString queued = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Inserted directly, with no name and no user id, so only the pipeline's queue links it to the
    // user.
    store_->insertFileDetailEntry(0, QString(), env_->root() + QStringLiteral("/spool/q.ps"),
                                  queued);
    store_->updateStatusIn(queued, QStringLiteral("Y"));
    std::atomic<bool> release{false};
    PipelineExecutor& executor = PipelineExecutor::shared();
    // The slow job spins until release is set, holding the pipeline so queued waits behind it.
    executor.submit(QStringLiteral("slow job"), QStringLiteral("test"), [&] {
        while (!release.load()) {
            QThread::msleep(2);
        }
    });
    executor.submitJob(queued, env_->root() + QStringLiteral("/spool/q.ps"), QStringLiteral("test"),
                       [] {});
    // Checked before the panel opens, so the rows below are read while the job is still waiting.
    ASSERT_TRUE(executor.isQueuedOrRunning(queued));

    PanelController panel;
    panel.setHasActivePanel(true);
    fetchRows(panel);
    drain();
    const QList<QVariantMap> rows = PanelController::panelJobRows();
    // The rows were copied before the release, so they show the list as it stood while queued was
    // waiting.
    release = true;
    // The pipeline must be idle before the test returns, since the slow job reads release, a local
    // of this frame.
    ASSERT_TRUE(executor.waitUntilIdle(20000));
    // The queued job comes first, before the unread one; both rows get a placeholder name and the
    // Waiting label.
    EXPECT_EQ(column(rows, "uuid"), (QStringList{"", queued, unread}));
    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(rows.at(r).value("filename").toString().startsWith("Document printed at "));
        auto* row = qobject_cast<DeskNSTableView*>(
            panel.tableView()->indexWidget(panel.model()->index(r, 0)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->releaseCode->text(), "Waiting");
    }
}

// The cancel question names the document it cancels.
TEST_F(PanelJobListTest, TheCancelQuestionNamesTheDocument) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Essay.doc"),
           QStringLiteral("37"));
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 2; }));
    drain();
    auto* row =
        qobject_cast<DeskNSTableView*>(panel.tableView()->indexWidget(panel.model()->index(1, 0)));
    ASSERT_NE(row, nullptr);
    QList<Alert> asked;
    Alerts::setAnswerer([&](const Alert& alert) {
        asked << alert;
        return 1; // "No"
    });
    row->cancelPrint->click();
    Alerts::setAnswerer({});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().messageText, "Are you sure you want to cancel this print?");
    // The document's name is set in curly quotes inside the informative text.
    EXPECT_EQ(asked.first().informativeText, "\u201cEssay.doc\u201d will not be printed.");
}

// A failed job the client sends again on its own is still on its way: it stands with the jobs
// being sent, says it is retrying and offers no Retry; only a job the client gave up on is
// listed under "Failed Documents".
TEST_F(PanelJobListTest, AJobTheClientRetriesOnItsOwnIsNotListedAsFailed) {
    signIn();
    const QString retrying = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"),
                                    QStringLiteral("Essay.doc"), QStringLiteral("100"));
    const QString failed = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"),
                                  QStringLiteral("Slides.pptx"), QStringLiteral("60"));
    // Only this job is marked as retried by the client; the other stays a plain failure.
    JobRetryWatch::markRetrying(retrying);
    // The failed job says why it failed.
    store_->insertFileTrackingEntry(0, QStringLiteral("FAILED"),
                                    QStringLiteral("SFTP_UPLOAD_FILE_FAILED"), failed,
                                    QStringLiteral("60"));
    PanelController panel;
    panel.setHasActivePanel(true);
    fetchRows(panel);
    drain();
    const QList<QVariantMap> rows = PanelController::panelJobRows();
    // The retried job stands under Finishing Upload, with no Retry; only the job given up on is
    // under Failed Documents.
    EXPECT_EQ(column(rows, "filestatus"),
              (QStringList{"Finishing Upload", "FAILED", "Failed Documents", "FAILED"}));
    EXPECT_EQ(column(rows, "uuid"), (QStringList{"", retrying, "", failed}));
    auto* row =
        qobject_cast<DeskNSTableView*>(panel.tableView()->indexWidget(panel.model()->index(1, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->releaseCode->text(), "Retrying");
    EXPECT_FALSE(row->releaseCode->isEnabled());
    auto* given =
        qobject_cast<DeskNSTableView*>(panel.tableView()->indexWidget(panel.model()->index(3, 0)));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->releaseCode->text(), "Retry");
    EXPECT_TRUE(given->releaseCode->isEnabled());
    // The SFTP_UPLOAD_FILE_FAILED tracking entry is shown as this reason line, which is otherwise
    // hidden.
    EXPECT_EQ(given->updateTime->text(), "Upload did not finish");
    EXPECT_FALSE(given->updateTime->isHidden());
    // JobRetryWatch keeps its marks across tests, so it is cleared here.
    JobRetryWatch::reset();
}

TEST_F(PanelJobListTest, ALongListMakesViewsForTheRowsInViewAndTheRestAsTheyScrollIn) {
    signIn();
    QVariantList files;
    // 1500 service entries with alternating colour. The date's last part is the index padded to
    // five digits, so no two dates are alike.
    for (int i = 0; i < 1500; ++i) {
        files << serviceEntry(QStringLiteral("Worksheet %1.pdf").arg(i), QString::number(10000 + i),
                              QStringLiteral("2026-03-10 %1").arg(i, 5, 10, QLatin1Char('0')),
                              i % 2 == 0, QStringLiteral("SIMPLEX"), 1);
    }
    PanelController panel;
    SessionFlags::shared().clearReadyForPrint.setNo();
    panel.setReadyForPrintFiles(files);
    panel.setHasActivePanel(true);
    // 1501 rows: one Ready to Print header and the 1500 files.
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 1501; }));
    drain();
    QTableView* table = panel.tableView();
    const auto made = [&] { return table->viewport()->findChildren<DeskNSTableView*>().size(); };
    // Only rows near the viewport get widgets, so the count sits between 3 and 60, far below the
    // 1501 rows.
    EXPECT_GT(made(), 3);
    EXPECT_LT(made(), 60);
    const auto viewOf = [&](int row) {
        return qobject_cast<DeskNSTableView*>(table->indexWidget(panel.model()->index(row, 0)));
    };
    ASSERT_NE(viewOf(1), nullptr);
    // The last row has no view until it is scrolled into sight.
    EXPECT_EQ(viewOf(1500), nullptr);

    table->scrollToBottom();
    drain();
    DeskNSTableView* last = viewOf(1500);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->fileName->text(), panel.model()->rows().at(1500).value("filename").toString());
    // The count stays bounded after scrolling to the bottom, still far below the number of rows.
    EXPECT_LT(made(), 120);
}

} // namespace

// The store as another process holds it: an open connection of its own.
class PanelStoreLock : public PanelJobListTest {
protected:
    // File names of the job rows only, group headers left out.
    QStringList shownNames(PanelController& panel) const {
        QStringList names;
        for (const QVariantMap& row : panel.model()->rows()) {
            if (!PanelController::isGroupRow(row)) {
                names << row.value(QStringLiteral("filename")).toString();
            }
        }
        return names;
    }
    void TearDown() override {
        // The tests here shorten the refresh to 50 ms. It is set back and the store reads are
        // settled, so no read is still running when the base teardown resets the state.
        PanelController::setRefreshIntervalForTesting(2000);
        EXPECT_TRUE(settle());
        PanelJobListTest::TearDown();
    }
};

TEST_F(PanelStoreLock, TheWindowKeepsTurningAndKeepsItsListWhileAnotherProcessHoldsTheStore) {
    signIn();
    const QString uuid =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Before.pdf"));
    PanelController::setRefreshIntervalForTesting(50);
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return shownNames(panel) == QStringList{"Before.pdf"}; }));
    ASSERT_TRUE(settle());

    // A second SQLite connection with a 10 s busy timeout, standing for another process that holds
    // the store file.
    SQLite::Database other(QFile::encodeName(store_->storeFile()).toStdString(),
                           SQLite::OPEN_READWRITE, 10000);
    // BEGIN EXCLUSIVE takes the write lock at once, so the panel's reads wait until COMMIT.
    other.exec("BEGIN EXCLUSIVE");
    LogCapture log;
    // The rename is made inside the held transaction, so the panel must keep showing Before.pdf
    // until the commit.
    SQLite::Statement rename(other, "UPDATE FileDetail SET file_name = 'After.pdf' WHERE uuid = ?");
    rename.bind(1, uuid.toStdString());
    rename.exec();

    // The refresh goes on while the lock is held; the main thread's timers keep firing.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 5 ms timer on the main thread; its ticks show that the event loop kept turning while a
    // read waited on the lock.
    ticker.start(5);
    // 40 ticks of 5 ms means at least 200 ms of main-thread progress, and isReadingStore shows a
    // read is still waiting on the store.
    ASSERT_TRUE(waitFor([&] { return ticks >= 40 && panel.isReadingStore(); }, 12000));
    const int ticksWhileLocked = ticks;
    EXPECT_GE(ticksWhileLocked, 40);
    EXPECT_EQ(shownNames(panel), QStringList{"Before.pdf"});
    // One read waits for the store; the refreshes meanwhile start none of their own.
    EXPECT_LE(log.text().count(QStringLiteral("getAllTrackingDetailsId: starts")), 1)
        << log.text().toStdString();

    other.exec("COMMIT");
    // After COMMIT the waiting read finishes and shows the renamed job; the timer is still
    // ticking.
    EXPECT_TRUE(waitFor([&] { return shownNames(panel) == QStringList{"After.pdf"}; }, 20000));
    EXPECT_GT(ticks, ticksWhileLocked);
}

TEST_F(PanelStoreLock, AStoreThatCannotBeReadLeavesTheLastListAndIsLoggedOnce) {
    signIn();
    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Essay.doc"));
    PanelController::setRefreshIntervalForTesting(50);
    PanelController panel;
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return shownNames(panel) == QStringList{"Essay.doc"}; }));
    ASSERT_TRUE(settle());

    LogCapture log;
    int reads = 0;
    // Counts every finished store read, failed ones included, so the test can wait for several
    // refreshes.
    QObject::connect(&panel, &PanelController::storeRowsRead, [&reads] { ++reads; });
    const QString storeFile = store_->storeFile();
    // The store file's bytes are kept so they can be written back later.
    const QByteArray saved = TestEnvironment::readFile(storeFile);
    // 4096 'x' bytes overwrite the store file, so it no longer reads as a database.
    ASSERT_TRUE(TestEnvironment::writeFile(storeFile, QByteArray(4096, 'x')));
    const QString failed = QStringLiteral("the job store could not be read");
    ASSERT_TRUE(log.waitFor(failed));
    // Refreshes keep failing: the list stays, and the failure is told once.
    const int readsAtFailure = reads;
    // Four more reads after the first failure; each fails, yet the list stays and the log line
    // appears once.
    ASSERT_TRUE(waitFor([&] { return reads >= readsAtFailure + 4; }));
    EXPECT_EQ(shownNames(panel), QStringList{"Essay.doc"});
    EXPECT_EQ(log.text().count(failed), 1);

    ASSERT_TRUE(TestEnvironment::writeFile(storeFile, saved));
    EXPECT_TRUE(log.waitFor(QStringLiteral("the job store answers again")));
    // Once the saved bytes are back, recovery is logged and the same list still shows.
    EXPECT_EQ(shownNames(panel), QStringList{"Essay.doc"});
}

namespace {

// The release code is what the user carries to the printer: it shows whole beside its copy
// picture, and the keyboard reaches its copy button.
TEST_F(PanelJobListTest, TheReleaseCodeShowsWholeAndTabReachesItsCopyButton) {
    signIn();
    PanelController panel;
    SessionFlags::shared().clearReadyForPrint.setNo();
    panel.setReadyForPrintFiles(QVariantList{
        serviceEntry(QStringLiteral("Biology field notes.pdf"), QStringLiteral("RC104477WQ"),
                     QStringLiteral("2026-03-10 11:05"), true, QStringLiteral("DUPLEX_LONG"), 12,
                     QStringLiteral("2026-12-14 09:12"))});
    panel.setHasActivePanel(true);
    ASSERT_TRUE(waitFor([&] { return panel.model()->rowCount() == 2; }));
    auto* row =
        qobject_cast<DeskNSTableView*>(panel.tableView()->indexWidget(panel.model()->index(1, 0)));
    ASSERT_NE(row, nullptr);
    QPushButton* copy = row->theCopyPrintboard;
    ASSERT_EQ(copy->text(), "RC104477WQ");
    ASSERT_TRUE(waitFor([&] { return row->isVisible() && copy->isVisible(); }));
    // The copy button is wide enough for the code's text, its icon and 8 px more, so the code is
    // never cut.
    EXPECT_GE(copy->width(),
              copy->fontMetrics().horizontalAdvance(copy->text()) + copy->iconSize().width() + 8);
    EXPECT_TRUE(row->rect().contains(copy->geometry()));
    // Beside the long code the upload time and the page count still read whole.
    for (const QLabel* label : {row->updateTime, row->totalPageRef}) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_TRUE(row->rect().contains(label->geometry()));
        // The labels read whole, stay inside the row and do not overlap the copy button.
        EXPECT_FALSE(label->geometry().intersects(copy->geometry()));
    }

    QWidget* window = panel.window();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    // Tab is pressed until the copy button has focus, at most 30 times.
    for (int i = 0; i < 30 && QApplication::focusWidget() != copy; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focused != nullptr ? focused : window, &tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), copy);
    QGuiApplication::clipboard()->clear();
    // A space press and release on a focused push button clicks it, and that click copies the code
    // to the clipboard.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(copy, &press);
    QApplication::sendEvent(copy, &release);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "RC104477WQ");
}

} // namespace

// The open panel reads its list every 2 s: the rows and why each failed job failed come from one
// read, whatever the number of failed jobs the store keeps, each with its own reason.
TEST_F(PanelJobListTest, TheListIsReadAtTheSameCostWhateverTheNumberOfFailedJobs) {
    signIn();
    // Only the reads asked for here.
    PanelController::setRefreshIntervalForTesting(24 * 3600 * 1000);
    PanelController panel;
    panel.setHasActivePanel(true);
    // Each failed job gets a tracking entry, and the reasons alternate by index: even indices
    // WS_ACCESS_FAILED, odd ones PS_FILE_TOO_OLD.
    const auto addFailed = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const QString uuid = addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"),
                                        QStringLiteral("Old %1.doc").arg(i));
            store_->insertFileTrackingEntry(0, QStringLiteral("FAILED"),
                                            i % 2 == 0 ? QStringLiteral("WS_ACCESS_FAILED")
                                                       : QStringLiteral("PS_FILE_TOO_OLD"),
                                            uuid, QStringLiteral("40"));
        }
    };
    addFailed(2);
    const std::int64_t few = callsOfARead(panel);
    addFailed(40);
    const std::int64_t many = callsOfARead(panel);
    // 2 failed jobs and then 42 cost the same number of store calls, no more than two, so the
    // reasons must arrive with the rows in one read.
    EXPECT_EQ(many, few);
    EXPECT_LE(many, 2);
    const QList<QVariantMap> rows = PanelController::panelJobRows();
    // 43 rows: the Failed Documents header and the 42 failed jobs.
    ASSERT_EQ(rows.size(), 43);
    QStringList reasons;
    for (const QVariantMap& row : rows.mid(1)) {
        reasons << row.value(QStringLiteral("failureReason")).toString();
    }
    // 21 of each: 1 of the first 2 jobs and 20 of the next 40 have an even index, which shows as
    // Service not reached; the odd ones show as Printed over 3 min ago.
    EXPECT_EQ(reasons.count(QStringLiteral("Service not reached")), 21);
    EXPECT_EQ(reasons.count(QStringLiteral("Printed over 3 min ago")), 21);
}

// A refresh over a store nobody wrote since the last read reads nothing; a write, or a job the
// client starts retrying, shows at the next refresh all the same.
TEST_F(PanelJobListTest, AnUnchangedStoreIsNotReadAgainYetEveryChangeShows) {
    signIn();
    PanelController::setRefreshIntervalForTesting(24 * 3600 * 1000);
    const QString failed =
        addJob(QStringLiteral("u-1"), QStringLiteral("FAILED"), QStringLiteral("Essay.doc"));
    // The store's last write long before the reads, as an idle client's is.
    const auto writtenLongAgo = [&] {
        const QByteArray file = QFile::encodeName(store_->storeFile());
        // Sets both the access time and the modification time 60 s in the past.
        const timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
    };
    writtenLongAgo();
    PanelController panel;
    panel.setHasActivePanel(true);
    const auto statuses = [] {
        QStringList shown;
        for (const QVariantMap& row : PanelController::panelJobRows()) {
            shown << row.value(QStringLiteral("filestatus")).toString() +
                         (row.value(QStringLiteral("retrying")).toBool() ? QStringLiteral("+")
                                                                         : QString());
        }
        return shown;
    };
    // The panel read the list as it opened.
    EXPECT_TRUE(settle());
    drain();
    // No calls: the panel read the list as it opened, and the store file has not changed since.
    EXPECT_EQ(callsOfARead(panel), 0);
    EXPECT_EQ(statuses(), (QStringList{"Failed Documents", "FAILED"}));

    // Marking a job as retried changes the list with no store read: the job moves to Ready to
    // Upload with retrying set, shown by the "+" suffix.
    JobRetryWatch::markRetrying(failed);
    EXPECT_EQ(callsOfARead(panel), 0);
    EXPECT_EQ(statuses(), (QStringList{"Ready to Upload", "FAILED+"}));

    addJob(QStringLiteral("u-1"), QStringLiteral("PROCESSING"), QStringLiteral("Slides.pptx"));
    // addJob writes to the store, so the next refresh makes exactly one call, and the new job
    // shows.
    EXPECT_EQ(callsOfARead(panel), 1);
    EXPECT_EQ(statuses(), (QStringList{"Ready to Upload", "PROCESSING", "FAILED+"}));
    JobRetryWatch::reset();
}

// A refresh's rows are compared with those the table shows away from the main thread: the main
// thread takes only the steps, so over thousands of unchanged rows it is told of the one that
// changed; a plan made before the table's rows changed is refused, never taken over them.
TEST(PanelJobListPlan, APlanMadeOnAnotherThreadTellsOnlyWhatChangedAndIsRefusedOnceTheRowsMoved) {
    const auto job = [](int i, const QString& percentage) {
        return QVariantMap{{QStringLiteral("filename"), QStringLiteral("Old %1.ps").arg(i)},
                           {QStringLiteral("filestatus"), QStringLiteral("FAILED")},
                           {QStringLiteral("uuid"), QStringLiteral("U-%1").arg(i)},
                           {QStringLiteral("file_status_percentage"), percentage}};
    };
    QList<QVariantMap> shown;
    // 10000 rows, so that applying a plan only touches the rows its steps name.
    for (int i = 0; i < 10000; ++i) {
        shown << job(i, QStringLiteral("0"));
    }
    PanelJobListModel model;
    ASSERT_EQ(model.setRows(shown).size(), 10000);
    int told = 0;
    int moved = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&told] { ++told; });
    const auto count = [&moved] { ++moved; };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, count);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count);
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, count);

    // Each case pairs a change to the current rows with the step kinds expected from plan and the
    // rows apply is expected to remake.
    const struct {
        const char* what;
        std::function<QList<QVariantMap>(QList<QVariantMap>)> change;
        QList<PanelJobListModel::Plan::Kind> steps;
        QList<int> remade;
    } cases[] = {
        {"nothing", [](QList<QVariantMap> rows) { return rows; }, {}, {}},
        {"one row's percentage",
         [&](QList<QVariantMap> rows) {
             // One row's percentage changes: a single Change step, and row 4321 is the only one
             // remade.
             rows[4321] = job(4321, QStringLiteral("64"));
             return rows;
         },
         {PanelJobListModel::Plan::Kind::Change},
         {4321}},
        {"a new job on top and the last one gone",
         [&](QList<QVariantMap> rows) {
             // Dropping the last row and putting a new one on top gives a Remove step and then an
             // Insert step; only the new row 0 is remade.
             rows.removeLast();
             rows.prepend(job(-1, QStringLiteral("10")));
             return rows;
         },
         {PanelJobListModel::Plan::Kind::Remove, PanelJobListModel::Plan::Kind::Insert},
         {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the rows the previous case left in the model.
        const QList<QVariantMap> base = model.rows();
        const QStringList ids = model.ids();
        const QList<QVariantMap> wanted = c.change(base);
        PanelJobListModel::Plan plan;
        // The plan is made on another thread from copies of the rows and ids; the model itself is
        // read only on this thread.
        std::thread([&] { plan = PanelJobListModel::plan(base, ids, wanted); }).join();
        QList<PanelJobListModel::Plan::Kind> kinds;
        for (const PanelJobListModel::Plan::Step& step : plan.steps) {
            kinds << step.kind;
        }
        EXPECT_EQ(kinds, c.steps);
        // The model has not changed since base was taken, so the plan fits it.
        ASSERT_TRUE(model.fits(plan));
        told = 0;
        moved = 0;
        EXPECT_EQ(model.apply(plan), c.remade);
        EXPECT_EQ(model.rows(), wanted);
        // A Change step emits one dataChanged; every other step emits one structural signal,
        // counted in moved.
        EXPECT_EQ(told, c.steps.contains(PanelJobListModel::Plan::Kind::Change) ? 1 : 0);
        EXPECT_EQ(moved, static_cast<int>(c.steps.size()) - told);
    }

    // Made from rows the table has since left: refused.
    const PanelJobListModel::Plan stale =
        PanelJobListModel::plan(model.rows(), model.ids(), {job(1, QStringLiteral("1"))});
    model.setRows(QList<QVariantMap>{job(2, QStringLiteral("2"))});
    EXPECT_FALSE(model.fits(stale));
}
