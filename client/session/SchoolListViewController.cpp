/*
 * Builds the school list page's widgets and hands their behaviour to a SchoolListController. The
 * constructor places the search field, table, spinner, failure message and retry button by frames
 * measured from the bottom left. It hides the spinner, message and retry button, and makes the
 * back and next buttons through PageParts. Every widget gets an object name because it is found by
 * that name: the two button accessors look their buttons up with findChild instead of keeping
 * pointers.
 */
#include "client/session/SchoolListViewController.h"

#include "client/session/SchoolListController.h"
#include "client/shell/PageParts.h"
#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/ProgressIndicator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

SchoolListViewController::SchoolListViewController(QWidget* parent)
    : LinkedView(QStringLiteral("schoolSelectionScreen"), parent) {
    PageParts::background(this, "schoolSelectionBackgroundImage",
                          QStringLiteral("setup_background"));
    PageParts::title(this, "schoolSelectionUserPreferenceLabel", {40, 352, 520, 36},
                     QStringLiteral("Choose your school"));
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    BottomLeftFrames::setFrame(search, {70, 306, 460, 28});
    auto* table = new QTableView(this);
    table->setObjectName(QStringLiteral("tableView"));
    BottomLeftFrames::setFrame(table, {70, 66, 460, 232});
    auto* spinner = new ProgressIndicator(this);
    spinner->setObjectName(QStringLiteral("uploadProgress"));
    BottomLeftFrames::setFrame(spinner, {290, 172, 20, 20});
    // The spinner starts hidden, so the page opens with the table in view.
    spinner->hide();
    // In the table's place when the list could not be loaded.
    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("schoolListMessage"));
    BottomLeftFrames::setFrame(message, {90, 170, 420, 80});
    // The message and the retry button start hidden and share the table's area, so they are shown
    // only when the table is not.
    message->hide();
    auto* retry = new QPushButton(QStringLiteral("Try Again"), this);
    retry->setObjectName(QStringLiteral("schoolListRetryButton"));
    BottomLeftFrames::setFrame(retry, {240, 126, 120, 30});
    retry->hide();
    auto* back = PageParts::button(this, "schoolSelectionBackButton", PageParts::kBackButton,
                                   QStringLiteral("Back"));
    auto* next = PageParts::button(this, "schoolSelectionNextButton", PageParts::kNextButton,
                                   QStringLiteral("Next"));
    next->setDefault(true);
    // Owned by the page: loads the list when the page is shown and answers its buttons.
    new SchoolListController(this);
}

// Found by the object name PageParts::button was given in the constructor, so the accessor returns
// whatever child carries that name at the time of the call.
QAbstractButton* SchoolListViewController::schoolSelectionBackButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("schoolSelectionBackButton"));
}

QAbstractButton* SchoolListViewController::schoolSelectionNextButton() const {
    return findChild<QAbstractButton*>(QStringLiteral("schoolSelectionNextButton"));
}
