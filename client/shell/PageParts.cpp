/*
 * Builds the wizard pages' controls as children of a page, each named after its outlet and placed
 * through BottomLeftFrames, so that frames count from the page's bottom-left corner. Pictures are
 * made decorative so that screen readers pass them by, titles get a larger bold font, body texts
 * wrap, and describe and decorative set the accessibility texts on any control.
 */
#include "client/shell/PageParts.h"

#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

template <typename T> T* named(T* widget, const char* outlet, const QRect& frame) {
    widget->setObjectName(QLatin1String(outlet));
    // The frame is in bottom-left coordinates; BottomLeftFrames turns it into the widget's
    // geometry.
    BottomLeftFrames::setFrame(widget, frame);
    return widget;
}

} // namespace

QLabel* PageParts::background(QWidget* page, const char* outlet, const QString& imageName) {
    QLabel* label = picture(page, outlet, page->rect(), imageName);
    label->setScaledContents(true);
    // Sent to the bottom of the page's children, so it stays behind controls made before it as
    // well as after it.
    label->lower();
    return label;
}

QLabel* PageParts::picture(QWidget* page, const char* outlet, const QRect& frame,
                           const QString& imageName) {
    auto* label = named(new QLabel(page), outlet, frame);
    label->setAlignment(Qt::AlignCenter);
    NamedImage::showFitted(label, imageName);
    decorative(label);
    return label;
}

QLabel* PageParts::title(QWidget* page, const char* outlet, const QRect& frame,
                         const QString& text) {
    auto* label = named(new QLabel(text, page), outlet, frame);
    QFont font = label->font();
    // The font is scaled from the page's size: a 10-point font becomes 16 points.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* PageParts::text(QWidget* page, const char* outlet, const QRect& frame,
                        const QString& content, Qt::Alignment alignment, int pointSize) {
    auto* label = named(new QLabel(content, page), outlet, frame);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
    }
    return label;
}

QPushButton* PageParts::button(QWidget* page, const char* outlet, const QRect& frame,
                               const QString& text) {
    return named(new QPushButton(text, page), outlet, frame);
}

void PageParts::describe(QWidget* control, const QString& label, const QString& roleDescription) {
    if (control == nullptr) {
        return;
    }
    // A null label leaves the current accessible name as it is, while an empty but non-null label
    // clears it; the role description is always set.
    if (!label.isNull()) {
        control->setAccessibleName(label);
    }
    control->setAccessibleDescription(roleDescription);
}

void PageParts::decorative(QWidget* control) {
    if (control == nullptr) {
        return;
    }
    // The empty role, as the login page's pictures carry it.
    control->setProperty("accessibilityRole", QString());
    // Clears any name or description Qt would otherwise read from the control.
    control->setAccessibleName(QString());
    control->setAccessibleDescription(QString());
}
