#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QLabel;
class QObject;
class QWidget;

// Pictures looked up by name among the program's bundle resources: "<name>.png" (a name may
// already carry its ".png") in the resource folder, else in its "pictures" folder. A widget
// showing a picture keeps the name in its dynamic property "imageName", so what it shows can be
// checked without looking at pixels.
class NamedImage {
public:
    static constexpr const char* kProperty = "imageName";

    // The picture's file, or a null text when the bundle has none (logged).
    static QString path(const QString& name);
    // The picture (cached per name); a null pixmap when it is missing.
    static QPixmap pixmap(const QString& name);
    // The picture for drawing at the given density whatever the screens': the one drawn at
    // twice the size where the scale passes 1 and the bundle has it.
    static QPixmap pixmapForScale(const QString& name, qreal scale);
    // The picture scaled into the size (aspect kept; an invalid size keeps the picture's own),
    // or, when it is missing, a small drawn stand-in of that size, so a control is never blank.
    static QPixmap pixmapOrStandIn(const QString& name, const QSize& size);

    // Shows the picture at its own size on the label or button and records its name.
    static void show(QLabel* label, const QString& name);
    static void show(QAbstractButton* button, const QString& name);
    // Shows the picture fitted into a label's or button's size, with the drawn stand-in for a
    // missing one, and records its name; a null widget changes nothing.
    static void showFitted(QWidget* widget, const QString& name);
    // The name last recorded on the object (empty when none).
    static QString nameOf(const QObject* object);
};
