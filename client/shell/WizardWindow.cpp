/*
 * Builds a fixed-size window with a close button in a 28-point strip along the top and, below it,
 * a page host exactly the login view's size. Each page is a direct child of the host placed at its
 * origin, and which page is on screen depends only on visibility.
 */
#include "client/shell/WizardWindow.h"

#include "client/session/LoginView.h"

#include <QPushButton>

namespace {
constexpr int kTitleBarHeight = 28;
}

WizardWindow::WizardWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("wizardWindow"));
    setWindowTitle(QStringLiteral("Quor"));
    // The height adds the strip, so the host fits under it without overlap.
    setFixedSize(LoginView::kWidth, LoginView::kHeight + kTitleBarHeight);

    closeButton_ = new QPushButton(QStringLiteral("\u2715"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    closeButton_->setGeometry(LoginView::kWidth - 30, 2, 26, 24);
    closeButton_->setFlat(true);

    viewTemplate_ = new QWidget(this);
    viewTemplate_->setObjectName(QStringLiteral("viewTemplate"));
    viewTemplate_->setGeometry(0, kTitleBarHeight, LoginView::kWidth, LoginView::kHeight);

    loginScreen_ = new LoginView(viewTemplate_);
    loginScreen_->move(0, 0);
}

void WizardWindow::addPage(QWidget* page) {
    page->setParent(viewTemplate_);
    page->move(0, 0);
    page->hide();
}

void WizardWindow::showPage(QWidget* page) {
    // The login view is a direct child too, so it is hidden like any other page; passing a widget
    // not added to the host leaves every page hidden.
    for (QWidget* other : viewTemplate_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        other->setVisible(other == page);
    }
}

QWidget* WizardWindow::currentPage() const {
    for (QWidget* page : viewTemplate_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Visibility is judged relative to the host, so this answers even while the window itself
        // is not shown.
        if (page->isVisibleTo(viewTemplate_)) {
            return page;
        }
    }
    return nullptr;
}
