#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The help tooltip of the login page: a transient popover under the help button that closes when
// the user clicks anywhere else or presses Escape.
class TooltipView : public QObject {
    Q_OBJECT
public:
    explicit TooltipView(QObject* parent = nullptr);
    ~TooltipView() override;

    // The popover, made on first use; null before.
    QWidget* popover() const { return popover_; }
    void makePopoverIfNeeded();
    // Shows the popover under `view`, centred on it.
    void showPopup(QWidget* view);

private:
    QPointer<QWidget> popover_;
};
