#pragma once

#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;
class QObject;

// Pictures looked up by name among the program's bundle resources ("<name>.png"; a name may
// already carry its ".png"). A widget showing a picture keeps the name in its dynamic property
// "imageName", so what it shows can be checked without looking at pixels.
class NamedImage {
public:
    static constexpr const char* kProperty = "imageName";

    // The picture's file, or a null text when the bundle has none (logged).
    static QString path(const QString& name);
    // The picture (cached per name); a null pixmap when it is missing.
    static QPixmap pixmap(const QString& name);

    // Shows the picture on the label or button and records its name.
    static void show(QLabel* label, const QString& name);
    static void show(QAbstractButton* button, const QString& name);
    // The name last recorded on the object (empty when none).
    static QString nameOf(const QObject* object);
};
