#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The utility's one window, built as its interface file lays it out: a row per checked file
// with its indicator picture, the installation type, the version and the three buttons. Every
// outlet is a child named after it.
class UtilityWindow : public QWidget {
    Q_OBJECT
public:
    explicit UtilityWindow(QWidget* parent = nullptr);

    QLabel* indicator(const char* outletName) const;
    QLabel* label(const char* outletName) const;
    QPushButton* button(const char* objectName) const;
};
