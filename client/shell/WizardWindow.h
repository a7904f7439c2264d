#pragma once

#include <QWidget>

class LoginView;
class QPushButton;

// The set-up wizard and login window: one window whose page host `viewTemplate` shows one page
// at a time. It is made with the login page (page "loginScreen"); the set-up pages join it as
// they are built. The close button's action is connected by the launch.
class WizardWindow : public QWidget {
    Q_OBJECT
public:
    explicit WizardWindow(QWidget* parent = nullptr);

    QWidget* viewTemplate() const { return viewTemplate_; }
    QPushButton* closeButton() const { return closeButton_; }
    LoginView* loginScreen() const { return loginScreen_; }

    // Makes `page` a page of the host (hidden until a move shows it).
    void addPage(QWidget* page);
    // Shows `page` in the host, hiding every other page.
    void showPage(QWidget* page);
    // The page on screen, or null.
    QWidget* currentPage() const;

private:
    QWidget* viewTemplate_;
    QPushButton* closeButton_;
    LoginView* loginScreen_;
};
