/*
 * Paints a tick and a caption for each mark under a slider. Each mark goes where the slider's own
 * style places the handle's centre for that value. The widget lets mouse events through to the
 * widgets beneath it.
 */
#include "client/shell/wizard/SliderScale.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

SliderScale::SliderScale(QSlider* slider, QList<Mark> marks, QWidget* parent)
    : QWidget(parent), slider_(slider), marks_(std::move(marks)) {
    // Clicks and drags fall through to whatever is beneath, so the scale never takes input meant
    // for the slider.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SliderScale::paintEvent(QPaintEvent*) {
    // The QPointer becomes null once the slider is destroyed; from then on nothing is painted.
    if (slider_ == nullptr) {
        return;
    }
    QStyleOptionSlider option;
    option.initFrom(slider_);
    option.orientation = Qt::Horizontal;
    const int handle = slider_->style()->pixelMetric(QStyle::PM_SliderLength, &option, slider_);
    // The handle's centre travels from handle/2 to width - handle/2. For example, width 460 and
    // handle 20 give a span of 440, so the minimum lands at x 10 and the maximum at x 450.
    const int span = width() - handle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    for (qsizetype i = 0; i < marks_.size(); ++i) {
        const Mark& mark = marks_[i];
        const int x = handle / 2 + QStyle::sliderPositionFromValue(
                                       slider_->minimum(), slider_->maximum(), mark.first, span);
        painter.drawLine(x, 0, x, 5);
        const int textWidth = metrics.horizontalAdvance(mark.second);
        // Captions at the ends stay inside the scale.
        const int left = std::clamp(x - textWidth / 2, 0, width() - textWidth);
        painter.drawText(left, 8 + metrics.ascent(), mark.second);
    }
}
