/*
 * Finds bundle pictures by name and turns them into pixmaps for labels and buttons. Each lookup
 * first reduces the name with baseName, then searches the resource folder and then its pictures
 * folder through findFile. pixmapForScale prefers an @2x file on dense screens and caches what it
 * loads in QPixmapCache. pixmapOrStandIn fits that result into a size, or draws a lettered frame
 * when the picture is missing. The show functions record the name in kProperty before setting the
 * picture, which is what nameOf reads.
 */
#include "platform/appkit/NamedImage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

namespace {

// The name without folders (a name never reaches outside the bundle) and without ".png".
QString baseName(const QString& name) {
    // For example, "icons/Back.PNG" gives "Back".
    const QString file = QFileInfo(name).fileName();
    return file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? file.chopped(4) : file;
}

// A rounded frame with the name's first letter.
QPixmap standIn(const QString& name, const QSize& size) {
    // An invalid or empty size falls back to 24 by 24 pixels. The frame is inset one pixel on each
    // side.
    const QSize drawn = size.isValid() && !size.isEmpty() ? size : QSize(24, 24);
    QPixmap stand(drawn);
    stand.fill(Qt::transparent);
    QPainter painter(&stand);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x3b, 0x6e, 0xa8), 1.5));
    painter.drawRoundedRect(QRectF(1, 1, drawn.width() - 2, drawn.height() - 2), 4, 4);
    painter.drawText(stand.rect(), Qt::AlignCenter, name.left(1).toUpper());
    return stand;
}

void showOnButton(QAbstractButton* button, const QPixmap& picture) {
    button->setIcon(QIcon(picture));
    if (!picture.isNull()) {
        // Uses the device-independent size, so a 64-pixel picture with ratio 2 shows as a 32-point
        // icon. A null picture clears the icon but keeps the earlier icon size.
        button->setIconSize(picture.deviceIndependentSize().toSize());
    }
}

QString findFile(const QString& base) {
    const Bundle& bundle = Bundle::main();
    QString file = bundle.pathForResource(base, QStringLiteral("png"));
    if (file.isEmpty()) {
        file = bundle.pathForResource(QStringLiteral("pictures/") + base, QStringLiteral("png"));
    }
    return file;
}

// The screens' highest density: a picture drawn for it stays sharp on every screen.
qreal screenScale() {
    // Gives 1 without a QGuiApplication, and for any ratio below 1.
    return qGuiApp != nullptr ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0;
}

} // namespace

QString NamedImage::path(const QString& name) {
    const QString base = baseName(name);
    const QString file = findFile(base);
    if (file.isEmpty()) {
        // Nothing is cached for a missing picture, so each later request searches again and logs
        // again.
        Logger::log(QStringLiteral("NamedImage: no picture named %1").arg(name));
    }
    return file;
}

QPixmap NamedImage::pixmap(const QString& name) {
    return pixmapForScale(name, screenScale());
}

QPixmap NamedImage::pixmapForScale(const QString& name, qreal scale) {
    const QString base = baseName(name);
    const bool dense = scale > 1.0;
    // Only two cache slots exist per name. Any scale above 1 (1.25, 2 or 3) uses suffix 2, and any
    // scale of 1 or below uses suffix 1, so one dense load serves every dense scale.
    const QString key = QStringLiteral("quor-named:%1:%2").arg(base).arg(dense ? 2 : 1);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    // On a high-density screen the picture drawn at twice the size, where the bundle has one.
    const QString dense2x = dense ? findFile(base + QStringLiteral("@2x")) : QString();
    // When the @2x file is absent or fails to load, the 1x file is used at ratio 1. It is still
    // cached under the dense key.
    if (!dense2x.isEmpty() && picture.load(dense2x)) {
        picture.setDevicePixelRatio(2.0);
    } else {
        const QString file = path(name);
        if (file.isEmpty() || !picture.load(file)) {
            return {};
        }
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

QPixmap NamedImage::pixmapOrStandIn(const QString& name, const QSize& size) {
    const qreal scale = screenScale();
    QPixmap picture = pixmap(name);
    if (picture.isNull()) {
        QPixmap stand = standIn(name, size * scale);
        stand.setDevicePixelRatio(scale);
        return stand;
    }
    if (!size.isValid()) {
        return picture;
    }
    // Fitted in device pixels, so the picture is not blurred by a second scaling on screen;
    // the larger drawing is the better source whenever the fitted size passes the small one.
    const QSize device = size * scale;
    // Example at scale 2 with a 32 by 32 size: device is 64 by 64. A 1x picture of 32 pixels is
    // too small, so the 64-pixel @2x file replaces it before scaling, and the result carries ratio
    // 2.
    if (picture.devicePixelRatio() < 2.0 &&
        (device.width() > picture.width() || device.height() > picture.height())) {
        const QString dense2x = findFile(baseName(name) + QStringLiteral("@2x"));
        QPixmap larger;
        if (!dense2x.isEmpty() && larger.load(dense2x)) {
            picture = larger;
        }
    }
    QPixmap fitted = picture.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(scale);
    return fitted;
}

void NamedImage::show(QLabel* label, const QString& name) {
    // The name is recorded before loading, so nameOf reports it even when the picture is missing
    // and the label ends up empty.
    label->setProperty(kProperty, name);
    label->setPixmap(pixmap(name));
}

void NamedImage::show(QAbstractButton* button, const QString& name) {
    button->setProperty(kProperty, name);
    showOnButton(button, pixmap(name));
}

void NamedImage::showFitted(QWidget* widget, const QString& name) {
    if (widget == nullptr) {
        return;
    }
    widget->setProperty(kProperty, name);
    // Only labels and buttons receive a picture; any other widget gets just the property.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setPixmap(pixmapOrStandIn(name, label->size()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        showOnButton(button, pixmapOrStandIn(name, button->size()));
    }
}

QString NamedImage::nameOf(const QObject* object) {
    // The property is "imageName", which Pictures::set also writes, so either class's last call
    // decides the answer.
    return object == nullptr ? QString() : object->property(kProperty).toString();
}
