#pragma once

#include "client/shell/panel/PanelControllerDelegate.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "client/store/FileDetail.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BackgroundView;
class Panel;
class PanelController;
class PanelJobListModel;
class QAbstractButton;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QWidget;
class StatusItemView;

// The menu-bar panel: the window that drops down under the status item with the user's jobs
// (ready to upload, ready to print, failed) and the account line, the sign-in form, the notice
// for schools that sign in on the web, or the empty preview of the introduction pages. Main
// thread only.
//
// The window is made on first use, as a window controller loads its interface file; a
// controller made only to sign the panel out or to clear its ready list never makes one.
class PanelController : public QObject {
    Q_OBJECT
public:
    // Panel frame in points.
    static constexpr qreal kPanelWidth = 285.0;
    static constexpr qreal kPanelHeight = 316.0;
    static constexpr qreal kPreviewHeight = 159.0;
    // The panel keeps this far inside the screen's right (and left) edge.
    static constexpr qreal kScreenMargin = 8.0;
    static constexpr qreal kGroupRowHeight = 17.0;
    static constexpr qreal kJobRowHeight = 55.0;

    // initWithDelegate:
    explicit PanelController(PanelControllerDelegate* delegate = nullptr,
                             QObject* parent = nullptr);
    ~PanelController() override;

    // The panel window, made (with every control) on first use.
    Panel* window();
    bool isWindowLoaded() const { return window_ != nullptr; }

    // --- Open state.
    bool hasActivePanel() const { return hasActivePanel_; }
    // The sign-in form's note for the computer type: on a shared computer, how long a print
    // waits for a sign-in before it is cancelled.
    static QString signInNote(const QString& pcType);
    // Where the keyboard starts when the panel has opened.
    void focusOnOpen();
    // Rebuilds the panel's state and layout; opens or closes the panel when the value changes.
    void setHasActivePanel(bool flag);

    // --- Opening, closing and placing (frames in bottom-left screen coordinates).
    // While the tray has not said where the item is, the panel opens at the guessed corner
    // without its arrow and moves under the item as soon as the tray places it.
    void openPanel();
    void closePanel();
    // The status item's rectangle on the screen: just below the item, or a guess on the first
    // screen when there is no status item.
    QRectF statusRectForWindow();
    // Where the panel goes under a status rectangle on a screen (above the item when there is
    // no room below it).
    static QRectF panelFrame(const QRectF& statusRect, const QRectF& screenFrame, bool preview);
    // True for a panel hanging below its item, false for one that opened above it.
    static bool hangsBelow(const QRectF& statusRect, const QRectF& panelFrame);
    // The arrow's distance from the panel's left edge.
    static int arrowX(const QRectF& statusRect, const QRectF& panelFrame);
    // Opening takes 0.15 s, or 1.5 s on a click with Shift held (for watching it).
    static int openDurationMs(bool fromClick, Qt::KeyboardModifiers modifiers);
    // Window delegate calls.
    void windowWillClose();
    void windowDidResignKey();
    void windowDidResize();

    // --- Job list.
    // Rebuilds panelJobRows from the store and the service list. The store is read, the rows
    // made and compared with those the table shows on the window's store thread
    // (WindowStoreReads); when the answer is back, the main thread takes only the rows that
    // changed. While a read runs no other starts: one more read follows the running one. A
    // read that fails keeps the last store rows.
    void fetchFileArray();
    // True while a read of the job list is on its way.
    bool isReadingStore() const { return listReadRunning_; }
    // The refresh tick while the panel is open.
    void updateTable();
    // The rows the table shows (process-wide; the last rebuild of any controller).
    static QList<QVariantMap> panelJobRows();
    // True for a group row.
    static bool isGroupRow(const QVariantMap& row);
    static qreal heightOfRow(const QVariantMap& row);
    // The view of one row (made for the table; owned by the caller).
    QWidget* viewForRow(int row);
    // Gives the rows in and near view their views (the table's rows far from view have none).
    void showRowViews();
    // The store rows of the last refresh.
    const std::vector<FileDetail>& fetchedRecordsArray() const { return *fetchedRecordsArray_; }
    // The service's file list (filled by the service refresh); none after a sign-out.
    std::optional<QVariantList> readyForPrintFiles() const { return readyForPrintFiles_; }
    void setReadyForPrintFiles(std::optional<QVariantList> files) {
        readyForPrintFiles_ = std::move(files);
        ++readyForPrintChanges_;
    }

