/*
 * Runs a cross-fade as a cover widget over the host. The cover paints the leaving picture on the
 * window colour, while a child label holding the coming picture goes from opacity 0 to 1 under an
 * eased property animation. When the animation finishes, whether by time or by finishNow, end
 * hides the cover, drops both pictures and runs the stored callback.
 */
#include "client/shell/wizard/PageFade.h"

#include "platform/foundation/ScopedTrace.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

PageFade::PageFade(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("pageFade"));
    // Opaque, so the pages under the cover are not painted while it shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks pass through the cover to the pages beneath it during the fade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    coming_ = new QLabel(this);
    opacity_ = new QGraphicsOpacityEffect(coming_);
    coming_->setGraphicsEffect(opacity_);
    animation_ = new QPropertyAnimation(opacity_, "opacity", this);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation_, &QPropertyAnimation::finished, this, &PageFade::end);
    hide();
}

void PageFade::start(const QPixmap& leaving, const QPixmap& coming, int milliseconds,
                     std::function<void()> finished) {
    ScopedTrace trace("PageFade", "start");
    finished_ = std::move(finished);
    leaving_ = leaving;
    // The cover takes the host's whole rectangle on each start, so a host resized between fades is
    // still fully covered.
    setGeometry(parentWidget()->rect());
    coming_->setGeometry(rect());
    coming_->setPixmap(coming);
    // Opacity is reset before show, so the first frame painted shows only the leaving picture.
    opacity_->setOpacity(0.0);
    raise();
    show();
    animation_->setDuration(milliseconds);
    animation_->start();
}

bool PageFade::isRunning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

int PageFade::durationMs() const {
    return animation_->duration();
}

void PageFade::finishNow() {
    if (isRunning()) {
        // Jumping to the end emits finished, which ends the fade.
        animation_->setCurrentTime(animation_->duration());
    }
}

void PageFade::end() {
    ScopedTrace trace("PageFade", "end");
    hide();
    leaving_ = QPixmap();
    coming_->setPixmap(QPixmap());
    // The callback is moved out and cleared before it runs, so a start() called from inside it
    // keeps its own new callback.
    if (auto finished = std::move(finished_)) {
        finished_ = nullptr;
        finished();
    }
}

void PageFade::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The window colour is painted first, so areas the leaving picture does not cover show no
    // stale pixels, as the opaque-paint attribute requires.
    painter.fillRect(rect(), palette().window());
    painter.drawPixmap(0, 0, leaving_);
}
