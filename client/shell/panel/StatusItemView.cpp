#include "client/shell/panel/StatusItemView.h"

#include "platform/appkit/BottomLeftFrames.h"
#include "platform/appkit/NamedImage.h"
#include "platform/foundation/ClockTimer.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/ScopedTrace.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

StatusItemView::StatusItemView(std::unique_ptr<QSystemTrayIcon> statusItem, QObject* parent)
    : QObject(parent), statusItem_(std::move(statusItem)) {
    ScopedTrace trace("StatusItemView", "initWithStatusItem");
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                case QSystemTrayIcon::DoubleClick:
                    mouseDown();
                    break;
                case QSystemTrayIcon::Context:
                    rightMouseDown();
                    break;
                default:
                    break;
                }
            });
    statusItem_->setProperty("isHighlighted", false);
    redraw();
}

StatusItemView::~StatusItemView() = default;

void StatusItemView::setImage(const QString& name) {
    if (name == image_) {
        return;
    }
    image_ = name;
    statusItem_->setProperty(NamedImage::kProperty, image_);
    redraw();
}

void StatusItemView::setAlternateImage(const QString& name) {
    if (name == alternateImage_) {
        return;
    }
    alternateImage_ = name;
    statusItem_->setProperty("alternateImageName", alternateImage_);
    if (highlighted_) {
        redraw();
    }
}

void StatusItemView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) {
        return;
    }
    highlighted_ = highlighted;
    statusItem_->setProperty("isHighlighted", highlighted_);
    redraw();
}

void StatusItemView::mouseDown() {
    sendAction();
}

void StatusItemView::rightMouseDown() {
    sendAction();
}

void StatusItemView::sendAction() {
    if (!action_) {
        return;
    }
    handlingClick_ = true;
    action_();
    handlingClick_ = false;
}

QStringList StatusItemView::accessibilityActionNames() {
    return {QStringLiteral("press")};
}

QString StatusItemView::accessibilityActionDescription(const QString& action) {
    return action == QLatin1String("press") ? QStringLiteral("press") : QString();
}

void StatusItemView::accessibilityPerformAction(const QString& action) {
    if (action == QLatin1String("press") && action_) {
        action_();
    }
}

QRect StatusItemView::trayGeometry() const {
    const QRect tray = geometrySource_ ? geometrySource_() : statusItem_->geometry();
    if (!tray.isValid() || tray.isEmpty() || tray.topLeft() == QPoint(0, 0)) {
        return {};
    }
    return tray;
}

bool StatusItemView::hasKnownGeometry() const {
    return trayGeometry().isValid();
}

void StatusItemView::setGeometrySource(GeometrySource source) {
    geometrySource_ = std::move(source);
}

int StatusItemView::geometryPollDelayMs(int asked) {
    // A tray host still coming up takes the icon in within a couple of seconds; one that has
    // not answered in half a minute is most likely not there at all.
    if (asked < 20) {
        return kGeometryPollMs;
    }
    if (asked < 50) {
        return 1000;
    }
    return kGeometryPollLongestMs;
}

void StatusItemView::waitForGeometry() {
    ScopedTrace trace("StatusItemView", "waitForGeometry");
    if (geometryPoll_ != nullptr) {
        return;
    }
    geometryAsks_ = 0;
    geometryPoll_ = new ClockTimer(this);
    geometryPoll_->setSingleShot(true);
    geometryPoll_->setInterval(std::chrono::milliseconds(geometryPollDelayMs(0)));
    // Asked quietly: a tray that never says where its items are is asked for as long as the
    // caller waits.
    connect(geometryPoll_, &ClockTimer::timeout, this, [this] {
        if (hasKnownGeometry()) {
            stopWaitingForGeometry();
            Logger::log(QStringLiteral("StatusItemView:: the tray placed the icon at %1, %2")
                            .arg(trayGeometry().x())
                            .arg(trayGeometry().y()));
            emit geometryKnown();
            return;
        }
        if (geometryPoll_ != nullptr) {
            geometryPoll_->setInterval(
                std::chrono::milliseconds(geometryPollDelayMs(++geometryAsks_)));
            geometryPoll_->start();
        }
    });
    geometryPoll_->start();
}

void StatusItemView::stopWaitingForGeometry() {
    if (geometryPoll_ == nullptr) {
        return;
    }
    geometryPoll_->stop();
    geometryPoll_->deleteLater();
    geometryPoll_ = nullptr;
}

QRectF StatusItemView::globalRect() const {
    const QRect tray = trayGeometry();
    if (tray.isValid()) {
        return BottomLeftFrames::globalToScreen(QRectF(tray));
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {0.0, 0.0, kLength, kStatusBarThickness};
    }
    const QRectF geometry = screen->geometry();
    const QRectF corner(geometry.x() + geometry.width() - kLength, geometry.y(), kLength,
                        kStatusBarThickness);
    return BottomLeftFrames::globalToScreen(corner);
}

QPixmap StatusItemView::drawRect(qreal scale) const {
    QPixmap face(static_cast<int>(std::round(kLength * scale)),
                 static_cast<int>(std::round(kStatusBarThickness * scale)));
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.scale(scale, scale);
        paintFace(painter, kLength, scale);
    }
    face.setDevicePixelRatio(scale);
    return face;
}

QPixmap StatusItemView::traySquare(int pixels) const {
    // The face fills the slot, but a slot with room for no more than a point around a face at
    // a whole scale gets that face centred (sharper than one resampled to fill it), and none is
    // drawn larger than the bundle's larger picture: blown up past it, the face would blur.
    const int whole = static_cast<int>(pixels / kStatusBarThickness);
    qreal scale = pixels / kStatusBarThickness;
    if (whole >= 1 && pixels - whole * kStatusBarThickness <= 2 * whole) {
        scale = whole;
    }
    scale = std::min(scale, kLargestPictureScale);
    const qreal margin = std::round((pixels - kStatusBarThickness * scale) * 0.5);
    QPixmap square(pixels, pixels);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.translate(margin, margin);
    painter.scale(scale, scale);
    paintFace(painter, kStatusBarThickness, scale);
    return square;
}

void StatusItemView::paintFace(QPainter& painter, qreal width, qreal scale) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (highlighted_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QGuiApplication::palette().color(QPalette::Highlight));
        painter.drawRoundedRect(QRectF(0, 0, width, kStatusBarThickness), 4.0, 4.0);
    }
    // The picture for the drawing's scale, not the screen's: the tray may sit on a denser one.
    const QPixmap picture =
        NamedImage::pixmapForScale(highlighted_ ? alternateImage_ : image_, scale);
    if (!picture.isNull()) {
        const QSizeF size = picture.deviceIndependentSize();
        const QPointF at(std::round((width - size.width()) * 0.5),
                         std::round((kStatusBarThickness - size.height()) * 0.5));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawPixmap(at, picture);
    }
}

void StatusItemView::redraw() {
    ++drawCount_;
    // Only square faces, one per slot size: Qt pads any other into a square and scales the
    // nearest one for a size it lacks, and the tray then scales that again to its slot.
    QIcon icon;
    for (const int pixels : kTraySizes) {
        icon.addPixmap(traySquare(pixels));
    }
    statusItem_->setIcon(icon);
}
