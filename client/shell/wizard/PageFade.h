#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// The cross-fade of a page move: an opaque cover over the page host that shows the page that
// leaves and fades the picture of the page that comes in over it. The real pages swap under
// the cover at the start, so the page on screen is always exactly one; the cover goes when the
// fade ends. Pictures are used (instead of fading the pages themselves) because a page with a
// browser view cannot carry a graphics effect.
class PageFade : public QWidget {
    Q_OBJECT
public:
    explicit PageFade(QWidget* host);

    // Starts a fade from `leaving` to `coming` over `milliseconds`; `finished` runs once it
    // has ended (or was finished early).
    void start(const QPixmap& leaving, const QPixmap& coming, int milliseconds,
               std::function<void()> finished);
    bool isRunning() const;
    int durationMs() const;
    // Ends a running fade at once, as if its time had passed.
    void finishNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void end();

    QPixmap leaving_;
    QLabel* coming_;
    QGraphicsOpacityEffect* opacity_;
    QPropertyAnimation* animation_;
    std::function<void()> finished_;
};
