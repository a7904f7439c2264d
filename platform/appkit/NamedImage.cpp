#include "platform/appkit/NamedImage.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPixmapCache>

namespace {

QString baseName(const QString& name) {
    return name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? name.chopped(4) : name;
}

} // namespace

QString NamedImage::path(const QString& name) {
    const QString file = Bundle::main().pathForResource(baseName(name), QStringLiteral("png"));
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

void NamedImage::show(QLabel* label, const QString& name) {
    label->setProperty(kProperty, name);
    label->setPixmap(pixmap(name));
}

void NamedImage::show(QAbstractButton* button, const QString& name) {
    button->setProperty(kProperty, name);
    const QPixmap picture = pixmap(name);
    button->setIcon(QIcon(picture));
    if (!picture.isNull()) {
        button->setIconSize(picture.size());
    }
}

QString NamedImage::nameOf(const QObject* object) {
    return object == nullptr ? QString() : object->property(kProperty).toString();
}
