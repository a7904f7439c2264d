// The panel's job list: the rows from the store and the service, and their views.

#include "client/pipeline/PipelineExecutor.h"
#include "client/service/PanelAnswers.h"
#include "client/shell/panel/DeskNSTableView.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/shell/panel/WindowStoreReads.h"
#include "client/state/ClientState.h"
#include "client/state/JobRetryWatch.h"
#include "client/store/DatabaseController.h"
#include "client/store/DocumentNames.h"
#include "platform/appkit/NamedImage.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LogQuietSection.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"

#include <QAccessible>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include <sys/stat.h>

namespace {

constexpr const char* kClass = "PanelController";

const QString kFileName = QStringLiteral("filename");
const QString kFileStatus = QStringLiteral("filestatus");
const QString kReleaseCode = QStringLiteral("releaseCode");
const QString kPages = QStringLiteral("file_tot_page");
const QString kFileColor = QStringLiteral("file_color");
const QString kUuid = QStringLiteral("uuid");
const QString kFilePath = QStringLiteral("filepath");
const QString kPercentage = QStringLiteral("file_status_percentage");
const QString kGroupMark = QStringLiteral("Type");
// A failed job the client sends again on its own: it is still on its way.
const QString kRetrying = QStringLiteral("retrying");
// Why a failed job failed, in the user's words (empty when the store does not say).
const QString kFailureReason = QStringLiteral("failureReason");
// A job not read yet: it waits for its turn (the job before it is being sent).
const QString kWaiting = QStringLiteral("waiting");

Guarded<QList<QVariantMap>> jobRows;

QVariantMap groupRow(const QString& title) {
    return {{kFileName, kGroupMark},
            {kFileStatus, title},
            {kUuid, QString()},
            {kFilePath, QString()},
            {kPercentage, QString()}};
}

QVariantMap storeRow(const FileDetail& detail) {
    return {{kFileName, DocumentNames::shown(detail)},
            {kWaiting, detail.file_status == QLatin1String("PROCESSING") &&
                           detail.file_name.trimmed().isEmpty()},
            {kFileStatus, detail.file_status},
            {kReleaseCode, detail.release_code},
            {kPages, detail.file_tot_page},
            {kFileColor, detail.file_color},
            {kUuid, detail.uuid},
            {kFilePath, detail.file_path},
            {kPercentage, detail.file_status_percentage.isEmpty() ? QStringLiteral("10")
                                                                  : detail.file_status_percentage}};
}

QString fileTypeImage(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("doc")) {
        return QStringLiteral("FileTypeDOC");
    }
    if (extension == QLatin1String("xls") || extension == QLatin1String("xlsx")) {
        return QStringLiteral("FileTypeXLS");
    }
    if (extension == QLatin1String("ppt") || extension == QLatin1String("pptx")) {
        return QStringLiteral("FileTypePPT");
    }
    if (extension == QLatin1String("pdf")) {
        return QStringLiteral("FileTypePDF");
    }
    if (extension == QLatin1String("rtf")) {
        return QStringLiteral("FileTypeRTF");
    }
    if (extension == QLatin1String("png")) {
        return QStringLiteral("FileTypePNG");
    }
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg")) {
        return QStringLiteral("FileTypeJPG");
    }
    return QStringLiteral("FileImageNormal");
}

void setShown(std::initializer_list<QWidget*> widgets, bool shown) {
    for (QWidget* widget : widgets) {
        widget->setVisible(shown);
    }
}

void setRowData(QPushButton* button, const QString& alternateTitle,
                const QString& identifier = QString()) {
    button->setProperty("alternateTitle", alternateTitle);
    button->setProperty("identifier", identifier);
}