    // The store file as a list read found it, the user and the window's ten minutes: a refresh
    // over the same store reads nothing, and with the same shown state rebuilds nothing, so an
    // open panel over thousands of old failed jobs does not rebuild them every 2 s.
    struct JobListStamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 modifiedNs = 0;
        qint64 size = -1;
        QString userId;
        qint64 windowBucket = 0;
        // When the read began, by the system clock.
        qint64 readNs = 0;
        bool sameStoreAs(const JobListStamp& other) const;
    };
    // A read's answer, and the rows made from it on the store thread (PanelControllerJobList).
    struct JobListRead;
    struct RowCache;
    // Present only while the panel is open.
    QTimer* panelTimer() const { return panelTimer_; }

    // --- Sign-in and sign-out.
    // The sign-in button.
    void loginQUOR();
    // The sign-out button: signs out at once while a job is pending, else asks first.
    void showSigninPanel();
    // Signs the panel out: the stored sign-in and the ready list; on a loaded window, the form.
    void signinPanel();
    // Forgets the service's file list; the open panel learns of it at its next refresh.
    void clearReadyForPrintArray();

    // --- Switches of the preferences menu (tag of the selected segment: 0 = on).
    void segControlClicked(int selectedTag);
    void LoginControlClicked(int selectedTag);

    // --- Actions of the job rows, the links and buttons, and the preferences popover
    // (PanelControllerActions.cpp). Main thread, except retryOperation (the pipeline's thread).

    // The copy button of a ready-to-print row: its release code to the clipboard.
    void copyPrintBoard(QAbstractButton* sender);
    bool writeToPasteBoard(const QString& stringToWrite);
    // The delete button of any row: asks, then deletes the job (its uuid rides on the button).
    void deleteDocuments(QAbstractButton* sender);
    // The cancel button of an uploading row: asks, then cancels that job's upload.
    void cancelPrinting(QAbstractButton* sender);
    // "Retry" of a failed row: the job runs again, or its rows go when its spool file is gone.
    void retryUpload(QAbstractButton* sender);
    // Authorises and runs the job in flight again (on the pipeline's thread).
    static void retryOperation();
    // The preferences button: the preferences popover under it.
    void validate(QAbstractButton* sender);
    // Popover items.
    void synching(QAbstractButton* sender);
    void submitCrash();
    void logClearance();
    void callQuor();
    // Links and buttons of the panel.
    void gotoQUOR();
    void gotoQuorRegister();
    void gotoQuorForgotPassword();
    void gotoQUORDownload();
    void changeSchool();
    void closeDemoPanel();
    void openShibPopup();
    void quitAction();
    void runSearch();

    // --- The service refresh of the ready list and the account line (PanelControllerRefresh.cpp).
    void updateReadyforPrintFiles();
    void receiveNotify(const QString& name, const QVariantMap& userInfo);
    void userListNotification(const QString& name, const QVariantMap& userInfo);
    void balanceShow(const QString& name, const QVariantMap& userInfo);
    // The account line's text for a balance: "$%.02f", whatever the desktop's language.
    static QString balanceText(double balance);
    // What the job list shows while it has no rows: that there are no jobs, or, after a failed
    // refresh, that the list could not be refreshed.
    static QString emptyListText(bool refreshFailed);

    // The sign-in the panel runs: LoginController's ws1Auth on this thread. Tests replace it.
    using SignIn = std::function<void(const QString& userName, const QString& password)>;
    static void setSignInForTesting(SignIn signIn);
    // The refresh interval (2.0 s); tests shorten it.
    static void setRefreshIntervalForTesting(int milliseconds);
    static int refreshInterval();
    // Open and close without animation and delays (tests).
    static void setAnimationsEnabledForTesting(bool enabled);

    // The controls, by their outlet names.
    BackgroundView* backgroundView() const { return backgroundView_; }
    QTableView* tableView() const { return tableView_; }
    PanelJobListModel* model() const { return model_; }

signals:
    // hasActivePanel changed (the application controller mirrors it into the highlight).
    void hasActivePanelChanged(bool active);
    // A read of the job list answered (or failed) and panelJobRows was rebuilt.
    void storeRowsRead();

