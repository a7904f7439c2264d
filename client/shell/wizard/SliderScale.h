#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

class QSlider;

// The marks under a slider: a tick and a caption at chosen values, lined up with the slider's
// handle positions. It stands directly under the slider with the same x and width.
class SliderScale : public QWidget {
    Q_OBJECT
public:
    using Mark = QPair<int, QString>;
    SliderScale(QSlider* slider, QList<Mark> marks, QWidget* parent);

    const QList<Mark>& marks() const { return marks_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QSlider> slider_;
    QList<Mark> marks_;
};
