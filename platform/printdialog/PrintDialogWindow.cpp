#include "platform/printdialog/PrintDialogWindow.h"

#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintDialogHost.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

PrintDialogWindow::PrintDialogWindow(PrintDialogHost& host, QString document, QString title,
                                     QWidget* parent)
    : QDialog(parent), host_(host), document_(std::move(document)), title_(std::move(title)) {
    PDE_TRACE("PrintDialogWindow", "PrintDialogWindow");
    setObjectName(QStringLiteral("printDialogWindow"));
    setWindowTitle(host_.queue().isEmpty() ? tr("Print") : tr("Print to %1").arg(host_.queue()));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("panelTabs"));
    // Every panel's tab shows whole: the window is made wide enough instead of scrolling them.
    tabs_->setUsesScrollButtons(false);
    layout->addWidget(tabs_, 1);
    for (int i = 0; i < static_cast<int>(host_.panels().size()); ++i) {
        auto& hosted = host_.panels()[i];
        if (QWidget* view = hosted.panel->panelView()) {
            tabs_->addTab(view, hosted.name);
            tabPanels_.append(i);
        }
    }
    shownTab_ = tabs_->currentIndex();
    connect(tabs_, &QTabWidget::currentChanged, this, &PrintDialogWindow::switchPanel);
    // The summary and the status line take room only when they have something to say.
    summary_ = new QTextEdit(this);
    summary_->setObjectName(QStringLiteral("summaryText"));
    summary_->setReadOnly(true);
    summary_->setMaximumHeight(120);
    summary_->hide();
    layout->addWidget(summary_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setWordWrap(true);
    status_->hide();
    layout->addWidget(status_);
    // The summary is a view of the panels, not an answer to the dialog: it stands on the left,
    // apart from Cancel and Print, which the button box orders as the desktop does.
    auto* bottom = new QHBoxLayout();
    auto* summaryButton = new QPushButton(tr("Summary"), this);
    summaryButton->setObjectName(QStringLiteral("summaryButton"));
    summaryButton->setCheckable(true);
    bottom->addWidget(summaryButton);
    bottom->addStretch(1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* printButton = buttons->addButton(tr("Print"), QDialogButtonBox::AcceptRole);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setEnabled(host_.canPrint());
    printButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    connect(printButton, &QPushButton::clicked, this, &PrintDialogWindow::print);
    connect(summaryButton, &QPushButton::toggled, this, [this](bool shown) {
        if (shown) {
            refreshSummary();
        }
        summary_->setVisible(shown);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PrintDialogWindow::switchPanel(int index) {
    PDE_TRACE("PrintDialogWindow", "switchPanel");
    if (index == shownTab_ || index < 0) {
        return;
    }
    // The pane being left may keep the person on it; otherwise the next one is brought up to
    // date before it shows.
    if (shownTab_ >= 0 && !host_.panels()[tabPanels_[shownTab_]].panel->shouldHide()) {
        const QSignalBlocker blocker(tabs_);
        tabs_->setCurrentIndex(shownTab_);
        return;
    }
    shownTab_ = index;
    host_.panels()[tabPanels_[index]].panel->willShow();
    growToFit();
}

void PrintDialogWindow::growToFit() {
    // A pane's wrapped texts need the height their width gives them, which the first size
    // of the window does not know: it grows to show them whole.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalMinimumSize().height();
    if (needed > height()) {
        resize(width(), needed);
    }
}

void PrintDialogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    growToFit();
}

void PrintDialogWindow::refreshSummary() {
    PDE_TRACE("PrintDialogWindow", "refreshSummary");
    QString text;
    for (auto& hosted : host_.panels()) {
        text += hosted.name + QLatin1Char('\n');
        const PanelSummary summary = hosted.panel->summaryInfo();
        for (auto it = summary.constBegin(); it != summary.constEnd(); ++it) {
            text += QStringLiteral("    %1: %2\n").arg(it.key(), it.value());
        }
    }
    summary_->setPlainText(text);
}

void PrintDialogWindow::print() {
    PDE_TRACE("PrintDialogWindow", "print");
    QString error;
    if (!host_.closePanels(&error)) {
        showStatus(error);
        return;
    }
    jobId_ = host_.submitJob(document_, title_, &error);
    if (jobId_ == 0) {
        showStatus(error);
        return;
    }
    showStatus(tr("Job %1 sent to %2").arg(jobId_).arg(host_.queue()));
    accept();
}

void PrintDialogWindow::showStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}