private:
    void loadWindow();
    void awakeFromNib();
    void buildHeaderAndFooter();
    void buildForm();
    void buildJobList();
    void reloadTable(const PanelJobListModel::Plan& plan);
    void takeStoreRows(JobListRead read);
    void applyLayout();
    void showForm(bool shown, bool withLinks);
    void setListShown(bool shown);
    // Puts the panel's controls in the Tab order they are seen in: the header, the rows top to
    // bottom (each row's buttons as they stand), the form, the footer.
    void chainTabOrder();
    void runAction(const QString& operation);
    bool closedByTheItemsClick() const;
    void showProcessBar();
    QRectF screenFrameFor(const QRectF& statusRect) const;
    StatusItemView* statusItemView();
    void waitForTheItem(StatusItemView* view);
    void stopWaitingForTheItem();
    void placeUnderItem();
    void announceLater(const QString& text);

    PanelControllerDelegate* delegate_;
    bool hasActivePanel_ = false;
    std::unique_ptr<Panel> window_;
    std::shared_ptr<const std::vector<FileDetail>> fetchedRecordsArray_ =
        std::make_shared<const std::vector<FileDetail>>();
    // The rows made from the store rows, kept on the store thread between reads.
    std::shared_ptr<RowCache> rowCache_;
    // Why each failed job of the last read failed, by uuid, in the user's words.
    QHash<QString, QString> failureReasons_;
    bool listReadRunning_ = false;
    bool listReadAgain_ = false;
    // Raised at every close: a list read asked for while the panel was open and answered
    // after it closed changes nothing (a closed panel does not refresh).
    quint64 listReadGeneration_ = 0;
    bool listReadFailed_ = false;
    std::optional<QVariantList> readyForPrintFiles_;
    quint64 readyForPrintChanges_ = 0;
    std::optional<JobListStamp> listStamp_;
    // What the last rebuild of the rows was made from besides the store rows.
    QString shownInputs_;
    QString shownInputs() const;
    QPointer<QTimer> panelTimer_;
    // When the panel last closed because it lost the focus; a click on the item that follows
    // within kClickAfterResignMs is the click that took the focus.
    QElapsedTimer resignedKeyAt_;
    static constexpr qint64 kClickAfterResignMs = 400;
    QPointer<QParallelAnimationGroup> animation_;
    QPointer<StatusItemView> awaitedItem_;
    QMetaObject::Connection itemPlaced_;
    QList<QVariantMap> uploading_;
    QList<QVariantMap> failed_;
    // The Tab order chainTabOrder set last; the same order is not set again.
    QList<QWidget*> tabOrder_;

    // Outlets.
    BackgroundView* backgroundView_ = nullptr;
    PanelJobListModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    QFrame* scrollView_ = nullptr;
    QLabel* emptyListLabel_ = nullptr;
    QLabel* usernameLabel_ = nullptr;
    QLineEdit* usernameField_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QLabel* userIcon_ = nullptr;
    QLabel* pwdIcon_ = nullptr;
    QLabel* passwordfieldLabel_ = nullptr;
    QCheckBox* rememberMeMenu_ = nullptr;
    QPushButton* signInButton_ = nullptr;
    QLabel* loginTitle_ = nullptr;
    QLabel* loginTitleText_ = nullptr;
    QLabel* loginText_ = nullptr;
    QPushButton* newAccountBut_ = nullptr;
    QPushButton* forgotPswd_ = nullptr;
    QLabel* errDisplayField_ = nullptr;
    QProgressBar* processBar_ = nullptr;
    QPushButton* signIn_ = nullptr;
    QPushButton* buttonname_ = nullptr;
    QPushButton* buttonname1_ = nullptr;
    QPushButton* buttonname2_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* quorIcon_ = nullptr;
    QPushButton* quorWeb_ = nullptr;
    QLabel* shibboLabel_ = nullptr;
    QLabel* guestNoteLabel_ = nullptr;
    QLabel* displayNameLabel_ = nullptr;
    QLabel* accountLabel_ = nullptr;
    QFrame* accLabelSeperateLine_ = nullptr;
    QLabel* displayVersionNo_ = nullptr;
    QFrame* versionLabelSeperateLine_ = nullptr;
    QPushButton* updatesAvailbleBut_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QLabel* textField_ = nullptr;

    // The service refresh's one-shot observations by notification name; an answer counts only
    // while its observation's token lives.
    struct Observation {
        NotificationObserver observer;
        std::shared_ptr<int> token;
    };
    std::map<QString, Observation> refreshObservers_;
    // The service refresh ended: the empty list says whether the list could be refreshed.
    void refreshEnded(bool failed);
    void observeOnce(const QString& name,
                     void (PanelController::*handler)(const QString&, const QVariantMap&));
    void stopObserving(const QString& name);
};
