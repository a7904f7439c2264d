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

    // What the help says (rich text): set before the popover is made or shown.
    void setContent(const QString& heading, const QString& text);
    // The popover, made on first use; null before.
    QWidget* popover() const { return popover_; }
    void makePopoverIfNeeded();
    // Shows the popover under `view`, centred on it.
    void showPopup(QWidget* view);

private:
    QString heading_ = QStringLiteral("Signing in");
    QString text_;
    QPointer<QWidget> popover_;
};
