#pragma once

#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class ClockTimer;
class QPainter;
class QSystemTrayIcon;

// The status item's face: the desktop tray icon it owns, the picture it shows (the alternate
// one while highlighted, on the highlight colour), its tooltip and its clicks. Both buttons send
// the same action. Main thread only.
class StatusItemView : public QObject {
    Q_OBJECT
public:
    // The item's width and the height of the bar it sits in, in points.
    static constexpr qreal kLength = 24.0;
    static constexpr qreal kStatusBarThickness = 22.0;

    // Takes the tray icon and shows this view on it.
    explicit StatusItemView(std::unique_ptr<QSystemTrayIcon> statusItem, QObject* parent = nullptr);
    ~StatusItemView() override;

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }

    // Picture names (bundle resources). Each redraws only when what is shown changes.
    QString image() const { return image_; }
    void setImage(const QString& name);
    QString alternateImage() const { return alternateImage_; }
    void setAlternateImage(const QString& name);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // What a click sends (`action`; `rightAction` is the same one).
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // The clicks: both send the action.
    void mouseDown();
    void rightMouseDown();
    // True while a click's action runs (the panel opens slower on a click with Shift held).
    bool isHandlingClick() const { return handlingClick_; }

    // The item's frame on the screen, in bottom-left screen coordinates. When the tray does not
    // say where the icon is, the item is taken to sit at the top-right corner of the primary
    // screen, where desktops keep their tray.
    QRectF globalRect() const;

    // True once the tray says where the icon is. A tray that draws its items itself never
    // does; an icon the tray has not taken in yet (just after the start, or while the desktop's
    // panel is still coming up) sits unplaced at the root window's origin meanwhile.
    bool hasKnownGeometry() const;
    // Looks at the tray again until it says where the icon is, then emits geometryKnown() once.
    // The tray tells nobody when it takes the icon in, so it is asked: every kGeometryPollMs
    // while a tray coming up would answer, then less and less often (every second, then every
    // kGeometryPollLongestMs), since a desktop without a tray host never answers and an idle
    // client must not wake ten times a second for it. The asks run on Clock.
    void waitForGeometry();
    void stopWaitingForGeometry();
    bool isWaitingForGeometry() const { return geometryPoll_ != nullptr; }
    static constexpr int kGeometryPollMs = 100;
    static constexpr int kGeometryPollLongestMs = 5000;
    // The wait before the next ask, after `asked` asks without an answer.
    static int geometryPollDelayMs(int asked);

    // Where the tray's answer comes from (the tray icon itself unless replaced; tests give
    // their own), in Qt global coordinates.
    using GeometrySource = std::function<QRect()>;
    void setGeometrySource(GeometrySource source);

    // The item's face: kLength x kStatusBarThickness points at the given scale (in device
    // pixels), the highlight behind when highlighted, the picture centred on whole points.
    QPixmap drawRect(qreal scale = 1.0) const;
    // The face a tray gets for a square slot of `pixels` (device pixel ratio 1): a tray shows
    // square pictures at the sizes it picks, and blurs whatever it must scale or pad into its
    // slot. Drawn at that size, the bar's height filling the slot (the face's side margins fall
    // outside it), from the bundle's larger picture past scale 1; centred at a whole scale in a
    // slot at most a point larger, and at the larger picture's size in a larger slot.
    QPixmap traySquare(int pixels) const;
    // The slots trays ask for, at scale 1 and 2 (Qt sends a status-notifier tray none over 64,
    // and makes up a scaled 22-pixel copy when no size is 22 or smaller).
    static constexpr std::array<int, 6> kTraySizes{16, 22, 24, 32, 44, 48};

    // How many times the face was drawn (each change that shows redraws once).
    int drawCount() const { return drawCount_; }

    // Accessibility: the one action is "press", described as "press"; performing it clicks.
    static QStringList accessibilityActionNames();
    static QString accessibilityActionDescription(const QString& action);
    void accessibilityPerformAction(const QString& action);

signals:
    void geometryKnown();

private:
    // The density of the bundle's largest drawing of a picture ("@2x").
    static constexpr qreal kLargestPictureScale = 2.0;

    QRect trayGeometry() const;
    // Paints the face `width` points wide on a painter scaled to `scale`.
    void paintFace(QPainter& painter, qreal width, qreal scale) const;
    void redraw();
    void sendAction();

    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QString image_;
    QString alternateImage_;
    bool highlighted_ = false;
    bool handlingClick_ = false;
    int drawCount_ = 0;
    std::function<void()> action_;
    GeometrySource geometrySource_;
    ClockTimer* geometryPoll_ = nullptr;
    int geometryAsks_ = 0;
};
