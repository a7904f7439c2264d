#pragma once

#include "client/shell/LinkedView.h"

class QAbstractButton;

// The school list page (page "schoolSelectionScreen"), between the computer-type page and the
// login page (personal computers) or the session time-out page (shared computers).
class SchoolListViewController : public LinkedView {
    Q_OBJECT
public:
    explicit SchoolListViewController(QWidget* parent = nullptr);

    QAbstractButton* schoolSelectionBackButton() const;
    QAbstractButton* schoolSelectionNextButton() const;
};
