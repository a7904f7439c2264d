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

// One read of the job list: the rows, and why each failed job failed; or, when the store is
// as the last read found it, nothing read.
struct JobListRead {
    std::optional<std::vector<FileDetail>> rows;
    QHash<QString, QString> reasons;
    std::optional<PanelController::JobListStamp> stamp;
    bool unchanged = false;
};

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

// The job list's store rows and reasons in one statement, or no rows when the store could not
// be read (another process held it past the busy time-out, or it is damaged).
JobListRead readJobRows(const QString& storeFile) {
    JobListRead read;
    std::vector<DatabaseController::JobListRow> listed;
    if (!DatabaseController(storeFile).readJobList(failureWords(), listed)) {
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
    read.rows = std::move(rows);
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
        // A store held locked would otherwise gather a queue of waiting reads; the service's
        // rows still show at once.
        listReadAgain_ = true;
        buildJobRows();
        if (window_ != nullptr) {
            QTimer::singleShot(0, this, [this] { reloadTable(); });
        }
        return;
    }
    listReadRunning_ = true;
    const QString storeFile = DatabaseController().storeFile();
    WindowStoreReads::read<JobListRead>(
        this,
        [storeFile, last = listStamp_] {
            const LogQuietSection quiet(QStringLiteral("panel job list read"));
            const PanelController::JobListStamp now = stampOf(storeFile);
            if (lastReadStands(last, now)) {
                JobListRead read;
                read.unchanged = true;
                return read;
            }
            JobListRead read = readJobRows(storeFile);
            if (read.rows) {
                read.stamp = now;
            }
            return read;
        },
        [this, generation = listReadGeneration_](JobListRead read) {
            if (read.unchanged && generation == listReadGeneration_ &&
                shownInputs() == shownInputs_) {
                // Nothing to show anew.
                listReadRunning_ = false;
                emit storeRowsRead();
                if (listReadAgain_) {
                    listReadAgain_ = false;
                    fetchFileArray();
                }
                return;
            }
            std::optional<std::vector<FileDetail>> rows = std::move(read.rows);
            if (read.unchanged) {
                rows = fetchedRecordsArray_;
            } else if (rows) {
                failureReasons_ = std::move(read.reasons);
            }
            listStamp_ = read.unchanged ? listStamp_ : read.stamp;
            if (generation != listReadGeneration_) {
                listReadRunning_ = false;
                if (listReadAgain_) {
                    // Asked for since the panel opened again.
                    listReadAgain_ = false;
                    fetchFileArray();
                }
                return;
            }
            takeStoreRows(std::move(rows));
        });
}

void PanelController::takeStoreRows(std::optional<std::vector<FileDetail>> rows) {
    const LogQuietSection quiet(QStringLiteral("panel job list"));
    ScopedTrace trace(kClass, "takeStoreRows");
    listReadRunning_ = false;
    if (rows.has_value()) {
        fetchedRecordsArray_ = std::move(*rows);
        if (listReadFailed_) {
            listReadFailed_ = false;
            Logger::log(QStringLiteral("PanelController:: the job store answers again"));
        }
    } else if (!listReadFailed_) {
        listReadFailed_ = true;
        Logger::log(QStringLiteral(
            "PanelController:: the job store could not be read; the list keeps its last jobs"));
    }
    buildJobRows();
    if (window_ != nullptr) {
        reloadTable();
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

void PanelController::buildJobRows() {
    shownInputs_ = shownInputs();
    uploading_ = {groupRow(QStringLiteral("Ready to Upload"))};
    failed_ = {groupRow(QStringLiteral("Failed Documents"))};
    // A job uploaded whole waits for the print service's registration: it is no longer
    // "Ready to Upload".
    QList<QVariantMap> finishing = {groupRow(QStringLiteral("Finishing Upload"))};

    const SessionFlags& session = SessionFlags::shared();
    const bool someSignIn = UserDefaults::value(QStringLiteral("usernameSession")).isValid() ||
                            UserDefaults::value(QStringLiteral("passwordSession")).isValid();
    if (!session.panelPreviewActive.isYes() && !session.guestSession.isYes() && someSignIn) {
        for (const FileDetail& detail : fetchedRecordsArray_) {
            if (detail.file_status == QLatin1String("FAILED")) {
                QVariantMap row = storeRow(detail);
                if (JobRetryWatch::isRetrying(detail.uuid)) {
                    row.insert(kRetrying, true);
                    const QString why = JobRetryWatch::reasonOf(detail.uuid);
                    row.insert(kFailureReason,
                               why.isEmpty() ? failureReasons_.value(detail.uuid) : why);
                    (uploadedWhole(row) ? finishing : uploading_).append(row);
                } else {
                    row.insert(kFailureReason, failureReasons_.value(detail.uuid));
                    failed_.append(row);
                }
            } else if (detail.file_status == QLatin1String("PROCESSING")) {
                const QVariantMap row = storeRow(detail);
                (uploadedWhole(row) ? finishing : uploading_).append(row);
            }
        }
    } else {
        Logger::log(QStringLiteral("No table values"));
    }

    QList<QVariantMap> rows;
    if (uploading_.size() > 1) {
        rows.append(uploading_);
    }
    if (finishing.size() > 1) {
        rows.append(finishing);
    }
    if (session.clearReadyForPrint.isNo() && readyForPrintFiles_.has_value() &&
        !readyForPrintFiles_->isEmpty()) {
        rows.append(groupRow(QStringLiteral("Ready to Print")));
        rows.append(PanelAnswers::readyRows(*readyForPrintFiles_));
    }
    if (failed_.size() > 1) {
        rows.append(failed_);
    }
    jobRows.set(rows);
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

void PanelController::reloadTable() {
    window();
    // Only the rows that changed are told to the table and get new views: a refresh that
    // brings the same rows repaints nothing.
    const QList<int> changed = model_->setRows(panelJobRows());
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
