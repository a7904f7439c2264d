#include "platform/printdialog/PrintDialogWindow.h"

#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintDialogHost.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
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
    for (auto& hosted : host_.panels()) {
        if (QWidget* view = hosted.panel->panelView()) {
            tabs_->addTab(view, hosted.name);
        }
    }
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
