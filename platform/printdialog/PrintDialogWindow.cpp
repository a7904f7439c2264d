#include "platform/printdialog/PrintDialogWindow.h"

#include "platform/printdialog/PdeTrace.h"
#include "platform/printdialog/PrintDialogHost.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Holds one panel's view in its tab. A tab widget is as tall as its tallest page; a holder
// whose tab is not shown asks for no height, so the window fits the pane in view. Its width
// still counts, so the window does not change width from tab to tab. The view sits in a
// scroll area: a pane taller than the screen scrolls inside the window, so the window's own
// buttons stay on the screen. The holder asks for the view's whole height all the same; the
// window decides how much of it the screen leaves.
class PaneHolder : public QWidget {
public:
    PaneHolder(QWidget* view, QWidget* parent) : QWidget(parent), view_(view) {
        setObjectName(QStringLiteral("paneHolder"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("paneScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(view);
        layout->addWidget(scroll);
        // A scroll area keeps the changes of its view's size to itself; the window has to
        // hear of them to grow before the pane scrolls.
        scroll->viewport()->installEventFilter(this);
        // A turn of the wheel meant to scroll the pane must not change a choice on its way: a
        // pop-up or a number field takes the wheel only once the person has clicked it.
        for (QWidget* control : view->findChildren<QWidget*>()) {
            if (qobject_cast<QComboBox*>(control) != nullptr ||
                qobject_cast<QAbstractSpinBox*>(control) != nullptr) {
                control->setFocusPolicy(Qt::StrongFocus);
                control->installEventFilter(this);
            }
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && watched != view_) {
            updateGeometry();
        } else if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
                   !static_cast<QWidget*>(watched)->hasFocus()) {
            // Ignored, the turn goes on to the pane, which scrolls.
            event->ignore();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

    void setShown(bool shown) {
        if (shown != shown_) {
            shown_ = shown;
            updateGeometry();
        }
    }

    QSize sizeHint() const override { return fold(view_->sizeHint().expandedTo(leastView())); }
    QSize minimumSizeHint() const override {
        // Only the width is a floor: below the view's height the pane scrolls.
        const QSize least = view_->minimumSizeHint();
        return fold(QSize(least.width(), std::min(least.height(), kLeastHeight)));
    }
    bool hasHeightForWidth() const override { return shown_ && view_->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        if (!shown_) {
            return 0;
        }
        // Asked at the width left beside a scroll bar: wrapped texts are no shorter there, so
        // the height found is enough with or without one, and a scroll bar the pane showed
        // while it was short goes away once the window has grown.
        const int besideBar =
            width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        return std::max(view_->heightForWidth(std::max(1, besideBar)), leastView().height());
    }

private:
    static constexpr int kLeastHeight = 120;

    QSize fold(QSize size) const { return shown_ ? size : QSize(size.width(), 0); }
    // The scroll area never makes the view smaller than this, whatever its wrapped texts
    // would need at the width they get: below it the pane scrolls.
    QSize leastView() const { return view_->minimumSizeHint().expandedTo(view_->minimumSize()); }

    QWidget* view_;
    bool shown_ = false;
};

} // namespace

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
            tabs_->addTab(new PaneHolder(view, tabs_), hosted.name);
            tabPanels_.append(i);
        }
    }
    shownTab_ = tabs_->currentIndex();
    if (auto* holder = static_cast<PaneHolder*>(tabs_->currentWidget())) {
        holder->setShown(true);
    }
    if (tabs_->count() == 0) {
        // A printer whose driver file names no panel left an empty frame over Print, which
        // looked broken: the window says why there is nothing to choose.
        auto* none = new QLabel(tr("This printer has no settings of its own to choose here. The "
                                   "document prints with the printer's usual settings."),
                                this);
        none->setObjectName(QStringLiteral("noPanelsText"));
        none->setWordWrap(true);
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumSize(360, 120);
        tabs_->hide();
        layout->insertWidget(0, none, 1);
    }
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
    if (shownTab_ >= 0) {
        static_cast<PaneHolder*>(tabs_->widget(shownTab_))->setShown(false);
    }
    shownTab_ = index;
    static_cast<PaneHolder*>(tabs_->widget(index))->setShown(true);
    host_.panels()[tabPanels_[index]].panel->willShow();
    fitToPane();
}

void PrintDialogWindow::fitToPane() {
    // The height the pane in view asks for at the window's width: wrapped texts need what
    // their width gives them, which the layout's plain size hint does not know.
    layout()->activate();
    const int wanted = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    int needed = std::max(wanted, layout()->totalMinimumSize().height());
    // Never taller than the screen leaves room for: the pane scrolls instead, and Print and
    // Cancel stay where the person can reach them.
    const QScreen* shownOn = screen();
    const QRect area = shownOn != nullptr ? shownOn->availableGeometry() : QRect();
    const int frame = std::max(0, frameGeometry().height() - height());
    if (area.isValid()) {
        needed = std::min(needed, area.height() - frame);
    }
    // A height the person chose stays until what the pane needs changes.
    if (needed != fittedHeight_) {
        fittedHeight_ = needed;
        resize(width(), needed);
    }
    if (area.isValid() && frameGeometry().bottom() > area.bottom()) {
        move(x(), std::max(area.top(), area.bottom() + 1 - frameGeometry().height()));
    }
}

bool PrintDialogWindow::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // A pane that changes what it shows (a panel's own page, a hidden control) asks for a new
    // layout; the window follows once that is done.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        fitToPane();
    }
    return handled;
}

void PrintDialogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitToPane();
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
