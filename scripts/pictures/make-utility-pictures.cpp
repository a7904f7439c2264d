// Draws the support utility's check marks into its resource folder, each once at the size the
// window shows it and once at twice that size ("<name>@2x.png"):
//   quor-make-utility-pictures <utility resource folder>
// The pictures are committed; this program is how they were made and how to remake them.

#include "PictureFile.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <functional>

namespace {

// The indicator is 20 points square.
constexpr int kSide = 20;

// A filled disc with a white mark drawn over it.
void disc(QPainter& p, const QColor& fill, const std::function<void(QPainter&)>& mark) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, kSide - 2, kSide - 2));
    QPen pen(Qt::white, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    mark(p);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <utility resource folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Present: a green disc with a tick.
    pictures::save(folder, QStringLiteral("ok_icon"), kSide, kSide, [](QPainter& p) {
        disc(p, QColor(0x2e, 0x9d, 0x4f), [](QPainter& q) {
            QPainterPath tick;
            tick.moveTo(5.6, 10.4);
            tick.lineTo(8.6, 13.4);
            tick.lineTo(14.4, 7.0);
            q.drawPath(tick);
        });
    });
    // Missing: a red disc with a cross.
    pictures::save(folder, QStringLiteral("cancel_icon"), kSide, kSide, [](QPainter& p) {
        disc(p, QColor(0xd0, 0x3b, 0x3b), [](QPainter& q) {
            q.drawLine(QPointF(6.6, 6.6), QPointF(13.4, 13.4));
            q.drawLine(QPointF(13.4, 6.6), QPointF(6.6, 13.4));
        });
    });
    return 0;
}