// The row's main button: a bordered "Retry", a quiet percentage, or nothing to see.
void styleReleaseCode(QPushButton* button) {
    if (!button->isFlat()) {
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #1f7ad6; background: white; border: 1px solid #1f7ad6;"
            " border-radius: 4px; font-size: 11px; font-weight: 600; }"
            "QPushButton:hover { background: #eaf3fc; }"
            "QPushButton:focus { border: 2px solid #1f7ad6; background: #eaf3fc; }"
            "QPushButton:disabled { color: #9dbfe3; border-color: #9dbfe3; }"));
    } else {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: #1f7ad6; background: transparent; border: none;"
                           " font-size: 11px; font-weight: 600; text-align: right; }"));
    }
}

bool uploadedWhole(const QVariantMap& row) {
    return row.value(kPercentage).toString().toDouble() >= 100;
}

// Why a job failed, in the row's words, by the tracking word of its last step that says.
struct FailureReason {
    const char* word;
    const char* reason;
};
constexpr FailureReason kFailureReasons[] = {
    {"PS_FILE_TOO_OLD", "Printed over 3 min ago"},
    {"USER_ISAUTHEN_INVALID", "No Internet connection"},
    {"WS_ACCESS_FAILED", "Service not reached"},
    {"WS1_AUTH_RES_FAILED", "Sign-in did not succeed"},
    {"PS_FILE_COMPRESS_FAILUER", "Could not be prepared"},
    {"SFTP_UPLOAD_FILE_FAILED", "Upload did not finish"},
    {"WS2_REQ_INVALID", "Print server did not register it"},
    {"WS2_RES_INVALID", "Print server refused it"},
    {"WS3_REQ_INVALID", "Service did not register it"},
    {"WS3_RES_INVALID", "Service refused it"},
};

QStringList failureWords() {
    QStringList words;
    for (const FailureReason& reason : kFailureReasons) {
        words << QString::fromLatin1(reason.word);
    }
    return words;
}

QString failureReason(const QString& word) {
    for (const FailureReason& reason : kFailureReasons) {
        if (word == QLatin1String(reason.word)) {
            return QString::fromLatin1(reason.reason);
        }
    }
    return QString();
}

PanelController::JobListStamp stampOf(const QString& storeFile) {
    PanelController::JobListStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(storeFile).constData(), &info) == 0) {
        stamp.device = info.st_dev;
        stamp.inode = info.st_ino;
        stamp.modifiedNs =
            static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        stamp.size = info.st_size;
    }
    stamp.userId = UserDefaults::string(QStringLiteral("userIdSession"));
    // Jobs leave the four-day window as time passes; the client's clock may be set.
    stamp.windowBucket = Clock::now().toSecsSinceEpoch() / 600;
    stamp.readNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return stamp;
}

// Whether the last read still stands: the same store file, unchanged, for the same user and
// window, read well after its last write (file times are coarse), and no job on the pipeline's
// thread, whose queued jobs the list shows without a store write.
bool lastReadStands(const std::optional<PanelController::JobListStamp>& last,
                    const PanelController::JobListStamp& now) {
    constexpr qint64 kTrustedAfterNs = 2'000'000'000;
    return last && now.size >= 0 && last->sameStoreAs(now) &&
           last->readNs - last->modifiedNs > kTrustedAfterNs && !PipelineExecutor::shared().busy();
}

// What the rows are made from besides the store rows, taken on the main thread when a read is
// asked for.
struct RowInputs {
    // Signed in, no preview, no guest print: the store's jobs are listed.
    bool listStoreRows = false;
    // The service's files, when they are shown.
    std::optional<QVariantList> ready;
    // All of it as one text (PanelController::shownInputs).
    QString key;
};

// The rows of one refresh, made on the store thread.
struct ComposedRows {
    QList<QVariantMap> rows;
    QList<QVariantMap> uploading;
    QList<QVariantMap> failed;
};

