#include "client/shell/panel/DeskNSTableView.h"

#include "client/shell/panel/ElidingLabel.h"
#include "platform/appkit/NamedImage.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

template <typename W> W* child(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* iconButton(QWidget* parent, const char* name, const QString& picture) {
    auto* button = child<QPushButton>(parent, name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Reached by Tab like every other control of the panel, and marked when it has the focus.
    button->setFocusPolicy(Qt::StrongFocus);
    NamedImage::show(button, picture);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"
                       "QPushButton:hover { background: rgba(0, 0, 0, 18); border-radius: 3px; }"
                       "QPushButton:focus { border: 2px solid #1f7ad6; border-radius: 3px; }"));
    return button;
}

} // namespace

DeskNSTableView::DeskNSTableView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageCell"));
    setAttribute(Qt::WA_StyledBackground);

    fileImage = child<QLabel>(this, "fileImage");
    fileName = child<ElidingLabel>(this, "fileName");
    fileName->setStyleSheet(QStringLiteral("color: #24292e; font-weight: 600; font-size: 12px;"));
    fileStatusImage = child<QLabel>(this, "fileStatusImage");
    fileStatusImage->hide();
    processingImage = child<QLabel>(this, "processingImage");
    processingImage->hide();

    const QString detail = QStringLiteral("color: #5f6b76; font-size: 10px;");
    colorImageRef = child<QLabel>(this, "colorImageRef");
    colorLabelRef = child<QLabel>(this, "colorLabelRef");
    colorLabelRef->setStyleSheet(detail);
    duplexImageRef = child<QLabel>(this, "duplexImageRef");
    duplexLabelRef = child<QLabel>(this, "duplexLabelRef");
    duplexLabelRef->setStyleSheet(detail);
    totalPageRef = child<QLabel>(this, "totalPageRef");
    totalPageRef->setStyleSheet(detail);
    updateTime = child<ElidingLabel>(this, "updateTime");
    updateTime->setStyleSheet(QStringLiteral("color: #8a939d; font-size: 10px;"));

    progressBar = child<QProgressBar>(this, "progressBar");
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: #e3e7ec; border: none; border-radius: 2px; }"
                       "QProgressBar::chunk { background: #1f7ad6; border-radius: 2px; }"));

    releaseCode = child<QPushButton>(this, "releaseCode");
    // "Retry" is reached by Tab; a percentage is a disabled button, which Tab passes by.
    releaseCode->setFocusPolicy(Qt::StrongFocus);
    theCopyPrintboard = child<QPushButton>(this, "theCopyPrintboard");
    theCopyPrintboard->setCursor(Qt::PointingHandCursor);
    // The release code is what the user carries to the printer: it is copied from the
    // keyboard as well.
    theCopyPrintboard->setFocusPolicy(Qt::StrongFocus);
    theCopyPrintboard->setAccessibleDescription(QStringLiteral("Copy the release code"));
    NamedImage::show(theCopyPrintboard, QStringLiteral("copy"));
    theCopyPrintboard->setIconSize(QSize(12, 12));
    theCopyPrintboard->setLayoutDirection(Qt::RightToLeft);
    theCopyPrintboard->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1f7ad6; background: #eaf3fc; border: 1px solid #c9dff5;"
        " border-radius: 4px; font-weight: 700; font-size: 11px; padding: 0 5px; }"
        "QPushButton:hover { background: #dcebfa; }"
        "QPushButton:focus { border: 2px solid #1f7ad6; padding: 0 4px; }"));
    deleteDoc = iconButton(this, "deleteDoc", QStringLiteral("trash"));
    cancelPrint = iconButton(this, "cancelPrint", QStringLiteral("cancel_print"));
    dividerImage = child<QLabel>(this, "dividerImage");
    NamedImage::show(dividerImage, QStringLiteral("divider"));
    dividerImage->setScaledContents(true);
    layoutChildren();
}

bool DeskNSTableView::event(QEvent* event) {
    // A button's new text or a shown or hidden button asks its parent to lay out again.
    if (event->type() == QEvent::LayoutRequest) {
        layoutChildren();
    }
    return QWidget::event(event);
}

void DeskNSTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void DeskNSTableView::layoutChildren() {
    // Name on the first line; colour and sides on the second, time and pages on the third;
    // the row's main button on the right, the small delete and cancel buttons at the edge.
    const int w = width();
    const int right = w - 8;
    // The copy button is as wide as the release code and its picture need, so the code is
    // never cut; the row's other buttons keep their width.
    constexpr int kButtonWidth = 76;
    // Without a cancel button under the delete button, the row's button may use that column.
    const int edge = cancelPrint->isHidden() ? right : right - 18;
    theCopyPrintboard->ensurePolished();
    const int copyNeeds =
        theCopyPrintboard->fontMetrics().horizontalAdvance(theCopyPrintboard->text()) +
        theCopyPrintboard->iconSize().width() + 4 + 12 + 2;
    const int copyWidth = std::clamp(copyNeeds, kButtonWidth, std::max(kButtonWidth, edge - 50));
    const bool copyShown = !theCopyPrintboard->isHidden();
    // The details take the width their texts need, so they leave room for a long code.
    const auto textWidth = [](const QLabel* label, int widest) {
        return std::min(label->fontMetrics().horizontalAdvance(label->text()) + 2, widest);
    };
    // A code too long to stand beside the colour and the sides goes up beside the name, which
    // elides (whole in its tip): the code and the details are read whole, the name need not be.
    const int detailsRight =
        64 + textWidth(colorLabelRef, 34) + 5 + 14 + textWidth(duplexLabelRef, 44);
    const bool copyBesideName = copyShown && detailsRight + 4 > edge - copyWidth;
    const int buttonWidth = copyShown ? copyWidth : kButtonWidth;
    const int buttonLeft = copyBesideName ? right : edge - buttonWidth;
    fileImage->setGeometry(10, 11, 32, 32);
    const int nameRight = copyBesideName ? right - 20 - copyWidth - 4 : right - 20;
    fileName->setGeometry(50, 6, std::max(0, nameRight - 50), 17);
    colorImageRef->setGeometry(50, 26, 12, 12);
    colorLabelRef->setGeometry(64, 24, textWidth(colorLabelRef, 34), 16);
    const int duplexLeft = colorLabelRef->geometry().right() + 5;
    duplexImageRef->setGeometry(duplexLeft, 26, 12, 12);
    duplexLabelRef->setGeometry(
        duplexLeft + 14, 24,
        std::max(0, std::min(textWidth(duplexLabelRef, 44), buttonLeft - 4 - (duplexLeft + 14))),
        16);
    // The copy button of a ready row stands beside the second line only, so the time and the
    // page count below it have the row's width: beside a long code the time was cut. The page
    // count stays whole; the time gives way only in a row too narrow for both (it elides,
    // whole in its tip).
    const int lineThreeTop = copyShown ? 40 : 38;
    const int lineThreeRight = copyShown ? right : buttonLeft - 4;
    const int pagesWidth = textWidth(totalPageRef, lineThreeRight - 50);
    updateTime->setGeometry(
        50, lineThreeTop, std::max(0, textWidth(updateTime, lineThreeRight - 5 - 50 - pagesWidth)),
        14);
    const int pagesLeft = updateTime->geometry().right() + 5;
    totalPageRef->setGeometry(pagesLeft, lineThreeTop, std::max(0, lineThreeRight - pagesLeft), 14);
    progressBar->setGeometry(50, 33, std::max(0, buttonLeft - 8 - 50), 5);
    releaseCode->setGeometry(buttonLeft, 25, buttonWidth, 22);
    if (copyBesideName) {
        theCopyPrintboard->setGeometry(right - 20 - copyWidth, 4, copyWidth, 19);
    } else {
        theCopyPrintboard->setGeometry(buttonLeft, 21, buttonWidth, 19);
    }
    theCopyPrintboard->raise();
    deleteDoc->setGeometry(right - 16, 5, 18, 18);
    cancelPrint->setGeometry(right - 16, 27, 18, 18);
    fileStatusImage->setGeometry(34, 34, 10, 10);
    processingImage->setGeometry(34, 34, 10, 10);
    dividerImage->setGeometry(10, height() - 1, w - 20, 1);
}
