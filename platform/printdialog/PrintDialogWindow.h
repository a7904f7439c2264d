#pragma once

#include <QDialog>
#include <QList>

class PrintDialogHost;
class QLabel;
class QTabWidget;
class QTextEdit;

// The window a person uses: one tab per panel, a summary of the marked choices, and Print and
// Cancel. Print closes the panels and submits the document to the queue.
class PrintDialogWindow : public QDialog {
    Q_OBJECT
public:
    PrintDialogWindow(PrintDialogHost& host, QString document, QString title,
                      QWidget* parent = nullptr);

    // The job id of the last print, or 0.
    int jobId() const { return jobId_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void switchPanel(int index);
    // Fits the window's height to the pane in view (never below what the layout needs).
    void fitToPane();
    void print();
    void showStatus(const QString& text);
    void refreshSummary();

    PrintDialogHost& host_;
    QString document_;
    QString title_;
    QTabWidget* tabs_ = nullptr;
    QTextEdit* summary_ = nullptr;
    QLabel* status_ = nullptr;
    // The panel behind each tab, and the tab shown last.
    QList<int> tabPanels_;
    int shownTab_ = -1;
    int fittedHeight_ = -1;
    int jobId_ = 0;
};