bool sameDetail(const FileDetail& a, const FileDetail& b) {
    return a._pk == b._pk && a.uuid == b.uuid && a.file_path == b.file_path &&
           a.file_id == b.file_id && a.file_name == b.file_name && a.file_color == b.file_color &&
           a.file_tot_page == b.file_tot_page && a.file_tot_copy == b.file_tot_copy &&
           a.file_duplex == b.file_duplex && a.file_size == b.file_size &&
           a.file_status == b.file_status && a.file_status_percentage == b.file_status_percentage &&
           a.status_in == b.status_in && a.release_code == b.release_code &&
           a.email_id == b.email_id && a.user_id == b.user_id && a.school_code == b.school_code &&
           a.pc_type == b.pc_type && a.device_ip == b.device_ip && a.insert_dt == b.insert_dt &&
           a.file_upload_starttime == b.file_upload_starttime && a.update_dt == b.update_dt &&
           a.file_upload_endtime == b.file_upload_endtime && a.isIconnected == b.isIconnected &&
           a.waits_for_user == b.waits_for_user;
}

} // namespace

// One store row's dictionary and what it was made from.
struct PanelController::RowCache {
    struct Made {
        FileDetail detail;
        bool retrying = false;
        QString reason;
        QVariantMap row;
    };
    // By job (uuid and spool path).
    QHash<QString, Made> byJob;
};

// One read of the job list: the rows and why each failed job failed (the last ones when the
// store is as the last read found it, or could not be read), and the panel's rows made from
// them with the steps from the rows the table shows; or nothing when neither the store nor what
// else the rows are made from changed.
struct PanelController::JobListRead {
    std::shared_ptr<const std::vector<FileDetail>> records;
    QHash<QString, QString> reasons;
    std::optional<PanelController::JobListStamp> stamp;
    bool unchanged = false;
    bool failed = false;
    // Made only when something is to be shown anew.
    bool composed = false;
    ComposedRows made;
    PanelJobListModel::Plan plan;
    QString inputsKey;
};

namespace {

// The panel's rows from the store rows, the service's files and the retry watch, as the table
// shows them: a store row whose job, retry and reason are as the last time keeps the dictionary
// made then, so comparing it with the row the table shows costs nothing.
ComposedRows composeRows(const RowInputs& in, const std::vector<FileDetail>& records,
                         const QHash<QString, QString>& reasons, PanelController::RowCache& cache) {
    ComposedRows made;
    made.uploading = {groupRow(QStringLiteral("Ready to Upload"))};
    made.failed = {groupRow(QStringLiteral("Failed Documents"))};
    // A job uploaded whole waits for the print service's registration: it is no longer
    // "Ready to Upload".
    QList<QVariantMap> finishing = {groupRow(QStringLiteral("Finishing Upload"))};
    QHash<QString, PanelController::RowCache::Made> kept;
    if (in.listStoreRows) {
        kept.reserve(static_cast<qsizetype>(records.size()));
        for (const FileDetail& detail : records) {
            const bool failedJob = detail.file_status == QLatin1String("FAILED");
            if (!failedJob && detail.file_status != QLatin1String("PROCESSING")) {
                continue;
            }
            const bool retrying = failedJob && JobRetryWatch::isRetrying(detail.uuid);
            QString reason;
            if (failedJob) {
                const QString why = retrying ? JobRetryWatch::reasonOf(detail.uuid) : QString();
                reason = why.isEmpty() ? reasons.value(detail.uuid) : why;
            }
            const QString job = detail.uuid + QLatin1Char('\n') + detail.file_path;
            const auto before = cache.byJob.constFind(job);
            QVariantMap row;
            if (before != cache.byJob.constEnd() && before->retrying == retrying &&
                before->reason == reason && sameDetail(before->detail, detail)) {
                row = before->row;
            } else {
                row = storeRow(detail);
                if (retrying) {
                    row.insert(kRetrying, true);
                }
                if (failedJob) {
                    row.insert(kFailureReason, reason);
                }
            }
            kept.insert(job, {detail, retrying, reason, row});
            if (failedJob && !retrying) {
                made.failed.append(row);
            } else {
                (uploadedWhole(row) ? finishing : made.uploading).append(row);
            }
        }
    } else {
        Logger::log(QStringLiteral("No table values"));
    }
    cache.byJob = std::move(kept);

    if (made.uploading.size() > 1) {
        made.rows.append(made.uploading);
    }
    if (finishing.size() > 1) {
        made.rows.append(finishing);
    }
    if (in.ready && !in.ready->isEmpty()) {
        made.rows.append(groupRow(QStringLiteral("Ready to Print")));
        made.rows.append(PanelAnswers::readyRows(*in.ready));
    }
    if (made.failed.size() > 1) {
        made.rows.append(made.failed);
    }
    return made;
}

// The job list's store rows and reasons in one statement, or no rows when the store could not
// be read (another process held it past the busy time-out, or it is damaged).
PanelController::JobListRead readJobRows(const QString& storeFile) {
    PanelController::JobListRead read;
    std::vector<DatabaseController::JobListRow> listed;
    if (!DatabaseController(storeFile).readJobList(failureWords(), listed)) {
        read.failed = true;
        return read;
    }
    // A job taken for this sign-in gets its user when its turn on the pipeline comes; until
    // then, queued behind another job, it is still this user's job on its way.
    const PipelineExecutor& executor = PipelineExecutor::shared();
    std::vector<FileDetail> rows;
    rows.reserve(listed.size());
    for (DatabaseController::JobListRow& job : listed) {
        if (job.unowned && !executor.isQueuedOrRunning(job.row.uuid)) {
            continue;
        }
        if (job.row.file_status == QLatin1String("FAILED")) {
            read.reasons.insert(job.row.uuid, failureReason(job.failureWord));
        }
        rows.push_back(std::move(job.row));
    }
    read.records = std::make_shared<const std::vector<FileDetail>>(std::move(rows));
    return read;
}

} // namespace

