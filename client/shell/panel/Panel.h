#pragma once

#include <QWidget>

// The panel's window: frameless, floating above other windows, transparent outside its
// painted background, and able to take the keyboard focus. It reports the window events the
// panel's controller acts on.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent = nullptr);

    // A panel may become the key (active) window.
    bool canBecomeKeyWindow() const { return true; }

signals:
    void windowWillClose();
    void windowDidResignKey();
    void windowDidResize();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};
