#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;
class StatusItemView;

// The client's status item: its icon in the desktop's system tray, drawn by its
// StatusItemView. Made on the main thread; dropping the controller removes the item. A click
// (either button) emits clicked(), which the application controller turns into togglePanel.
class MenubarController : public QObject {
    Q_OBJECT
public:
    explicit MenubarController(QObject* parent = nullptr);
    ~MenubarController() override;

    StatusItemView* statusItemView() const { return statusItemView_.get(); }
    QSystemTrayIcon* statusItem() const;

    // The highlight, shown while the panel is open. Both refresh the tooltip first.
    bool hasActiveIcon();
    void setHasActiveIcon(bool active);

    // Chooses the picture for the appearance and the job in flight.
    void updateNormalIcon();
    // Changes nothing: the callers that ask for it expect the icon to stay as it is.
    void updateIcon();
    // "Quor \r<user>" while a sign-in is stored, else "Quor \rNot Logged in".
    void mouseOverToolTipMsg();

    // Names of the pictures shown normally and while highlighted (also kept on the tray icon
    // as the dynamic properties "imageName" and "alternateImageName").
    QString image() const;
    QString alternateImage() const;
    void setImage(const QString& name);
    void setAlternateImage(const QString& name);

    // A dark menu bar: the user default "AppleInterfaceStyle" has a value; without it, the
    // desktop's panel is dark (PanelTheme).
    static bool isDarkAppearance();

signals:
    void clicked();

private:
    std::unique_ptr<StatusItemView> statusItemView_;
};