QList<QVariantMap> PanelController::panelJobRows() {
    return jobRows.get();
}

bool PanelController::isGroupRow(const QVariantMap& row) {
    return row.value(kFileName).toString() == kGroupMark;
}

qreal PanelController::heightOfRow(const QVariantMap& row) {
    return isGroupRow(row) ? kGroupRowHeight : kJobRowHeight;
}

void PanelController::fetchFileArray() {
    ScopedTrace trace(kClass, "fetchFileArray");
    if (listReadRunning_) {
        // A store held locked would otherwise gather a queue of waiting reads.
        listReadAgain_ = true;
        return;
    }
    listReadRunning_ = true;
    if (!rowCache_) {
        rowCache_ = std::make_shared<RowCache>();
    }
    const SessionFlags& session = SessionFlags::shared();
    RowInputs inputs;
    inputs.listStoreRows = !session.panelPreviewActive.isYes() && !session.guestSession.isYes() &&
                           (UserDefaults::value(QStringLiteral("usernameSession")).isValid() ||
                            UserDefaults::value(QStringLiteral("passwordSession")).isValid());
    if (session.clearReadyForPrint.isNo() && readyForPrintFiles_.has_value()) {
        inputs.ready = readyForPrintFiles_;
    }
    inputs.key = shownInputs();
    const QString storeFile = DatabaseController().storeFile();
    // The rows the table shows, shared, not copied: the plan is made against them.
    const bool table = window_ != nullptr && model_ != nullptr;
    const QList<QVariantMap> shown = table ? model_->rows() : QList<QVariantMap>();
    const QStringList shownIds = table ? model_->ids() : QStringList();
    WindowStoreReads::read<JobListRead>(
        this,
        [storeFile, last = listStamp_, inputs, shownKey = shownInputs_,
         records = fetchedRecordsArray_, reasons = failureReasons_, shown, shownIds,
         cache = rowCache_] {
            const LogQuietSection quiet(QStringLiteral("panel job list read"));
            const PanelController::JobListStamp now = stampOf(storeFile);
            JobListRead read;
            if (lastReadStands(last, now)) {
                read.unchanged = true;
                if (inputs.key == shownKey) {
                    // Nothing to show anew.
                    return read;
                }
            } else {
                read = readJobRows(storeFile);
                if (!read.failed) {
                    read.stamp = now;
                }
            }
            if (read.unchanged || read.failed) {
                // The last rows stand, or are all there is.
                read.records = records;
                read.reasons = reasons;
            }
            read.made = composeRows(inputs, *read.records, read.reasons, *cache);
            read.plan = PanelJobListModel::plan(shown, shownIds, read.made.rows);
            read.inputsKey = inputs.key;
            read.composed = true;
            return read;
        },
        [this, generation = listReadGeneration_](JobListRead read) {
            if (generation != listReadGeneration_ || !read.composed) {
                // Asked for before the panel closed, or nothing to show anew.
                listReadRunning_ = false;
                if (generation == listReadGeneration_) {
                    emit storeRowsRead();
                }
                if (listReadAgain_) {
                    listReadAgain_ = false;
                    fetchFileArray();
                }
                return;
            }
            takeStoreRows(std::move(read));
        });
}

