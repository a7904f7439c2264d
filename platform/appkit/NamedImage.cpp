#include "platform/appkit/NamedImage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

namespace {

// The name without folders (a name never reaches outside the bundle) and without ".png".
QString baseName(const QString& name) {
    const QString file = QFileInfo(name).fileName();
    return file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? file.chopped(4) : file;
}

// A rounded frame with the name's first letter.
QPixmap standIn(const QString& name, const QSize& size) {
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
        button->setIconSize(picture.size());
    }
}

} // namespace

QString NamedImage::path(const QString& name) {
    const QString base = baseName(name);
    const Bundle& bundle = Bundle::main();
    QString file = bundle.pathForResource(base, QStringLiteral("png"));
    if (file.isEmpty()) {
        file = bundle.pathForResource(QStringLiteral("pictures/") + base, QStringLiteral("png"));
    }
    if (file.isEmpty()) {
        Logger::log(QStringLiteral("NamedImage: no picture named %1").arg(name));
    }
    return file;
}

QPixmap NamedImage::pixmap(const QString& name) {
    const QString key = QStringLiteral("quor-named:") + baseName(name);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    const QString file = path(name);
    if (file.isEmpty() || !picture.load(file)) {
        return {};
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

QPixmap NamedImage::pixmapOrStandIn(const QString& name, const QSize& size) {
    const QPixmap picture = pixmap(name);
    if (picture.isNull()) {
        return standIn(name, size);
    }
    return size.isValid() ? picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : picture;
}

void NamedImage::show(QLabel* label, const QString& name) {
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
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setPixmap(pixmapOrStandIn(name, label->size()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        showOnButton(button, pixmapOrStandIn(name, button->size()));
    }
}

QString NamedImage::nameOf(const QObject* object) {
    return object == nullptr ? QString() : object->property(kProperty).toString();
}
