#pragma once

#include <QRect>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

// The controls of the wizard's pages, each a child named after its outlet and placed at a frame
// in bottom-left coordinates of the page, in the pages' common look: a title, a line under it,
// body texts, pictures by name, and Back/Next buttons along the bottom edge.
class PageParts {
public:
    // Frames every page shares.
    static constexpr QRect kBackButton{20, 18, 110, 34};
    static constexpr QRect kNextButton{470, 18, 110, 34};

    // The page's background picture, behind every control.
    static QLabel* background(QWidget* page, const char* outlet, const QString& imageName);
    // A picture fitted into the frame (a drawn stand-in when the bundle has none).
    static QLabel* picture(QWidget* page, const char* outlet, const QRect& frame,
                           const QString& imageName);
    static QLabel* title(QWidget* page, const char* outlet, const QRect& frame,
                         const QString& text);
    // Body text, wrapped; `pointSize` 0 keeps the page's font size.
    static QLabel* text(QWidget* page, const char* outlet, const QRect& frame, const QString& text,
                        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                        int pointSize = 0);
    static QPushButton* button(QWidget* page, const char* outlet, const QRect& frame,
                               const QString& text);
    // The accessibility texts of a control: its label and its role description.
    static void describe(QWidget* control, const QString& label, const QString& roleDescription);
    // A picture or label that screen readers pass by.
    static void decorative(QWidget* control);
    // Runs `action` when the button is pressed.
    template <typename Action> static void onPress(QAbstractButton* button, Action action);
};

#include <QAbstractButton>

template <typename Action> void PageParts::onPress(QAbstractButton* button, Action action) {
    QObject::connect(button, &QAbstractButton::clicked, button, [action] { action(); });
}
