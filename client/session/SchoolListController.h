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
// "schoolSelectionBackButton" and "schoolSelectionNextButton". It loads the schools from the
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
    void receiveToken(const QJsonDocument& token);
    void receiveSchools(const QJsonDocument& schools);
    void schoolListFailed();
    void stopSpinner();
    void selectionChanged();
    void windowWithPreview();
    void stopObserving();

    QPointer<QWidget> page_;
    QPointer<QLineEdit> searchField_;
    QPointer<QTableView> tableView_;
    QPointer<ProgressIndicator> uploadProgress_;
    SchoolListModel* model_ = nullptr;
    std::unique_ptr<SchoolSelectionUtil> schoolUtil_;
    QPointer<QDialog> popUpwindow_;
    NotificationObserver tokenObserver_;
    NotificationObserver listObserver_;
    NotificationObserver listFailedObserver_;
    // Answers arriving for a load that was given up (the page left, a new load) are dropped.
    std::shared_ptr<int> loadGeneration_;
    bool loadFailed_ = false;
};
