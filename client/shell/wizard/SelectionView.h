#pragma once

#include "client/shell/LinkedView.h"

#include <functional>

class QAbstractButton;
class QRadioButton;

// The computer-type page (page "userTypeSelectionScreen"): a personal computer ("STUDENT") or a
// shared or public one ("LABUSER"). Next stores the choice and moves on to the school list, which
// needs the network.
class SelectionView : public LinkedView {
    Q_OBJECT
public:
    explicit SelectionView(QWidget* parent = nullptr);

    QRadioButton* student() const;
    QRadioButton* labUser() const;
    QWidget* userSelectionMatrix() const;
    QAbstractButton* userSelectionNextButton() const;

    // Next, however it was pressed: a click, the keyboard or a screen reader's press, which
    // leaves the focus where it was.
    void chooseSelection();
    // Stores the choice and moves on when the computer is connected; else the alert.
    void afterUserSelection();
    // The computer type of the process-wide choice (null before one was made).
    static QString getUserType();

    // The network check of the page (the SOAP runtime's by default); an empty function puts
    // it back.
    static void setNetworkCheck(std::function<bool()> check);

protected:
    void paintEvent(QPaintEvent* event) override;
};
