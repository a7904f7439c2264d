/*
 * Loads a named picture from the bundle's pictures folder, scaled to fit a requested size, or
 * draws a lettered frame when it cannot. set applies the result to a label or button and records
 * the name under "imageName", the property NamedImage also uses.
 */
#include "platform/appkit/Pictures.h"

#include "platform/foundation/Bundle.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QWidget>

QPixmap Pictures::pixmap(const QString& name, const QSize& size) {
    const QString folder = Bundle::main().resourceFolder();
    // Only the file part of the name is kept, so "../x.png" looks for x.png. No extension is
    // added, so the name must carry its own.
    const QString path = folder + QStringLiteral("/pictures/") + QFileInfo(name).fileName();
    QPixmap picture;
    if (!folder.isEmpty() && picture.load(path)) {
        return size.isValid() ? picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : picture;
    }
    // Drawn stand-in: a rounded frame with the name's first letter.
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

void Pictures::set(QWidget* widget, const QString& name) {
    if (widget == nullptr) {
        return;
    }
    widget->setProperty("imageName", name);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setPixmap(pixmap(name, label->size()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QPixmap picture = pixmap(name, button->size());
        button->setIcon(QIcon(picture));
        // The icon size is the pixmap's pixel size: the button's size reduced to keep the
        // picture's aspect.
        button->setIconSize(picture.size());
    }
}
