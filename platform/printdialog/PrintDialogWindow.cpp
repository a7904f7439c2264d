#include "platform/printdialog/PrintDialogWindow.h"

#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintDialogHost.h"

#include <QDialogButtonBox>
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
    summary_ = new QTextEdit(this);
    summary_->setObjectName(QStringLiteral("summaryText"));
    summary_->setReadOnly(true);
    summary_->setMaximumHeight(120);
    layout->addWidget(summary_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* printButton = buttons->addButton(tr("Print"), QDialogButtonBox::AcceptRole);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setEnabled(host_.canPrint());
    QPushButton* summaryButton = buttons->addButton(tr("Summary"), QDialogButtonBox::ActionRole);
    summaryButton->setObjectName(QStringLiteral("summaryButton"));
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(printButton, &QPushButton::clicked, this, &PrintDialogWindow::print);
    connect(summaryButton, &QPushButton::clicked, this, &PrintDialogWindow::refreshSummary);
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
        status_->setText(error);
        return;
    }
    jobId_ = host_.submitJob(document_, title_, &error);
    if (jobId_ == 0) {
        status_->setText(error);
        return;
    }
    status_->setText(tr("Job %1 sent to %2").arg(jobId_).arg(host_.queue()));
    accept();
}
