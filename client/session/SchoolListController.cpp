/*
 * Runs the school-selection page of the wizard: it builds the page's named controls, wires them
 * up, loads the school list, filters it as the user types, and passes the chosen school on to the
 * next step. The list loads once per reset of `SessionFlags::schoolListDrawn`, on the first paint
 * or show of the visible page. The load asks for an access token, then for the list, and builds
 * the rows on a pool thread. Each answer reaches the controller through notification observers and
 * a load generation, so answers from an older load are dropped. A selection copies the row's
 * fields into the shared `SelectedSchool`, which Next and the lab AD sheet then read; the static
 * `searchFocusSet` flag makes the search field take the focus once per visit.
 */
#include "client/session/SchoolListController.h"

#include "client/pipeline/PipelineHost.h"
#include "client/service/RestSettings.h"
#include "client/service/SharedUtil.h"
#include "client/state/ClientState.h"
#include "client/state/ViewCommand.h"
#include "client/store/DatabaseController.h"
#include "platform/appkit/Alerts.h"
#include "platform/appkit/Announcer.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/SoapClient.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>

namespace {

// The search's no-match announcement also stands where the list was, for those who see it.
void showNoMatchNote(QTableView* table, bool shown) {
    // A null table means there is nowhere to place the note, so the call does nothing.
    if (table == nullptr) {
        return;
    }
    // The note is found by its object name, so each table gets at most one note, made on the first
    // call that shows it and reused after that.
    auto* note = table->findChild<QLabel*>(QStringLiteral("noMatchLabel"));
    // Hiding a note that was never made needs no label, so none is created just to be hidden.
    if (note == nullptr && !shown) {
        return;
    }
    if (note == nullptr) {
        note = new QLabel(QStringLiteral("No matching schools found, Please try again"), table);
        note->setObjectName(QStringLiteral("noMatchLabel"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #5f6b76; background: transparent;"));
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The geometry is set again on every call, so the note follows the table's current size: a
    // 400×300 table gives a note at (12, 12) sized 376×276.
    note->setGeometry(table->rect().adjusted(12, 12, -12, -12));
    note->setVisible(shown);
}
// The class name that every trace in this file is logged under.
constexpr const char* kClass = "SchoolListViewController";

// A function-local static holds the replaceable check; it stays empty until a test sets one.
std::function<bool()>& networkCheck() {
    static std::function<bool()> check;
    return check;
}

bool networkReachable() {
    // A check set by a test wins; an empty one falls back to SoapClient's own availability test.
    return networkCheck() ? networkCheck()() : SoapClient::isNetworkAvailable();
}

void notify(const char* name) {
    // Posts the notification by name alone, with no payload.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

// The two cell views: a header row shows its letter in bold on a tinted strip ("GroupCell"),
// a school row its name ("ImageCell").
class SchoolCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // School rows are moved 8 pixels right and drawn by the base delegate; only header rows
        // are painted by hand below.
        if (!index.data(SchoolListModel::IsGroupRole).toBool()) {
            QStyleOptionViewItem school(option);
            school.rect.adjust(8, 0, 0, 0);
            QStyledItemDelegate::paint(painter, school, index);
            return;
        }
        // save/restore keeps the font and pen changes made here from leaking into later rows drawn
        // with the same painter.
        painter->save();
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // A selected header takes the palette's highlight; otherwise it gets the light grey strip.
        painter->fillRect(option.rect,
                          selected ? option.palette.highlight() : QBrush(QColor(0xe8, 0xe8, 0xe8)));
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(selected ? option.palette.highlightedText().color() : QColor(69, 72, 69));
        painter->drawText(option.rect.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize size = index.data(Qt::SizeHintRole).toSize();
        // A size the model gives for the row wins; with no valid one, the style's default size is
        // used.
        return size.isValid() ? size : QStyledItemDelegate::sizeHint(option, index);
    }
};

QString rowValue(const SchoolRow& row, const char* key) {
    // A key the row lacks gives an empty string rather than an error, so absent fields are stored
    // as empty.
    const auto found = row.constFind(QLatin1String(key));
    return found == row.constEnd() ? QString() : *found;
}
} // namespace

// Shared by every instance: 0 means the search field has yet to get the focus on this visit.
// drawRect sets it to 1, and Back, the lab path and the AD path set it back to 0.
std::atomic<std::int32_t>& SchoolListController::searchFocusSet() {
    static std::atomic<std::int32_t> flag{0};
    return flag;
}

void SchoolListController::setNetworkCheckForTesting(std::function<bool()> check) {
    // Passing an empty function brings back the SoapClient check, because networkReachable tests
    // whether a check is set.
    networkCheck() = std::move(check);
}

// Creates the controls under the object names that the constructor looks up, so it must run on the
// page before the controller is built. Otherwise every findChild there returns null and the
// matching set-up is skipped. The message and Try Again stay hidden until a load fails.
void SchoolListController::addOutlets(QWidget* page) {
    auto* search = new QLineEdit(page);
    search->setObjectName(QStringLiteral("searchField"));
    auto* table = new QTableView(page);
    table->setObjectName(QStringLiteral("tableView"));
    auto* spinner = new ProgressIndicator(page);
    spinner->setObjectName(QStringLiteral("uploadProgress"));
    auto* back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName(QStringLiteral("schoolSelectionBackButton"));
    auto* next = new QPushButton(QStringLiteral("Next"), page);
    next->setObjectName(QStringLiteral("schoolSelectionNextButton"));
    auto* message = new QLabel(page);
    message->setObjectName(QStringLiteral("schoolListMessage"));
    message->hide();
    auto* retry = new QPushButton(QStringLiteral("Try Again"), page);
    retry->setObjectName(QStringLiteral("schoolListRetryButton"));
    retry->hide();
}

SchoolListController::SchoolListController(QWidget* page)
    : QObject(page), page_(page), loadGeneration_(std::make_shared<int>(0)) {
    ScopedTrace trace(kClass, "awakeFromNib");
    searchField_ = page->findChild<QLineEdit*>(QStringLiteral("searchField"));
    tableView_ = page->findChild<QTableView*>(QStringLiteral("tableView"));
    uploadProgress_ = page->findChild<ProgressIndicator*>(QStringLiteral("uploadProgress"));
    // The model is owned by the controller and is set on the table below.
    model_ = new SchoolListModel(this);

    // Each control is optional: each block sets up only the controls found on the page.
    if (searchField_) {
        searchField_->setPlaceholderText(QStringLiteral("Search"));
        // A placeholder is no name: a screen reader called it a nameless text field.
        searchField_->setAccessibleName(QStringLiteral("Search schools"));
        QPalette palette = searchField_->palette();
        palette.setColor(QPalette::PlaceholderText, QColor(69, 72, 69));
        searchField_->setPalette(palette);
        // Key releases here reach keyUp through eventFilter, after the typed character is already
        // in the text.
        searchField_->installEventFilter(this);
    }
    if (auto* label =
            page->findChild<QWidget*>(QStringLiteral("schoolSelectionUserPreferenceLabel"))) {
        label->setAccessibleDescription(QStringLiteral("User preferences"));
    }
    if (auto* back =
            page->findChild<QAbstractButton*>(QStringLiteral("schoolSelectionBackButton"))) {
        back->setAccessibleDescription(
            QStringLiteral("Back button will navigate to user selection page"));
        connect(back, &QAbstractButton::clicked, this,
                &SchoolListController::backToUserSelectionScreen);
    }
    if (auto* next =
            page->findChild<QAbstractButton*>(QStringLiteral("schoolSelectionNextButton"))) {
        next->setAccessibleDescription(QStringLiteral("Next button will navigate to next page"));
        // Next stays enabled with nothing chosen; schoolSelectionToNextScreen checks the choice
        // and alerts when there is none.
        next->setEnabled(true);
        connect(next, &QAbstractButton::clicked, this,
                &SchoolListController::schoolSelectionToNextScreen);
    }
    if (auto* background =
            page->findChild<QWidget*>(QStringLiteral("schoolSelectionBackgroundImage"))) {
        // An empty description keeps a screen reader from reading the decorative background.
        background->setAccessibleDescription(QString());
    }
    if (auto* message = page->findChild<QLabel*>(QStringLiteral("schoolListMessage"))) {
        // A service's text is never markup here.
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
    }
    if (auto* retry = page->findChild<QAbstractButton*>(QStringLiteral("schoolListRetryButton"))) {
        // Try Again clears the failure, starts the spinner again and runs a whole load, token
        // first, which also re-arms the one token renewal.
        connect(retry, &QAbstractButton::clicked, this, [this] {
            ScopedTrace retryTrace(kClass, "tryAgain");
            hideFailure();
            if (uploadProgress_) {
                uploadProgress_->setIndeterminate(true);
                uploadProgress_->show();
                uploadProgress_->startAnimation();
            }
            listSchools();
        });
    }
    if (tableView_) {
        tableView_->setModel(model_);
        // The delegate is parented to the table, so it is deleted with it.
        tableView_->setItemDelegate(new SchoolCellDelegate(tableView_));
        tableView_->horizontalHeader()->hide();
        tableView_->horizontalHeader()->setStretchLastSection(true);
        tableView_->verticalHeader()->hide();
        // Rows take their height from their contents, which the delegate's sizeHint supplies from
        // the model.
        tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
        tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
        tableView_->setShowGrid(false);
        tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tableView_->setAccessibleName(QStringLiteral("School list"));
        // Tab moves the focus on, as everywhere else; an item view would walk its rows with it
        // and choose a school at every press.
        tableView_->setTabKeyNavigation(false);
        connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &SchoolListController::selectionChanged);
        // A reset (load, search) makes a new selection model state; the connection stays.
        tableView_->installEventFilter(this);
    }
    // Paint and Show events of the page come to eventFilter, which is how drawRect gets run.
    page->installEventFilter(this);
}

SchoolListController::~SchoolListController() = default;

bool SchoolListController::eventFilter(QObject* watched, QEvent* event) {
    // Every paint or show queues a drawRect; only the first after a reset does the load, since
    // drawRect returns early once the flag is set.
    if (watched == page_ && (event->type() == QEvent::Paint || event->type() == QEvent::Show)) {
        // Deferred: the load touches the table, which must not change inside a paint.
        QMetaObject::invokeMethod(this, &SchoolListController::drawRect, Qt::QueuedConnection);
    } else if (watched == searchField_ && event->type() == QEvent::KeyRelease) {
        keyUp();
    } else if (watched == tableView_ && event->type() == QEvent::FocusIn) {
        showKeyboardPlace();
    } else if (watched == tableView_ && event->type() == QEvent::KeyPress) {
        // The Return branch below consumes the key even when Next is disabled or missing.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return confirms the school chosen, as Next does; the page is no dialog, so its
            // default button would not hear it.
            if (auto* next = page_ ? page_->findChild<QAbstractButton*>(
                                         QStringLiteral("schoolSelectionNextButton"))
                                   : nullptr;
                next != nullptr && next->isEnabled()) {
                next->click();
            }
            return true;
        }
        // Once something is selected, arrows fall through to the view's own handling.
        if ((key == Qt::Key_Down || key == Qt::Key_Up) &&
            !tableView_->selectionModel()->hasSelection()) {
            // Nothing chosen yet: the first arrow chooses the school the focus stands on.
            showKeyboardPlace();
            if (tableView_->currentIndex().isValid()) {
                tableView_->selectionModel()->select(tableView_->currentIndex(),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
            }
            // The first arrow only places and selects; it does not also move past the chosen row.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Called only for tableView_'s own events, so the table exists here. A valid, selectable current
// index is kept. Otherwise the scan finds the first selectable row and makes it current with
// NoUpdate, which moves the focus without selecting. For rows [header "A", "Aberdeen", header "B"]
// the focus lands on row 1. With no selectable row, the current index stays as it was.
void SchoolListController::showKeyboardPlace() {
    // The list starts with a letter, which the keyboard cannot stand on: the view would show
    // no focus and its arrows would find no start. The focus goes to the first school.
    const QModelIndex current = tableView_->currentIndex();
    if (current.isValid() && current.flags().testFlag(Qt::ItemIsSelectable)) {
        return;
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QModelIndex index = model_->index(row);
        if (index.flags().testFlag(Qt::ItemIsSelectable)) {
            tableView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

void SchoolListController::drawRect() {
    // A queued drawRect may run after the page is hidden; then nothing is done.
    if (!page_ || !page_->isVisible()) {
        return;
    }
    // The search field takes the focus once per visit, not on every repaint.
    if (searchFocusSet().load() == 0) {
        searchFocusSet() = 1;
        if (searchField_) {
            searchField_->setFocus(Qt::OtherFocusReason);
        }
    }
    SessionFlags& flags = SessionFlags::shared();
    // The load runs once per reset of schoolListDrawn. Setting the flag before loading keeps the
    // paints caused by the load itself from starting another one.
    if (flags.schoolListDrawn.load() != 0) {
        return;
    }
    ScopedTrace trace(kClass, "drawRect");
    flags.schoolListDrawn = 1;
    // The list, the search text and the stored school are cleared first, so nothing from an
    // earlier visit stays chosen while the new list loads.
    model_->clear();
    if (searchField_) {
        searchField_->clear();
    }
    SelectedSchool::shared().schoolDesc.set(QString());
    if (uploadProgress_) {
        uploadProgress_->setIndeterminate(true);
        uploadProgress_->show();
        uploadProgress_->startAnimation();
    }
    listSchools();
    PipelineHost::shared()->sendScreenviewsToGoogle(QStringLiteral("SchoolSelectionPage"));
}

// Replaces all four observers with empty ones. It runs before each new request and after each
// final answer, so no observer from an earlier stage stays in place.
void SchoolListController::stopObserving() {
    tokenObserver_ = NotificationObserver();
    tokenFailedObserver_ = NotificationObserver();
    listObserver_ = NotificationObserver();
    listFailedObserver_ = NotificationObserver();
}

// Each load starts with no failure shown and its one token renewal unused.
void SchoolListController::listSchools() {
    ScopedTrace trace(kClass, "listSchools");
    loadFailed_ = false;
    tokenRenewed_ = false;
    hideFailure();
    requestToken();
}

// The REST client posts on its own thread; the page's work is done on the main thread, and only
// for the load that asked (a new load or the page's end drops the older answers).
void SchoolListController::requestToken() {
    // A new load first drops the observers of any earlier one.
    stopObserving();
    // Replacing the shared pointer expires the weak pointers held by earlier forThisLoad
    // callbacks, so their queued work is skipped.
    loadGeneration_ = std::make_shared<int>(0);
    auto onMain = forThisLoad();
    tokenObserver_ = NotificationObserver(
        QStringLiteral("check_auth_token_init"), [onMain](const QString&, const QVariantMap& info) {
            // Extracted on the posting thread; only the document is carried to the main thread.
            const QJsonDocument token = SharedUtil::objectOf(info);
            onMain([token](SchoolListController& page) { page.receiveToken(token); });
        });
    tokenFailedObserver_ = NotificationObserver(
        QStringLiteral("check_auth_token_init_failed"),
        [onMain](const QString&, const QVariantMap& info) {
            onMain([info](SchoolListController& page) { page.tokenFailed(info); });
        });
    // A single exchange serves every page that waits for a token: a visit while one runs
    // starts no second chain of repeats.
    SharedUtil::instance().checkAuthTokenInit();
}

// The returned function queues each piece of work onto the controller's thread. The work runs only
// if the controller still exists and no later load has replaced the generation held by its weak
// pointer.
std::function<void(SchoolListController::PageWork)> SchoolListController::forThisLoad() {
    std::weak_ptr<int> generation = loadGeneration_;
    QPointer<SchoolListController> self(this);
    return [self, generation](PageWork work) {
        QMetaObject::invokeMethod(
            self,
            [self, generation, work = std::move(work)] {
                if (self && !generation.expired()) {
                    work(*self);
                }
            },
            Qt::QueuedConnection);
    };
}

void SchoolListController::receiveToken(const QJsonDocument& token) {
    ScopedTrace trace(kClass, "receiveNotification");
    // A null token is ignored with both token observers left in place, so a later posting can
    // still deliver a token or a failure.
    if (token.isNull()) {
        return;
    }
    // Once a token is accepted its observers are dropped, so the same token posted again cannot
    // start a second list request.
    tokenObserver_ = NotificationObserver();
    tokenFailedObserver_ = NotificationObserver();
    SharedUtil& util = SharedUtil::instance();
    // The access token is saved under client_auth_token and read back from there for
    // getSchoolNames below.
    SharedUtil::savePreference(QStringLiteral("client_auth_token"),
                               token.object().value(QStringLiteral("access_token")).toString());
    util.showProgressBar(QStringLiteral("Loading"));
    auto onMain = forThisLoad();
    listObserver_ = NotificationObserver(
        QStringLiteral("list_school"), [onMain](const QString&, const QVariantMap& info) {
            const QJsonDocument schools = SharedUtil::objectOf(info);
            // An answer that is not a JSON array takes the same failure path as
            // list_school_failed, as an unreadable answer.
            if (!schools.isArray()) {
                const QVariantMap failure{{QString::fromLatin1(SharedUtil::kFailureKey),
                                           QString::fromLatin1(SharedUtil::kFailureUnreadable)}};
                onMain([failure](SchoolListController& page) { page.schoolListFailed(failure); });
                return;
            }
            // A long list is built off the window's thread, so the wizard never freezes on it.
            QThreadPool::globalInstance()->start([onMain, schools] {
                const QList<SchoolRow> rows = SchoolListModel::buildRows(schools.array());
                onMain([rows](SchoolListController& page) { page.receiveRows(rows); });
            });
        });
    listFailedObserver_ = NotificationObserver(
        QStringLiteral("list_school_failed"), [onMain](const QString&, const QVariantMap& info) {
            onMain([info](SchoolListController& page) { page.schoolListFailed(info); });
        });
    util.getSchoolNames(SharedUtil::getPreference(QStringLiteral("client_auth_token")).toString());
}

// A failure at the token stage has no renewal; it goes straight to the message, worded for the
// token stage.
void SchoolListController::tokenFailed(const QVariantMap& failure) {
    ScopedTrace trace(kClass, "tokenFailed");
    stopObserving();
    showFailure(messageFor(true, failure));
}

void SchoolListController::receiveRows(const QList<SchoolRow>& rows) {
    ScopedTrace trace(kClass, "parseSchoolsWS");
    // The list has arrived, so no observer of this load is needed any more.
    stopObserving();
    model_->setRows(rows);
    // The list shows as searched for now.
    lastSearch_.clear();
    if (searchField_ && !searchField_->text().isEmpty()) {
        keyUp();
    } else {
        showNoMatchNote(tableView_, false);
    }
    stopSpinner();
}

// Only a status failure with 401 counts as refused. The first refusal asks for a new token through
// requestToken, not listSchools, so tokenRenewed_ stays true and a second 401 shows the message; a
// 403 is never renewed.
void SchoolListController::schoolListFailed(const QVariantMap& failure) {
    ScopedTrace trace(kClass, "schoolListFailed");
    const bool refused = failure.value(QString::fromLatin1(SharedUtil::kFailureKey)).toString() ==
                             QLatin1String(SharedUtil::kFailureStatus) &&
                         failure.value(QString::fromLatin1(SharedUtil::kStatusKey)).toInt() == 401;
    if (refused && !tokenRenewed_) {
        // The token may have run out since it was issued: one new token, one more try.
        trace.log(QStringLiteral("the service refused the token; a new one is asked for"));
        tokenRenewed_ = true;
        requestToken();
        return;
    }
    stopObserving();
    showFailure(messageFor(false, failure));
}

// Maps the failure's kind to a sentence; a kind that is missing or unknown falls through to the
// no-answer text. A status failure with 500 gives "…the service answered with an error (HTTP
// 500)."; 401 and 403 are worded by stage.
QString SchoolListController::messageFor(bool tokenStage, const QVariantMap& failure) {
    const QString kind = failure.value(QString::fromLatin1(SharedUtil::kFailureKey)).toString();
    const int status = failure.value(QString::fromLatin1(SharedUtil::kStatusKey)).toInt();
    const QString lead = QStringLiteral("The school list could not be loaded: ");
    if (kind == QLatin1String(SharedUtil::kFailureStatus)) {
        if (status == 401 || status == 403) {
            return lead + (tokenStage ? QStringLiteral("the service did not accept this "
                                                       "application (HTTP %1).")
                                      : QStringLiteral("the service refused this application's "
                                                       "access (HTTP %1)."))
                              .arg(status);
        }
        return lead + QStringLiteral("the service answered with an error (HTTP %1).").arg(status);
    }
    if (kind == QLatin1String(SharedUtil::kFailurePage)) {
        return lead + QStringLiteral("the service sent a web page instead of the list.");
    }
    if (kind == QLatin1String(SharedUtil::kFailureUnreadable)) {
        return lead + QStringLiteral("the service's answer could not be read.");
    }
    if (kind == QLatin1String(SharedUtil::kFailureTooLarge)) {
        // The limit in bytes is shown in MB with up to three significant digits: 5242880 gives "5"
        // and 1572864 gives "1.5".
        const double megabytes = static_cast<double>(RestSettings::answerMaxBytes()) / 1048576.0;
        return lead + QStringLiteral("the service's answer is larger than the %1 MB this "
                                     "application accepts.")
                          .arg(megabytes, 0, 'g', 3);
    }
    if (kind == QLatin1String(SharedUtil::kFailureToken)) {
        return lead + QStringLiteral("the service gave this application an unusable access "
                                     "token.");
    }
    if (kind == QLatin1String(SharedUtil::kFailureCertificate)) {
        // An empty detail adds nothing to the text; "expired" adds " (expired)" before the full
        // stop.
        const QString detail =
            failure.value(QString::fromLatin1(SharedUtil::kDetailKey)).toString().trimmed();
        return lead +
               QStringLiteral("the service's security certificate was refused%1. Check that this "
                              "computer's date and time are right, then try again; if it still "
                              "fails, tell your school's IT support.")
                   .arg(detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
    }
    // No answer at all: the network, or the service, is out of reach.
    return lead + QStringLiteral("the service did not answer. Check this computer's Internet "
                                 "connection, then try again.");
}

// Sets loadFailed_ so that Back lets the next visit load again. Hides the table, shows the message
// and Try Again, moves the focus to Try Again and announces the message to the focused element.
void SchoolListController::showFailure(const QString& message) {
    stopSpinner();
    loadFailed_ = true;
    Logger::log(QStringLiteral("School list not received: %1").arg(message));
    if (tableView_) {
        tableView_->hide();
    }
    if (page_) {
        if (auto* label = page_->findChild<QLabel*>(QStringLiteral("schoolListMessage"))) {
            label->setText(message);
            label->show();
        }
        if (auto* retry =
                page_->findChild<QAbstractButton*>(QStringLiteral("schoolListRetryButton"))) {
            retry->show();
            retry->setFocus(Qt::OtherFocusReason);
        }
        Announcer::announce(Announcer::focusedElement(page_->window()), message);
    }
}

// Undoes showFailure's view changes; the table is shown again even when the page is gone.
void SchoolListController::hideFailure() {
    if (tableView_) {
        tableView_->show();
    }
    if (!page_) {
        return;
    }
    if (auto* label = page_->findChild<QLabel*>(QStringLiteral("schoolListMessage"))) {
        label->clear();
        label->hide();
    }
    if (auto* retry = page_->findChild<QAbstractButton*>(QStringLiteral("schoolListRetryButton"))) {
        retry->hide();
    }
}

// Returns the text only while the message label is not hidden, and an empty string otherwise.
QString SchoolListController::failureMessage() const {
    const auto* label =
        page_ ? page_->findChild<QLabel*>(QStringLiteral("schoolListMessage")) : nullptr;
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

void SchoolListController::stopSpinner() {
    if (uploadProgress_) {
        uploadProgress_->stopAnimation();
        uploadProgress_->hide();
    }
}

// Text equal to the last search does nothing, so keys that change no text repeat neither the
// filtering nor the announcement.
void SchoolListController::keyUp() {
    ScopedTrace trace(kClass, "keyUp");
    const QString text = searchField_ ? searchField_->text() : QString();
    if (text == lastSearch_) {
        return;
    }
    lastSearch_ = text;
    model_->search(text);
    // Before the list came there is nothing to search: no school is "not found".
    const bool found = model_->rowCount() > 0 || model_->fullList().isEmpty();
    showNoMatchNote(tableView_, !found);
    QPointer<QWidget> page = page_;
    // The announcement goes, after the given delay of 1000, to whatever holds the focus then; the
    // page pointer is guarded in case the page is gone by that time.
    Announcer::announceLater(
        1000,
        [page]() -> QWidget* { return page ? Announcer::focusedElement(page->window()) : nullptr; },
        found ? QStringLiteral("Click tab to choose the school selections from the list")
              : QStringLiteral("No matching schools found, Please try again"));
}

// Reads only the first selected row, since the table allows a single selection.
void SchoolListController::selectionChanged() {
    ScopedTrace trace(kClass, "tableViewSelectionDidChange");
    if (!tableView_) {
        return;
    }
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    const SchoolRow row = model_->rowAt(rows.first().row());
    SelectedSchool& school = SelectedSchool::shared();
    // For a header only schoolDesc is cleared; the other stored fields keep the values of the
    // previous school.
    if (SchoolListModel::isHeader(row)) {
        // A letter is no school: stored, it would name a school "B" with the code of the next.
        trace.log(QStringLiteral("a header row is no school; nothing is selected"));
        school.schoolDesc.set(QString());
        return;
    }
    // Nine fields are copied from the row; any field the row lacks is stored as an empty string.
    school.schoolDesc.set(rowValue(row, "schoolDesc"));
    school.schoolType.set(rowValue(row, "schoolType"));
    school.shibURL.set(rowValue(row, "shibURL"));
    school.locationCode.set(rowValue(row, "locationCode"));
    school.usernameLabel.set(rowValue(row, "usernameLabel"));
    school.passwordLabel.set(rowValue(row, "passwordLabel"));
    school.emailTextOnKeyboard.set(rowValue(row, "emailTextOnKeyboard"));
    school.useWindowsUsername.set(rowValue(row, "useWindowsUsername"));
    school.quorpdfAllowedPaperSizes.set(rowValue(row, "quorpdfAllowedPaperSizes"));
}

void SchoolListController::backToUserSelectionScreen() {
    ScopedTrace trace(kClass, "backToUserSelectionScreen");
    // The search field takes the focus again on the next visit.
    searchFocusSet() = 0;
    // A loaded list is kept across visits: schoolListDrawn stays 1, so drawRect skips the reload.
    if (loadFailed_) {
        // The list never came: the next visit loads it again.
        SessionFlags::shared().schoolListDrawn = 0;
    }
    notify("schoolToUserSelection");
}

void SchoolListController::schoolSelectionToNextScreen() {
    ScopedTrace trace(kClass, "schoolSelectionToNextScreen");
    // A new helper is made on each press of Next, replacing any earlier one.
    schoolUtil_ = std::make_unique<SchoolSelectionUtil>();
    const QString userType = BundleConfig::shared().PCType.get();
    const SelectedSchool& school = SelectedSchool::shared();
    // A lab computer whose stored school uses the Windows user name goes to the AD sheet. This is
    // decided from the stored school alone, ahead of the empty and header checks below.
    if (userType == QLatin1String("LABUSER") &&
        school.useWindowsUsername.get() == QLatin1String("1")) {
        UserDefaults::remove(QStringLiteral("typeAD"));
        windowWithPreview();
        return;
    }
    // Guest is enabled before the choice is checked, so it is posted even when the alert follows.
    ViewCommand::post(QStringLiteral("enableGuest"));
    bool headerChosen = false;
    if (tableView_) {
        // Any selected header row counts as no choice, whatever schoolDesc holds.
        for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) {
            headerChosen = headerChosen || SchoolListModel::isHeader(model_->rowAt(index.row()));
        }
    }
    if (school.schoolDesc.get().isEmpty() || headerChosen) {
        Logger::log(QStringLiteral("No selection found"));
        Alerts::post(Alert::acknowledgement(QStringLiteral("Please select your school")));
        return;
    }
    nextSchoolSelected();
}

void SchoolListController::nextSchoolSelected() {
    ScopedTrace trace(kClass, "nextSchoolSelected");
    // A helper is made only when none exists yet.
    if (!schoolUtil_) {
        schoolUtil_ = std::make_unique<SchoolSelectionUtil>();
    }
    ViewCommand::post(QStringLiteral("hideGuest"));
    notify("showSigninPanel");
    // A lab computer stops after the lab confirmation, with the focus flag reset; the bookmark
    // flag and the database update below are not reached.
    if (BundleConfig::shared().PCType.get() == QLatin1String("LABUSER")) {
        schoolUtil_->confirmLab(SchoolSelectionUtil::askLabConfirmation());
        searchFocusSet() = 0;
        return;
    }
    notify("showMenuIcon");
    ViewCommand::post(QStringLiteral("showBakButton"));
    Logger::log(QStringLiteral("Plist path - %1").arg(SchoolSelectionUtil::getPlPath()));
    // When storing the school keys fails, the bookmark flag, the database update and the
    // school-type decision are all skipped.
    if (!SchoolSelectionUtil::storeSchoolKeys(false, true)) {
        return;
    }
    UserDefaults::setValue(QStringLiteral("bookmarkSessionFlag"), QStringLiteral("yes"));
    // When changeSchool is "yes", the job's stored school and type are left unchanged in the
    // database.
    if (SessionFlags::shared().changeSchool.get() != QLatin1String("yes")) {
        DatabaseController().updateUUIDschoolAndType(SelectedSchool::shared().locationCode.get(),
                                                     BundleConfig::shared().PCType.get(),
                                                     CurrentJob::shared().currentUuid.get());
    }
    schoolUtil_->schoolTypeDecision();
    searchFocusSet() = 0;
}

void SchoolListController::windowWithPreview() {
    ScopedTrace trace(kClass, "windowWithPreview");
    QWidget* window = page_ ? page_->window() : nullptr;
    // A window-modal sheet on the page's window that deletes itself when closed; popUpwindow_
    // points at it only while it is open.
    auto* sheet = new QDialog(window, Qt::Sheet | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    sheet->setObjectName(QStringLiteral("directorySheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Camera"));
    sheet->setFixedSize(500, 150);
    sheet->setWindowModality(Qt::WindowModal);

    auto* label = new QLabel(QStringLiteral("Please select your active directory option:"), sheet);
    label->setGeometry(120, 10, 300, 30);
    auto* group = new QButtonGroup(sheet);
    group->setExclusive(true);
    auto* ad = new QRadioButton(QStringLiteral("AD"), sheet);
    ad->setObjectName(QStringLiteral("adButton"));
    ad->setGeometry(175, 50, 65, 24);
    auto* nonAd = new QRadioButton(QStringLiteral("Non-AD"), sheet);
    nonAd->setObjectName(QStringLiteral("nonAdButton"));
    nonAd->setGeometry(245, 50, 80, 24);
    group->addButton(ad, 1);
    group->addButton(nonAd, 2);
    // AD starts checked and is stored as the choice, so OK pressed without a click records AD.
    ad->setChecked(true);
    SelectedSchool::shared().adChoice.set(QStringLiteral("AD"));
    connect(ad, &QRadioButton::clicked, this, &SchoolListController::selectADLabButton);
    connect(nonAd, &QRadioButton::clicked, this, &SchoolListController::selectLabButton);

    auto* ok = new QPushButton(QStringLiteral("Ok"), sheet);
    ok->setObjectName(QStringLiteral("okButton"));
    // OK sits 150 pixels from the right and 10 from the bottom: x 350, y 100, sized 100×40.
    ok->setGeometry(500 - 150, 150 - 10 - 40, 100, 40);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SchoolListController::ad_NonAdAction);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(45, 150 - 10 - 40, 100, 40);
    connect(cancel, &QPushButton::clicked, this, &SchoolListController::cancelAction);
    connect(sheet, &QDialog::rejected, this, [this, sheet] {
        // Cleared only when the pointer still names this sheet, so a newer sheet's pointer stays.
        if (popUpwindow_ == sheet) {
            popUpwindow_ = nullptr;
        }
    });

    popUpwindow_ = sheet;
    sheet->open();
}

void SchoolListController::selectADLabButton() {
    ScopedTrace trace(kClass, "selectADLabButton");
    SelectedSchool::shared().adChoice.set(QStringLiteral("AD"));
}

void SchoolListController::selectLabButton() {
    ScopedTrace trace(kClass, "selectLabButton");
    SelectedSchool::shared().adChoice.set(QStringLiteral("Non-AD"));
}

void SchoolListController::cancelAction() {
    ScopedTrace trace(kClass, "cancelAction");
    // The pointer is cleared before close, so a second call, such as from ad_NonAdAction, does
    // nothing.
    if (popUpwindow_) {
        QDialog* sheet = popUpwindow_;
        popUpwindow_ = nullptr;
        sheet->close();
    }
}

void SchoolListController::ad_NonAdAction() {
    ScopedTrace trace(kClass, "ad_NonAdAction");
    // The sheet closes first, whatever the network check below finds.
    cancelAction();
    // Without a network the choice is not saved and no flow starts; the alert runs modally.
    if (!networkReachable()) {
        notify("updateIcons");
        Logger::log(QStringLiteral("No internet connection"));
        Alerts::runModal(Alert::acknowledgement(
            QStringLiteral("Please connect to the Internet to get school list")));
        return;
    }
    const QString choice = SelectedSchool::shared().adChoice.get();
    // The same choice is saved under both ADSelect and typeAD.
    UserDefaults::setValue(QStringLiteral("ADSelect"), choice);
    UserDefaults::setValue(QStringLiteral("typeAD"), choice);
    schoolUtil_ = std::make_unique<SchoolSelectionUtil>();
    // Only the AD flow resets the search focus flag; the Non-AD flow leaves it as it is.
    if (choice == QLatin1String("AD")) {
        schoolUtil_->adFlow();
        searchFocusSet() = 0;
    } else {
        schoolUtil_->nonADFlow();
    }
}
