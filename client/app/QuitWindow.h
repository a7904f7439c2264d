#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The window of a quit that waits for the job being sent. While it waits it names the document
// and what it waits for, says what becomes of the documents still waiting, and offers
// "Quit now"; at the end it says what happened to each document, and "Close" ends the client.
// It is never just hidden: its close button asks for "Quit now" while it waits and for
// "Close" at the end, so no client goes on working without a window.
class QuitWindow : public QWidget {
    Q_OBJECT
public:
    explicit QuitWindow(QWidget* parent = nullptr);

    // While the job is finished: `document` is its name (empty when it is not known),
    // `waitsFor` what the quit is waiting for now, `kept` how many documents wait for the next
    // start.
    void showWaiting(const QString& document, const QString& waitsFor, int kept);
    // The end: one line per document, what happened to it.
    void showOutcome(const QStringList& lines);
    bool showsOutcome() const { return outcome_; }

signals:
    // "Quit now", or the close button while the quit waits.
    void quitNowRequested();
    // "Close", or the close button, once the outcome is shown.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* heading_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* waitsFor_ = nullptr;
    QLabel* kept_ = nullptr;
    QLabel* summary_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* quitNow_ = nullptr;
    QPushButton* close_ = nullptr;
    bool outcome_ = false;
};