void PanelController::takeStoreRows(JobListRead read) {
    const LogQuietSection quiet(QStringLiteral("panel job list"));
    ScopedTrace trace(kClass, "takeStoreRows");
    listReadRunning_ = false;
    if (!read.unchanged) {
        listStamp_ = read.stamp;
    }
    if (!read.failed) {
        // The last read's rows are let go on the store thread: freeing thousands of them took
        // the main thread tens of milliseconds at every refresh.
        WindowStoreReads::submit(
            this, [records = std::exchange(fetchedRecordsArray_, read.records),
                   reasons = std::exchange(failureReasons_, read.reasons)]() mutable {
                records.reset();
                reasons.clear();
                return std::function<void()>();
            });
        if (listReadFailed_) {
            listReadFailed_ = false;
            Logger::log(QStringLiteral("PanelController:: the job store answers again"));
        }
    } else if (!listReadFailed_) {
        listReadFailed_ = true;
        Logger::log(QStringLiteral(
            "PanelController:: the job store could not be read; the list keeps its last jobs"));
    }
    // Made for a sign-in, a service list or table rows that changed since it was asked for:
    // made again rather than here, where every row would be compared on the main thread.
    if (read.inputsKey != shownInputs() || (window_ != nullptr && !model_->fits(read.plan))) {
        fetchFileArray();
        return;
    }
    shownInputs_ = read.inputsKey;
    uploading_ = read.made.uploading;
    failed_ = read.made.failed;
    jobRows.set(read.made.rows);
    if (window_ != nullptr) {
        reloadTable(read.plan);
    }
    emit storeRowsRead();
    if (listReadAgain_) {
        listReadAgain_ = false;
        fetchFileArray();
    }
}

bool PanelController::JobListStamp::sameStoreAs(const JobListStamp& other) const {
    return device == other.device && inode == other.inode && modifiedNs == other.modifiedNs &&
           size == other.size && userId == other.userId && windowBucket == other.windowBucket;
}

QString PanelController::shownInputs() const {
    const SessionFlags& session = SessionFlags::shared();
    return QStringList{session.panelPreviewActive.get(),
                       session.guestSession.get(),
                       session.clearReadyForPrint.get(),
                       UserDefaults::string(QStringLiteral("usernameSession")),
                       UserDefaults::value(QStringLiteral("passwordSession")).isValid()
                           ? QStringLiteral("signed in")
                           : QString(),
                       QString::number(JobRetryWatch::generation()),
                       QString::number(readyForPrintChanges_)}
        .join(QLatin1Char('\n'));
}

// Every 2 s while the panel is open (from launch on a desktop without a tray): like the spool
// poll, a refresh that repeats the last one line by line leaves nothing in the log; a changed
// list is logged whole.
void PanelController::updateTable() {
    const LogQuietSection quiet(QStringLiteral("panel refresh"));
    ScopedTrace trace(kClass, "updateTable");
    window();
    tableView_->setAccessibleName(QStringLiteral("Print jobs"));
    SessionFlags& session = SessionFlags::shared();
    if (session.uploadCompleted.isYes()) {
        session.uploadCompleted.setNo();
        updateReadyforPrintFiles();
    }
    // The table is reloaded when the store's answer is back.
    fetchFileArray();
}

