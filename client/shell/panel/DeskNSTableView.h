#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The view of one job row in the panel: the document's picture and name, its colour, sides,
// pages and upload time, a progress bar, and the row's buttons. The buttons carry their row in
// the dynamic properties "alternateTitle" (uuid or release code) and "identifier" (spool path).
// The panel's controller fills it; the view only lays it out.
class DeskNSTableView : public QWidget {
    Q_OBJECT
public:
    explicit DeskNSTableView(QWidget* parent = nullptr);

    QLabel* fileName = nullptr;
    QLabel* fileStatusImage = nullptr;
    QLabel* processingImage = nullptr;
    QPushButton* releaseCode = nullptr;
    QLabel* fileImage = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* theCopyPrintboard = nullptr;
    QPushButton* deleteDoc = nullptr;
    QPushButton* cancelPrint = nullptr;
    QLabel* dividerImage = nullptr;
    QLabel* colorImageRef = nullptr;
    QLabel* colorLabelRef = nullptr;
    QLabel* totalPageRef = nullptr;
    QLabel* duplexImageRef = nullptr;
    QLabel* duplexLabelRef = nullptr;
    QLabel* updateTime = nullptr;

    // Places the children for the row's present texts and buttons.
    void layoutChildren();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
