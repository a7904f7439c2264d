/*
 * Shows a top-level notice while the client quits. showWaiting names the document being sent, what
 * it waits for and how many others are kept, under a busy bar with a "Quit now" button.
 * showOutcome replaces all of that with a summary and a Close button. The buttons only emit
 * signals for the owner to act on. A close from the window frame is turned into one of the same
 * signals, chosen by whether the outcome has been shown.
 */
#include "client/app/QuitWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text shows document names literally. Word wrap with a 360-pixel minimum lets long names
// wrap instead of widening the window.
QLabel* textLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(360);
    return label;
}

} // namespace

// Qt::Window makes it a top-level window even when it has a parent.
QuitWindow::QuitWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("quitNotice"));
    setWindowTitle(QStringLiteral("Quor is quitting"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("quitNoticeHeading"));
    heading_->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
    layout->addWidget(heading_);
    text_ = textLabel(this, "quitNoticeText");
    layout->addWidget(text_);
    waitsFor_ = textLabel(this, "quitNoticeWaitsFor");
    layout->addWidget(waitsFor_);
    kept_ = textLabel(this, "quitNoticeKept");
    layout->addWidget(kept_);
    summary_ = textLabel(this, "quitNoticeSummary");
    // The summary and the Close button stay hidden until showOutcome.
    summary_->hide();
    layout->addWidget(summary_);
    progress_ = new QProgressBar(this);
    // A range of 0..0 turns the bar into a busy indicator with no percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    quitNow_ = new QPushButton(QStringLiteral("Quit now"), this);
    quitNow_->setObjectName(QStringLiteral("quitNowButton"));
    quitNow_->setToolTip(
        QStringLiteral("Quit without waiting: the document is kept and sent at the next start"));
    buttons->addWidget(quitNow_);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("quitCloseButton"));
    close_->hide();
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    // The window never quits or closes itself; its owner handles both signals.
    connect(quitNow_, &QPushButton::clicked, this, &QuitWindow::quitNowRequested);
    connect(close_, &QPushButton::clicked, this, &QuitWindow::closeRequested);
}

void QuitWindow::showWaiting(const QString& document, const QString& waitsFor, int kept) {
    // A blank or whitespace-only name becomes a generic phrase; any other name is set in curly
    // quotes.
    const QString name = document.trimmed().isEmpty()
                             ? QStringLiteral("the document it is sending now")
                             : QStringLiteral("\u201c%1\u201d").arg(document);
    heading_->setText(QStringLiteral("Finishing an upload before quitting"));
    text_->setText(QStringLiteral("Quor quits as soon as %1 is sent.").arg(name));
    waitsFor_->setText(waitsFor);
    // An empty text hides the line rather than leaving a gap.
    waitsFor_->setVisible(!waitsFor.isEmpty());
    // A count of 1 takes the singular sentence and 3 gives "3 more documents wait…". A count of 0
    // or less shows the Quit now hint.
    kept_->setText(kept == 1 ? QStringLiteral("1 more document waits: it is kept and sent at "
                                              "the next start.")
                   : kept > 1
                       ? QStringLiteral("%1 more documents wait: they are kept and sent at the "
                                        "next start.")
                             .arg(kept)
                       : QStringLiteral("Quit now keeps it and sends it at the next start."));
    // Resizes the window to fit the newly wrapped text.
    adjustSize();
}

void QuitWindow::showOutcome(const QStringList& lines) {
    // closeEvent reads this flag; nothing shown sets it back.
    outcome_ = true;
    heading_->setText(QStringLiteral("What happened to your documents"));
    text_->hide();
    waitsFor_->hide();
    kept_->hide();
    progress_->hide();
    quitNow_->hide();
    summary_->setText(lines.join(QLatin1Char('\n')));
    summary_->show();
    close_->show();
    // As the default button with focus, Close is triggered by Enter.
    close_->setDefault(true);
    close_->setFocus();
    adjustSize();
}

void QuitWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the quit has ended: closed by hand it would leave a client
    // working with nothing on screen.
    event->ignore();
    // After the outcome, a close from the frame acts like Close. Before it, it acts like Quit now.
    if (outcome_) {
        emit closeRequested();
    } else {
        emit quitNowRequested();
    }
}