void PanelController::reloadTable(const PanelJobListModel::Plan& plan) {
    window();
    // Only the rows that changed are told to the table and get new views: a refresh that
    // brings the same rows repaints nothing.
    const QList<int> changed = model_->apply(plan);
    if (!changed.isEmpty()) {
        Logger::log(QStringLiteral("PanelController:: reloadTable: %1 of %2 rows changed")
                        .arg(changed.size())
                        .arg(model_->rowCount()));
    }
    for (const int r : changed) {
        const int height = static_cast<int>(heightOfRow(model_->rows().at(r)));
        if (tableView_->rowHeight(r) != height) {
            tableView_->setRowHeight(r, height);
        }
        const QModelIndex index = model_->index(r, 0);
        if (tableView_->indexWidget(index) != nullptr) {
            tableView_->setIndexWidget(index, viewForRow(r));
        }
    }
    showRowViews();
    // Neither repaints when it changes nothing.
    emptyListLabel_->setVisible(model_->rowCount() == 0);
    emptyListLabel_->raise();
}

void PanelController::showRowViews() {
    const int count = model_->rowCount();
    if (count == 0) {
        return;
    }
    // The rows in view and a screenful either side, so a scroll finds its rows made; the
    // others get their views when they come near.
    const int screen = std::max(tableView_->height(), tableView_->viewport()->height());
    int first = tableView_->rowAt(0);
    int last = tableView_->rowAt(screen - 1);
    first = first < 0 ? 0 : first;
    last = last < 0 ? count - 1 : last;
    const int around = last - first + 1;
    first = std::max(0, first - around);
    last = std::min(count - 1, last + around);
    for (int r = first; r <= last; ++r) {
        const QModelIndex index = model_->index(r, 0);
        if (tableView_->indexWidget(index) == nullptr) {
            tableView_->setIndexWidget(index, viewForRow(r));
        }
    }
    chainTabOrder();
}

