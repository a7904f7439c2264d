#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// Pictures looked up by name ("school_back_button.png") among the program's bundle resources
// (folder "pictures"). A name without a file gets a small drawn stand-in, so a missing picture
// never leaves a control blank. The widget keeps the name in its dynamic property "imageName".
class Pictures {
public:
    static QPixmap pixmap(const QString& name, const QSize& size);
    // Sets the picture on a QLabel (pixmap) or an abstract button (icon) and records its name.
    static void set(QWidget* widget, const QString& name);
};
