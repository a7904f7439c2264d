#pragma once

#include "client/session/SchoolListModel.h"
#include "client/session/SchoolSelectionUtil.h"
#include "platform/appkit/ProgressIndicator.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTableView>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// What the school list page does, attached to a page that holds the outlets by name:
// "searchField" (QLineEdit), "tableView" (QTableView), "uploadProgress" (ProgressIndicator),
// "schoolSelectionBackButton" and "schoolSelectionNextButton", and for a list that could not be
// loaded "schoolListMessage" (QLabel) with "schoolListRetryButton". It loads the schools from the
// service when the page is first shown after a reset of the load flag, searches on every key
// release in the search field, keeps SelectedSchool on the selected row, and hands the choice
// to SchoolSelectionUtil (or first to the directory sheet on a lab computer). Main thread.
class SchoolListController : public QObject {
    Q_OBJECT
public:
    // Made as a child of the page.
    explicit SchoolListController(QWidget* page);
    ~SchoolListController() override;

    // Gives a bare page the outlets the controller needs (pages that build their own skip this).
    static void addOutlets(QWidget* page);

    // The page's search focus flag: 0 until the search field got the focus on a drawing; reset
    // whenever the page is left.
    static std::atomic<std::int32_t>& searchFocusSet();

    // The page was drawn: focus the search field once, and load the list when the load flag is 0.
    void drawRect();
    void listSchools();
    // The list could not be loaded: the message that says why, empty while none is shown.
    QString failureMessage() const;
    // What the page says for a failed token request or school list (the failure as the REST
    // client's "_failed" notifications carry it).
    static QString messageFor(bool tokenStage, const QVariantMap& failure);
    // The search text as it stands after a key release.
    void keyUp();
    void backToUserSelectionScreen();
    void schoolSelectionToNextScreen();
    void nextSchoolSelected();

    // The directory sheet ("AD" preselected), open while it is shown; its choice and actions.
    QDialog* directorySheet() const { return popUpwindow_; }
    void selectADLabButton();
    void selectLabButton();
    void ad_NonAdAction();
    void cancelAction();

    SchoolListModel* model() const { return model_; }

    // Replaces the network check of the directory sheet's "Ok" (tests); empty restores it.
    static void setNetworkCheckForTesting(std::function<bool()> check);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the table's current row on the first school when it stands on none.
    void showKeyboardPlace();
    using PageWork = std::function<void(SchoolListController&)>;
    // Hands work to the main thread for the load under way: dropped there when a newer load
    // started or the page went meanwhile.
    std::function<void(PageWork)> forThisLoad();
    void requestToken();
    void receiveToken(const QJsonDocument& token);
    void tokenFailed(const QVariantMap& failure);
    void receiveRows(const QList<SchoolRow>& rows);
    void schoolListFailed(const QVariantMap& failure);
    void showFailure(const QString& message);
    void hideFailure();
    void stopSpinner();
    void selectionChanged();
    void windowWithPreview();
    void stopObserving();

    // The text the list was last searched for: a key that leaves it as it is (Return that
    // left the page before, Tab into the field) searches nothing and keeps the chosen school.
    QString lastSearch_;
    QPointer<QWidget> page_;
    QPointer<QLineEdit> searchField_;
    QPointer<QTableView> tableView_;
    QPointer<ProgressIndicator> uploadProgress_;
    SchoolListModel* model_ = nullptr;
    std::unique_ptr<SchoolSelectionUtil> schoolUtil_;
    QPointer<QDialog> popUpwindow_;
    NotificationObserver tokenObserver_;
    NotificationObserver tokenFailedObserver_;
    NotificationObserver listObserver_;
    NotificationObserver listFailedObserver_;
    // Answers arriving for a load that was given up (the page left, a new load) are dropped.
    std::shared_ptr<int> loadGeneration_;
    bool loadFailed_ = false;
    // A new token was asked for after the list was refused with 401, once per load.
    bool tokenRenewed_ = false;
};