QWidget* PanelController::viewForRow(int r) {
    const QVariantMap row = model_->rows().value(r);
    if (isGroupRow(row)) {
        auto* cell = new QLabel;
        cell->setObjectName(QStringLiteral("GroupCell"));
        cell->setText(row.value(kFileStatus).toString());
        const QColor text =
            QColor::fromRgbF(0.2705882489681244f, 0.2823529541492462f, 0.2705882489681244f, 1.0f);
        cell->setStyleSheet(QStringLiteral("QLabel { color: %1; background: #f1f3f5;"
                                           " font-size: 10px; font-weight: 700;"
                                           " padding-left: 10px; }")
                                .arg(text.name()));
        return cell;
    }

    auto* cell = new DeskNSTableView;
    // A screen reader names the row by its document before its buttons.
    cell->setAccessibleName(row.value(kFileName).toString());
    for (QWidget* decorative :
         {static_cast<QWidget*>(cell->theCopyPrintboard), static_cast<QWidget*>(cell->fileImage),
          static_cast<QWidget*>(cell->dividerImage)}) {
        decorative->setAccessibleName(QString());
    }
    const QString name = row.value(kFileName).toString();
    const QString pages = row.value(kPages).toString();
    QString colour = row.value(kFileColor).toString();
    if (colour == QLatin1String("BlackAndWhite")) {
        colour = QStringLiteral("Black & White");
    }
    const QString status = row.value(kFileStatus).toString();
    if (status == QLatin1String("READY_FOR_PRINT")) {
        // The service's entry carries a colour flag rather than the job's colour text.
        colour = row.value(QStringLiteral("color")).toString() == QLatin1String("color")
                     ? QStringLiteral("Color")
                     : QStringLiteral("Black & White");
    }
    cell->fileName->setText(name);
    cell->fileName->setToolTip(QStringLiteral("%1, %2 Pages, %3").arg(name, pages, colour));
    setRowData(cell->deleteDoc, row.value(kUuid).toString());
    cell->deleteDoc->setToolTip(
        QStringLiteral("File Name: %1 \n Pages: %2 \n Color: %3 ").arg(name, pages, colour));
    cell->deleteDoc->setAccessibleName(QStringLiteral("Delete %1").arg(name));
    cell->cancelPrint->setAccessibleName(QStringLiteral("Cancel the print of %1").arg(name));
    cell->cancelPrint->setProperty("documentName", name);
    cell->deleteDoc->setProperty("documentName", name);
    connect(cell->deleteDoc, &QPushButton::clicked, this,
            [this, button = cell->deleteDoc] { deleteDocuments(button); });

    const auto details = {
        static_cast<QWidget*>(cell->totalPageRef),   static_cast<QWidget*>(cell->colorImageRef),
        static_cast<QWidget*>(cell->colorLabelRef),  static_cast<QWidget*>(cell->duplexImageRef),
        static_cast<QWidget*>(cell->duplexLabelRef), static_cast<QWidget*>(cell->updateTime)};

    if (status == QLatin1String("READY_FOR_PRINT")) {
        cell->releaseCode->setText(QString());
        cell->releaseCode->setEnabled(true);
        cell->releaseCode->setFlat(true);
        cell->releaseCode->setToolTip(
            QStringLiteral("Log in at the print station to release all of your jobs at once"));
        const bool isColour =
            row.value(QStringLiteral("color")).toString() == QLatin1String("color");
        NamedImage::show(cell->colorImageRef, isColour ? QStringLiteral("PrintFileColor.png")
                                                       : QStringLiteral("PrintFileBW.png"));
        cell->colorLabelRef->setText(isColour ? QStringLiteral("Color") : QStringLiteral("B&W"));
        const bool twoSides =
            row.value(QStringLiteral("duplex")).toString() == QLatin1String("duplex");
        NamedImage::show(cell->duplexImageRef, twoSides ? QStringLiteral("PrintFileTwoSides.png")
                                                        : QStringLiteral("PrintFileOneSide.png"));
        cell->duplexLabelRef->setText(twoSides ? QStringLiteral("2 Sides")
                                               : QStringLiteral("1 Side"));
        cell->updateTime->setText(row.value(QStringLiteral("uploadTime")).toString());
        const int pageCount = pages.toInt();
        const QString count = QString::asprintf("%i", pageCount);
        cell->totalPageRef->setText(pageCount < 2 ? QStringLiteral("%1 Page").arg(count)
                                                  : QStringLiteral("%1 Pages").arg(count));
        NamedImage::show(cell->fileImage, fileTypeImage(name));
        setShown(details, true);
        // The release code is what the user takes to the printer: it is shown on the copy
        // button, which copies it.
        cell->theCopyPrintboard->show();
        cell->theCopyPrintboard->setText(row.value(kReleaseCode).toString());
        // The empty release-code button would lie hidden under the copy button; its advice
        // goes with the copy button instead.
        cell->releaseCode->hide();
        cell->theCopyPrintboard->setToolTip(
            QStringLiteral("Copy the release code. %1").arg(cell->releaseCode->toolTip()));
        setRowData(cell->theCopyPrintboard, row.value(kReleaseCode).toString());
        connect(cell->theCopyPrintboard, &QPushButton::clicked, this,
                [this, button = cell->theCopyPrintboard] { copyPrintBoard(button); });
        cell->progressBar->hide();
        cell->cancelPrint->hide();
    } else if (status == QLatin1String("PROCESSING")) {
        const QString percentage = row.value(kPercentage).toString();
        const bool waiting = row.value(kWaiting).toBool();
        cell->releaseCode->setText(waiting ? QStringLiteral("Waiting")
                                           : percentage + QStringLiteral(" %"));
        cell->releaseCode->setEnabled(false);
        cell->releaseCode->setFlat(true);
        cell->releaseCode->setToolTip(
            waiting ? QStringLiteral("Waiting for its turn: it is sent after the documents "
                                     "before it")
            : uploadedWhole(row) ? QStringLiteral("Uploaded; the print service is registering it")
                                 : QStringLiteral("Upload Percentage"));
        cell->theCopyPrintboard->hide();
        NamedImage::show(cell->fileImage, QStringLiteral("FileImageProgress"));
        cell->progressBar->show();
        cell->progressBar->setRange(0, 100);
        cell->progressBar->setValue(static_cast<int>(percentage.toDouble()));
        cell->cancelPrint->show();
        setRowData(cell->cancelPrint, row.value(kUuid).toString());
        cell->cancelPrint->setToolTip(QStringLiteral("Cancel the print"));
        connect(cell->cancelPrint, &QPushButton::clicked, this,
                [this, button = cell->cancelPrint] { cancelPrinting(button); });
        setShown(details, false);
    } else if (status == QLatin1String("FAILED") && row.value(kRetrying).toBool()) {
        cell->releaseCode->setText(QStringLiteral("Retrying"));
        cell->releaseCode->setEnabled(false);
        cell->releaseCode->setFlat(true);
        cell->releaseCode->setToolTip(
            QStringLiteral("Not through yet: Quor sends it again on its own"));
        NamedImage::show(cell->fileImage, QStringLiteral("FileImageProgress"));
        cell->theCopyPrintboard->hide();
        cell->progressBar->hide();
        setShown(details, false);
        // Still on its way, so it can be cancelled like any job being sent; why it is not
        // through yet stands under its name.
        cell->cancelPrint->show();
        setRowData(cell->cancelPrint, row.value(kUuid).toString());
        cell->cancelPrint->setToolTip(QStringLiteral("Cancel the print"));
        connect(cell->cancelPrint, &QPushButton::clicked, this,
                [this, button = cell->cancelPrint] { cancelPrinting(button); });
        const QString reason = row.value(kFailureReason).toString();
        if (!reason.isEmpty()) {
            cell->updateTime->setText(reason);
            cell->updateTime->show();
            cell->fileName->setToolTip(cell->fileName->toolTip() + QStringLiteral("\n") + reason);
        }
    } else if (status == QLatin1String("FAILED")) {
        cell->releaseCode->setText(QString());
        setRowData(cell->releaseCode, row.value(kUuid).toString(), row.value(kFilePath).toString());
        cell->releaseCode->setText(QStringLiteral("Retry"));
        cell->releaseCode->setToolTip(QStringLiteral("Retry Upload"));
        cell->releaseCode->setAccessibleName(QStringLiteral("Retry %1").arg(name));
        cell->releaseCode->setEnabled(true);
        cell->releaseCode->setFlat(false);
        cell->releaseCode->setCursor(Qt::PointingHandCursor);
        connect(cell->releaseCode, &QPushButton::clicked, this,
                [this, button = cell->releaseCode] { retryUpload(button); });
        NamedImage::show(cell->fileImage, QStringLiteral("FileImageFailed"));
        cell->theCopyPrintboard->hide();
        cell->progressBar->hide();
        cell->cancelPrint->hide();
        setShown(details, false);
        // Why it failed stands under its name, so the student knows what the Retry is for.
        const QString reason = row.value(kFailureReason).toString();
        if (!reason.isEmpty()) {
            cell->updateTime->setText(reason);
            cell->updateTime->show();
            cell->fileName->setToolTip(cell->fileName->toolTip() + QStringLiteral("\n") + reason);
        }
    } else {
        cell->theCopyPrintboard->hide();
        cell->progressBar->hide();
        cell->cancelPrint->hide();
        cell->releaseCode->hide();
        setShown(details, false);
    }
    styleReleaseCode(cell->releaseCode);
    cell->layoutChildren();
    return cell;
}
