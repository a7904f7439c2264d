#pragma once

#include <QString>
#include <QStringList>

class QColor;
class QImage;
class QWidget;

// Looks at a window as its user would: saves it as a picture into screenshots/ of the build
// folder ("<name>@<scale>x.png"), and lists what a user would see as broken: controls that
// overlap, texts wider or taller than their control (elided or clipped), pictures that did not
// load, a window or control not on the screen, a button a screen reader finds no name for, two
// buttons of one kind that a screen reader names alike, and a page that scrolls sideways or while
// its window could still grow.
class ScreenCheck {
public:
    // The problems of the window's visible controls, each as one line naming the control.
    static QStringList problems(QWidget* window);
    // What a person could not reach or could not tell apart: controls (partly) outside the
    // screen, and two controls of one role (button, label, check box) with the same text.
    static QStringList placementProblems(QWidget* window);
    // Why a picture drawn on a panel of the given colour (a status item's face on the desktop's
    // panel) would hardly show there, or an empty text: too few of its pixels stand out from
    // the panel (a contrast of 3:1, as for the parts of a control).
    static QString faintOn(const QImage& picture, const QColor& panel);
    // Saves the window's picture; returns its file.
    static QString save(QWidget* window, const QString& name);
    // The screen scale the run uses (QT_SCALE_FACTOR), as a whole number.
    static int scale();
};
